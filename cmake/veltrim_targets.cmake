# Helpers that keep every folder's CMakeLists short and alike.
#
# A code folder is one library target made of every .cpp file in it. Sources
# that are compiled once per SIMD target end in "_simd.cpp" and are added by
# the twin-build helper instead.

function(veltrim_add_subdirectory_if_present dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endfunction()

# A folder's sources are compiled as one source (a unity build), as the test
# files are below: every compile pays seconds loading the precompiled header
# and reading the Qt headers it leaves out, which six groups a library paid
# six times (bench/README.md, "CI on two cores"). A name a source defines
# at file scope (in an anonymous namespace or static) is seen by the sources
# after it, so it must be unique in its folder, and a namespace a source uses
# (using namespace) must not bring in a name another source of the folder
# defines. With more groups a file's group follows from its name alone, so a
# new file never moves the others; a larger VELTRIM_LIBRARY_GROUPS recompiles
# less after a change to one source, and 0 compiles each source on its own.
set(VELTRIM_LIBRARY_GROUPS 1 CACHE STRING "Groups the sources of a library are compiled in (0: each on its own)")

# veltrim_unity_groups(<target> <prefix> <groups> <sources>...)
# Compiles the sources of <target> in <groups> groups named <prefix>_<n>.
function(veltrim_unity_groups target prefix groups)
  if(groups LESS_EQUAL 0)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes each source of a group for a header (the group's file includes
  # them), and warns of each type there that holds a source's own (anonymous)
  # types.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(source IN LISTS ARGN)
    get_filename_component(file "${source}" NAME)
    string(MD5 digest "${file}")
    string(SUBSTRING "${digest}" 0 6 digest)
    math(EXPR group "0x${digest} % ${groups}")
    set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${prefix}_${group}")
  endforeach()
  # The group the target's moc output joins (veltrim_moc_in_unity_group).
  get_target_property(moc_group ${target} VELTRIM_MOC_UNITY_GROUP)
  if(NOT moc_group AND ARGN)
    list(GET ARGN 0 source)
    get_source_file_property(moc_group "${source}" UNITY_GROUP)
    set_target_properties(${target} PROPERTIES VELTRIM_MOC_UNITY_GROUP "${moc_group}")
  endif()
endfunction()

# veltrim_moc_in_unity_group(<target>): the moc output AUTOMOC gathers in the
# target's mocs_compilation.cpp (that of the headers no source includes the
# moc output of) is compiled at the start of one of the target's groups,
# before a source can define a macro that breaks it (Xlib's). Compiled on its
# own, it read again, as text, the headers of every class it holds and the Qt
# headers beneath them: seconds a library.
function(veltrim_moc_in_unity_group target)
  get_target_property(group ${target} VELTRIM_MOC_UNITY_GROUP)
  if(NOT group)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen_dir)
    set(autogen_dir "${binary_dir}/${target}_autogen")
  endif()
  set(mocs "${autogen_dir}/mocs_compilation.cpp")
  set(unity_mocs "${binary_dir}/${target}_moc_output.cpp")
  file(GENERATE OUTPUT "${unity_mocs}" CONTENT "#include \"${mocs}\"\n")
  set_source_files_properties("${mocs}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  get_target_property(sources ${target} SOURCES)
  set_target_properties(${target} PROPERTIES SOURCES "${unity_mocs};${sources}")
  set_source_files_properties("${unity_mocs}" TARGET_DIRECTORY ${target} PROPERTIES GENERATED ON
    UNITY_GROUP "${group}")
endfunction()

# veltrim_automoc_where_needed(): called once, after every target is made.
# AUTOMOC stays on only for the targets that have a source, or a header
# beside one of their sources (foo.h beside foo.cpp, which AUTOMOC also
# reads), declaring a Qt meta-object. Elsewhere it would cost a scan of the
# target's sources and the compile of an empty source at every clean build,
# about two seconds a target, for most of the tests' and benchmarks' targets.
function(veltrim_automoc_where_needed)
  set(directories "${CMAKE_SOURCE_DIR}")
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        veltrim_declares_meta_objects(${target} declares)
        if(NOT declares)
          set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        else()
          veltrim_moc_in_unity_group(${target})
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()

function(veltrim_declares_meta_objects target out)
  set(${out} ON PARENT_SCOPE)
  get_target_property(base ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      # A generator expression: what it names is not known here.
      return()
    endif()
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${base}")
    if(NOT EXISTS "${source}")
      # Made by the build: not read here.
      return()
    endif()
    get_filename_component(folder "${source}" DIRECTORY)
    get_filename_component(stem "${source}" NAME_WE)
    foreach(file IN ITEMS "${source}" "${folder}/${stem}.h" "${folder}/${stem}_p.h" "${folder}/${stem}.hpp")
      if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
        file(STRINGS "${file}" declared REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(declared)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# veltrim_add_library(<target> [LIBS <libraries>...])
# One static library from the .cpp files of the current folder.
function(veltrim_add_library target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "_simd\\.cpp$")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${sources} ${headers})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  veltrim_unity_groups(${target} ${target} ${VELTRIM_LIBRARY_GROUPS} ${sources})
  veltrim_use_precompiled_headers(${target})
endfunction()

# The test files of a folder, its fixtures (*_fixture.cpp) and those it takes
# from other folders are compiled in VELTRIM_TEST_GROUPS groups, each group as
# one source (a unity build). Most of a test file's compile time goes to the
# headers it shares with the others of its folder, and every group pays
# seconds loading the precompiled header: on two cores a folder compiled as
# one source took less than half the time of six groups in all (see
# bench/README.md, "CI on two cores"). A file's group follows from its
# name alone, so a new file never moves the others. A name that a test file or
# fixture defines at file scope (in an anonymous namespace, static or not) is
# seen by the files after it in its group, so it must be unique in its folder
# and among the fixtures the folder takes: helpers common to several files
# belong in the folder's fixture. A larger number gives smaller groups, to
# recompile less after a change to one test file; VELTRIM_TEST_GROUPS=0
# compiles each test file and fixture on its own.
set(VELTRIM_TEST_GROUPS 1 CACHE STRING "Groups the test files of a folder are compiled in (0: each on its own)")

# The tests' own code (test files, fixtures, the support code that links
# GoogleTest) is not optimised in an optimised build: GCC spent about two
# fifths of a test file's compile time optimising GoogleTest's and the checks'
# expansions, which run once. The libraries and programs under test keep the
# build's level, so the tests still check the code as shipped; only the
# templates and inline functions a test file expands itself may run
# unoptimised in its executable.
set(VELTRIM_TEST_CODE_OPTIMIZATION -O0 CACHE STRING "Optimisation of the tests' own code in an optimised build")

# veltrim_test_code_options(<target>): compiles <target> as test code (also
# the donor of the tests' precompiled header, which serves only sources
# compiled with its options).
function(veltrim_test_code_options target)
  if(VELTRIM_TEST_CODE_OPTIMIZATION)
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${VELTRIM_TEST_CODE_OPTIMIZATION}>")
  endif()
endfunction()

# veltrim_test_code(<target>): <target> is test code; it links GoogleTest and
# takes the tests' precompiled header.
function(veltrim_test_code target)
  veltrim_test_code_options(${target})
  veltrim_use_precompiled_headers(${target} TESTS)
endfunction()

# veltrim_test_time_limit(<out> <seconds>): a test's time limit in this build.
# The sanitized build runs several times slower than the one shipped (as
# tests/support/sanitizer_time.h scales the tests' own waits), so its limits
# are lengthened alike; every other build keeps them as written.
function(veltrim_test_time_limit out seconds)
  if(VELTRIM_SANITIZE)
    math(EXPR seconds "${seconds} * 4")
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# veltrim_set_test_time_limit(<test> <seconds>): sets the test's TIMEOUT.
function(veltrim_set_test_time_limit test seconds)
  veltrim_test_time_limit(limit ${seconds})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
endfunction()

# veltrim_add_test_folder(<name> [MAIN <source>] [TIMEOUT <seconds>] [RESOURCE_LOCK <name>] LIBS <libraries>...)
# One GoogleTest executable from the *_test.cpp files of the current folder,
# with the shared main that creates the Qt application on the offscreen platform,
# or with the folder's own main.
function(veltrim_add_test_folder name)
  cmake_parse_arguments(ARG "" "TIMEOUT;MAIN;RESOURCE_LOCK" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp")
  add_executable(${name} ${sources} ${helpers} ${ARG_MAIN})
  veltrim_unity_groups(${name} ${name} ${VELTRIM_TEST_GROUPS} ${sources} ${helpers} ${ARG_MAIN})
  if(ARG_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock Qt5::Widgets ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE veltrim_test_main ${ARG_LIBS})
  endif()
  veltrim_test_code(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  veltrim_test_time_limit(ARG_TIMEOUT ${ARG_TIMEOUT})
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  veltrim_add_test_suites(${name} TIMEOUT ${ARG_TIMEOUT} ${lock})
endfunction()

# veltrim_add_test_fixtures(<target> <sources>...): fixtures of other folders
# that the test executable <target> of the current folder links, compiled in
# its groups.
function(veltrim_add_test_fixtures target)
  target_sources(${target} PRIVATE ${ARGN})
  get_target_property(unity ${target} UNITY_BUILD)
  if(unity)
    veltrim_unity_groups(${target} ${target} ${VELTRIM_TEST_GROUPS} ${ARGN})
  endif()
endfunction()

# veltrim_add_benchmark(<name> <sources>... LIBS <libraries>...)
function(veltrim_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
  veltrim_use_precompiled_headers(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# veltrim_add_twin_build(): one source compiled for the baseline and for AVX2.
include(veltrim_twin_build)

# veltrim_add_test_suites(): a test executable's cases as ctest tests.
include(veltrim_test_suites)
