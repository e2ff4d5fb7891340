set(lut_bench_LIBS zev_files veltrim_images PkgConfig::LCMS2)
