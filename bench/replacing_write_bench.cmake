set(replacing_write_bench_LIBS zev_core Qt5::Core)
