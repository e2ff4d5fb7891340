find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
set(photo_step_bench_LIBS veltrim_document veltrim_window Qt5::Widgets JPEG::JPEG PNG::PNG)
