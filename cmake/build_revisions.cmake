# The source revision of each component, taken at every build (not only when
# CMake configures the tree): the target veltrim_build_revisions rewrites
# generated/build_revisions.h when a commit or a change of the tree alters it.
# Targets that read the header depend on veltrim_build_revisions.

set(VELTRIM_BUILD_REVISIONS_HEADER ${CMAKE_BINARY_DIR}/generated/build_revisions.h)
set(veltrim_build_revisions_command
  ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${VELTRIM_BUILD_REVISIONS_HEADER}
  -P ${CMAKE_CURRENT_LIST_DIR}/build_revisions_write.cmake)

# Once now, so the header exists before the first build.
execute_process(COMMAND ${veltrim_build_revisions_command})

add_custom_target(veltrim_build_revisions ALL
  COMMAND ${veltrim_build_revisions_command}
  BYPRODUCTS ${VELTRIM_BUILD_REVISIONS_HEADER}
  COMMENT "Reading the source revisions"
  VERBATIM)
