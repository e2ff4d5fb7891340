find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
# The stand-in machine-learning service, for the steps with Auto Calculate.
include(${PROJECT_SOURCE_DIR}/tests/support/standin_service.cmake)
set(photo_step_bench_LIBS veltrim_document veltrim_window Qt5::Widgets JPEG::JPEG PNG::PNG veltrim_test_standin)
