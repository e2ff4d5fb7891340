set(side_file_tags_bench_LIBS zev_metadata Qt5::Gui)
