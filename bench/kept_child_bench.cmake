set(kept_child_bench_LIBS zev_core Qt5::Core)
