# Writes the revisions header: run by CMake in script mode at every build
# (cmake -DSOURCE_DIR=... -DOUTPUT=... -P build_revisions_write.cmake), and
# once when the tree is configured. Each component's revision is seven
# hexadecimal digits of the last commit that touched its folders, "-dirty" when
# those folders hold changes not yet committed, and "0000000" when the tree is
# not a git repository. The file is rewritten only when its text changes, so an
# unchanged revision rebuilds nothing.

find_package(Git QUIET)

function(veltrim_revision_of out_var)
  set(paths ${ARGN})
  set(revision "0000000")
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --is-inside-work-tree
      WORKING_DIRECTORY ${SOURCE_DIR}
      RESULT_VARIABLE inside OUTPUT_QUIET ERROR_QUIET)
    if(inside EQUAL 0)
      execute_process(
        COMMAND ${GIT_EXECUTABLE} log -1 --format=%H -- ${paths}
        WORKING_DIRECTORY ${SOURCE_DIR}
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(commit STREQUAL "")
        set(commit HEAD)
      endif()
      execute_process(
        COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 ${commit}
        WORKING_DIRECTORY ${SOURCE_DIR}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE short OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(result EQUAL 0 AND NOT short STREQUAL "")
        set(revision ${short})
        execute_process(
          COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no -- ${paths}
          WORKING_DIRECTORY ${SOURCE_DIR}
          OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT changes STREQUAL "")
          set(revision "${revision}-dirty")
        endif()
      endif()
    endif()
  endif()
  set(${out_var} ${revision} PARENT_SCOPE)
endfunction()

veltrim_revision_of(VELTRIM_REVISION_APPLICATION .)
veltrim_revision_of(VELTRIM_REVISION_INFRASTRUCTURE toolkit/core)
veltrim_revision_of(VELTRIM_REVISION_TOOLKIT toolkit)

# configure_file leaves a file whose text is unchanged as it is.
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_revisions.h.in ${OUTPUT} @ONLY)
