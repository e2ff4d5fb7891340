# OpenCV stands beside our operations here only: it is found when present
# (scripts/install-bench-deps installs it) and never linked into the program.
find_package(OpenCV QUIET COMPONENTS core imgproc)
set(peer_ratio_bench_LIBS zev_image zev_files Qt5::Core Qt5::Gui PkgConfig::LCMS2)
if(OpenCV_FOUND)
  list(APPEND peer_ratio_bench_LIBS ${OpenCV_LIBS})
  set(peer_ratio_bench_DEFINITIONS VELTRIM_HAVE_OPENCV=1)
endif()
