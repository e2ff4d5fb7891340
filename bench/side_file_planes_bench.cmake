find_package(PNG REQUIRED)
set(side_file_planes_bench_LIBS veltrim_document zev_files Qt5::Gui PNG::PNG)
