# Twin builds of hot sources: each source is compiled twice, once for the
# baseline (SSE2) and once with -mavx2 (no -mfma; -ffp-contract=off in both,
# so that both builds round the same), and a dispatcher picks one build at run
# time with zev::simd_use_avx2() (toolkit/core/simd_features.h).
#
#   veltrim_add_twin_build(<target> [SOURCES <files>...] [LIBS <libraries>...])
#
# <target> is the library that receives both builds; it is created as a static
# library when it does not exist yet. SOURCES defaults to the *_simd.cpp files
# of the current folder (veltrim_add_library leaves them out). LIBS give the
# include paths and definitions the sources need; they default to the link
# libraries of <target>.
#
# A name a source defines at file scope must be unique among the target's
# twin sources: each build compiles them as one source.
#
# Each source puts its code in the namespace VELTRIM_SIMD_NS, which the helper
# defines as "baseline" or "avx2", and includes nothing of the other build:
#
#   namespace zev::blur { namespace VELTRIM_SIMD_NS { void run(...) { ... } } }
#
# and its header declares zev::blur::baseline::run and zev::blur::avx2::run.
# VELTRIM_SIMD_BASELINE or VELTRIM_SIMD_AVX2 is defined as 1 in the build.
#
# Namespaces alone do not isolate the builds: inline and template functions
# from headers (std::min, std::vector, Qt) are emitted in both objects under
# one name, and the linker keeps whichever copy it meets first, so the
# baseline path could end up in code built for AVX2. The AVX2 objects are
# therefore combined into one relocatable object (ld -r) in which every weak
# function gets a name of its own (objcopy --redefine-syms); the baseline path
# only ever reaches baseline code.
#
# Checks, added to ctest by veltrim_add_twin_build_checks() (called at the end
# of tests/CMakeLists.txt): the baseline objects contain no AVX instruction
# (objdump), and the isolated AVX2 object exports no weak function under its
# original name.

set(VELTRIM_TWIN_BUILD_DIR "${CMAKE_CURRENT_LIST_DIR}" CACHE INTERNAL "")
set(VELTRIM_TWIN_BASELINE_FLAGS -msse2 -mno-avx -mno-fma -ffp-contract=off CACHE INTERNAL "")
set(VELTRIM_TWIN_AVX2_FLAGS -mavx2 -mno-fma -ffp-contract=off CACHE INTERNAL "")

function(veltrim_add_twin_build target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_simd.cpp")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "veltrim_add_twin_build(${target}): no sources")
  endif()
  if(NOT TARGET ${target})
    add_library(${target} STATIC)
  endif()
  if(NOT ARG_LIBS)
    get_target_property(ARG_LIBS ${target} LINK_LIBRARIES)
    if(NOT ARG_LIBS)
      set(ARG_LIBS "")
    endif()
  endif()

  foreach(build baseline avx2)
    set(objects ${target}_twin_${build})
    add_library(${objects} OBJECT ${ARG_SOURCES})
    set_target_properties(${objects} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    # A build's sources are compiled as one source: each would otherwise read
    # the same headers as text (these objects take no precompiled header).
    veltrim_unity_groups(${objects} ${target}_twin 1 ${ARG_SOURCES})
    string(TOUPPER ${build} build_upper)
    target_compile_options(${objects} PRIVATE ${VELTRIM_TWIN_${build_upper}_FLAGS})
    target_compile_definitions(${objects} PRIVATE VELTRIM_SIMD_NS=${build} VELTRIM_SIMD_${build_upper}=1)
    if(ARG_LIBS)
      target_link_libraries(${objects} PRIVATE ${ARG_LIBS})
    endif()
  endforeach()

  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_twin_baseline>)

  set(isolated "${CMAKE_CURRENT_BINARY_DIR}/${target}_twin_avx2_isolated.o")
  find_program(VELTRIM_BASH bash REQUIRED)
  # GNU ld does the relocatable link whichever linker the compiler uses: it
  # alone resolves the groups there (--force-group-allocation), which LLVM's
  # linker refuses.
  find_program(VELTRIM_RELOCATABLE_LINKER NAMES ld.bfd ld REQUIRED)
  add_custom_command(
    OUTPUT "${isolated}"
    COMMAND "${VELTRIM_BASH}" "${VELTRIM_TWIN_BUILD_DIR}/veltrim_twin_isolate.sh"
            "${VELTRIM_RELOCATABLE_LINKER}" "${CMAKE_OBJCOPY}" "${CMAKE_READELF}" "${target}" "${isolated}"
            "$<TARGET_OBJECTS:${target}_twin_avx2>"
    DEPENDS ${target}_twin_avx2 "$<TARGET_OBJECTS:${target}_twin_avx2>"
            "${VELTRIM_TWIN_BUILD_DIR}/veltrim_twin_isolate.sh"
    COMMAND_EXPAND_LISTS
    COMMENT "Isolating the AVX2 build of ${target}"
    VERBATIM)
  set_source_files_properties("${isolated}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE "${isolated}")

  set_property(GLOBAL APPEND PROPERTY VELTRIM_TWIN_TARGETS ${target})
  set_property(GLOBAL PROPERTY VELTRIM_TWIN_ISOLATED_${target} "${isolated}")
endfunction()

# veltrim_add_twin_build_checks([EXPECT_AVX2 <target>...])
# One ctest test per twin-built target: its baseline objects hold no AVX
# instruction and its isolated AVX2 object no weak function of a shared name.
# The targets named after EXPECT_AVX2 must also hold AVX2 instructions in
# their AVX2 build (a check that the flags reached the compiler).
function(veltrim_add_twin_build_checks)
  cmake_parse_arguments(ARG "" "" "EXPECT_AVX2" ${ARGN})
  get_property(targets GLOBAL PROPERTY VELTRIM_TWIN_TARGETS)
  find_program(VELTRIM_BASH bash REQUIRED)
  find_program(VELTRIM_OBJDUMP NAMES objdump REQUIRED)
  foreach(target ${targets})
    get_property(isolated GLOBAL PROPERTY VELTRIM_TWIN_ISOLATED_${target})
    set(expect "")
    if(target IN_LIST ARG_EXPECT_AVX2)
      set(expect "--expect-avx2")
    endif()
    add_test(NAME TwinBuildObjects.${target}
             COMMAND "${VELTRIM_BASH}" "${VELTRIM_TWIN_BUILD_DIR}/veltrim_twin_check.sh"
                     "${VELTRIM_OBJDUMP}" "${CMAKE_READELF}" "${isolated}" "${expect}"
                     "$<TARGET_OBJECTS:${target}_twin_baseline>")
  endforeach()
endfunction()
