find_package(JPEG REQUIRED)
set(decoder_process_bench_LIBS zev_image Qt5::Gui JPEG::JPEG)
