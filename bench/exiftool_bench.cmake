set(exiftool_bench_LIBS zev_metadata Qt5::Gui)
