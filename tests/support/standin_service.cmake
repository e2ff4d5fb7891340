# The stand-in service on free ports and the client front on it
# (standin_service.h). Included by the tests and by the benchmarks that start
# the whole program.
if(NOT TARGET veltrim_test_standin)
  find_package(GTest REQUIRED)
  add_library(veltrim_test_standin STATIC ${PROJECT_SOURCE_DIR}/tests/support/standin_service.cpp)
  target_link_libraries(veltrim_test_standin PUBLIC veltrim_ml Qt5::Core GTest::gtest)
  veltrim_test_code(veltrim_test_standin)
  target_compile_definitions(veltrim_test_standin PRIVATE VELTRIM_ML_STANDIN="$<TARGET_FILE:veltrim-ml-standin>")
  add_dependencies(veltrim_test_standin veltrim-ml-standin)
endif()
