set(thumbnail_strip_bench_LIBS veltrim_document veltrim_window Qt5::Widgets)
