include(${PROJECT_SOURCE_DIR}/tests/e2e/program_world.cmake)
set(folder_run_bench_LIBS veltrim_program_world veltrim_ml Qt5::Gui Qt5::Network)
