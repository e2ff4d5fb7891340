set(image_ops_bench_LIBS zev_image)
