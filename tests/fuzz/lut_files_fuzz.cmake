set(lut_files_fuzz_LIBS zev_files)
