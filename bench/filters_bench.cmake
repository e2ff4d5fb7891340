set(filters_bench_LIBS zev_filters)
