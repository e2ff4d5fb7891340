set(image_files_bench_LIBS zev_image Qt5::Gui)
