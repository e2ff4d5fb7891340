find_package(JPEG REQUIRED)
set(startup_bench_LIBS Qt5::Widgets JPEG::JPEG)
# The program it starts is the one of this build.
set(startup_bench_DEFINITIONS VELTRIM_BENCH_PROGRAM="$<TARGET_FILE:veltrim>")
set(startup_bench_DEPENDS veltrim)
