find_package(PNG REQUIRED)
set(fast_png_bench_LIBS zev_core PNG::PNG)
