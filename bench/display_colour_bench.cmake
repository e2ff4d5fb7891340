set(display_colour_bench_LIBS veltrim_views PkgConfig::LCMS2)
