# Precompiled headers: much of a source's compile time goes to the
# standard library's and Qt's headers, which every source shares. They are
# compiled once, and once more with GoogleTest's headers for the tests, and
# every other target reuses one of the two (REUSE_FROM). GCC takes a
# precompiled header only where the options that shape code match: every
# target that uses one links Qt, whose targets add -fPIC to libraries and
# programs alike.
#
# GCC falls back to the header's text where the precompiled form does not fit
# (-Winvalid-pch says so), so a target is never built wrongly by it; clang
# refuses instead, and is left to build without them. The sources still
# include what they use: a build with -DVELTRIM_PRECOMPILED_HEADERS=OFF checks
# that. The twin builds' SIMD objects (-mavx2) never take them.
#
#   veltrim_use_precompiled_headers(<target> [TESTS])
#     TESTS: the target links GoogleTest (its definitions are part of the
#     precompiled header).

set(VELTRIM_PCH_DEFAULT OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELTRIM_PCH_DEFAULT ON)
endif()
option(VELTRIM_PRECOMPILED_HEADERS "Compile the standard and Qt headers once and reuse them" ${VELTRIM_PCH_DEFAULT})
set(VELTRIM_PCH_DIR "${CMAKE_CURRENT_LIST_DIR}/pch" CACHE INTERNAL "")

# The headers most sources include: the standard library's and Qt Core's
# (never a header with macros of its own, such as X11's or FreeImage's, which
# would then precede what a source includes first). Gui's and Widgets' are
# left out: a compile spends seconds of system time loading a precompiled
# header, in proportion to its size, and with them it cost a widget's source
# more than it saved.
set(VELTRIM_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <utility>
  <vector>
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QObject> <QPointer> <QSettings> <QString> <QStringList> <QTemporaryDir> <QTimer> <QVariant>
  CACHE INTERNAL "")

# A donor's definitions must be among those of every target that takes its
# precompiled header (GCC refuses one built with a macro the user lacks): it
# links Qt Core alone, as every user does.
function(veltrim_precompiled_header_donor_setup donor)
  set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${donor} PRIVATE Qt5::Core)
endfunction()

# The two targets the others take their precompiled header from; called once,
# at the top, after Qt is found.
function(veltrim_add_precompiled_header_donors)
  if(NOT VELTRIM_PRECOMPILED_HEADERS)
    return()
  endif()
  add_library(veltrim_pch STATIC "${VELTRIM_PCH_DIR}/pch_anchor.cpp")
  veltrim_precompiled_header_donor_setup(veltrim_pch)
  target_precompile_headers(veltrim_pch PRIVATE ${VELTRIM_PCH_HEADERS})

  # The benchmarks that start the whole program link the tests' support code.
  if(VELTRIM_BUILD_TESTS OR VELTRIM_BUILD_BENCH)
    find_package(GTest REQUIRED)
    add_library(veltrim_pch_tests STATIC "${VELTRIM_PCH_DIR}/pch_anchor.cpp")
    veltrim_precompiled_header_donor_setup(veltrim_pch_tests)
    target_link_libraries(veltrim_pch_tests PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(veltrim_pch_tests PRIVATE ${VELTRIM_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    veltrim_test_code_options(veltrim_pch_tests)
  endif()
endfunction()

function(veltrim_use_precompiled_headers target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT VELTRIM_PRECOMPILED_HEADERS)
    return()
  endif()
  set(donor veltrim_pch)
  if(ARG_TESTS)
    set(donor veltrim_pch_tests)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
  # The one source AUTOMOC adds to a target is empty where the target's moc
  # output is included by its own sources (as the tests' is), and then
  # loading the header would be all its compile does: seconds each.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen_dir)
      set(autogen_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen")
    endif()
    set_source_files_properties("${autogen_dir}/mocs_compilation.cpp" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
