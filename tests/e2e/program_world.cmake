# The real program and the stand-in service as processes of a test or a
# benchmark, with the partner's client on the channel (program_world.h).
# Included by the end-to-end tests and the benchmarks.
include(${PROJECT_SOURCE_DIR}/tests/support/standin_service.cmake)
if(NOT TARGET veltrim_program_world)
  add_library(veltrim_program_world STATIC
    ${PROJECT_SOURCE_DIR}/tests/e2e/program_world.cpp
    ${PROJECT_SOURCE_DIR}/tests/ipc/wire_fixture.cpp)
  target_include_directories(veltrim_program_world PUBLIC ${PROJECT_SOURCE_DIR}/tests/e2e ${PROJECT_SOURCE_DIR}/tests/ipc)
  target_link_libraries(veltrim_program_world PUBLIC zev_ipc veltrim_test_standin Qt5::Network Qt5::Gui)
  veltrim_test_code(veltrim_program_world)
  target_compile_definitions(veltrim_program_world PRIVATE VELTRIM_PROGRAM="$<TARGET_FILE:veltrim>")
  add_dependencies(veltrim_program_world veltrim)
endif()
