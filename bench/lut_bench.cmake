set(lut_bench_LIBS zev_files PkgConfig::LCMS2)
