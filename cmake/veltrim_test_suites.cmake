# The cases of a GoogleTest executable as ctest tests, a suite's cases in one
# process.
#
# Starting a test process costs more than most cases take: the dynamic linker
# relocates Qt and the libraries beneath it, and the Qt application loads its
# platform plugin and fonts, about a tenth of a second of processor time each
# time, which two busy cores pay for every case. So the cases of a suite run
# in one process, as one ctest test named "<suite>.*"; a case that fails is
# named in its output ("[  FAILED  ] <suite>.<case>"), which ctest prints
# with --output-on-failure. The long cases, those named in the costs file
# (tests/test_costs.txt, the longest cases of a two-core run), keep a process
# and a test of their own: ctest starts them first from their times, and
# they would hold a suite's other cases back behind them. A suite of one case
# keeps the case's own name.
#
# The cases are listed when ctest runs (as gtest_discover_tests does with
# DISCOVERY_MODE PRE_TEST), whenever the executable or the costs file is newer
# than the list.

# VELTRIM_TEST_SUITE_PROCESSES=OFF gives every case a process of its own.
option(VELTRIM_TEST_SUITE_PROCESSES "Run the cases of a test suite in one process" ON)

# veltrim_add_test_suites(<target> TIMEOUT <seconds> [RESOURCE_LOCK <name>] [ALONE])
# <seconds> is the limit of one case; a suite's test has it once and a few
# seconds for each further case. ALONE gives every case a process of its own.
function(veltrim_add_test_suites target)
  cmake_parse_arguments(ARG "ALONE" "TIMEOUT;RESOURCE_LOCK" "" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(costs "${PROJECT_SOURCE_DIR}/tests/test_costs.txt")
  set(writer "${PROJECT_SOURCE_DIR}/cmake/veltrim_test_suites_write.cmake")
  set(alone OFF)
  if(ARG_ALONE OR NOT VELTRIM_TEST_SUITE_PROCESSES)
    set(alone ON)
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
set(list_file [==[${list_file}]==])
set(costs [==[${costs}]==])
set(writer [==[${writer}]==])
if(NOT EXISTS \"\${executable}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
  if(NOT EXISTS \"\${list_file}\" OR \"\${executable}\" IS_NEWER_THAN \"\${list_file}\"
     OR \"\${costs}\" IS_NEWER_THAN \"\${list_file}\" OR \"\${writer}\" IS_NEWER_THAN \"\${list_file}\")
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
      \"-DEXECUTABLE=\${executable}\" \"-DLIST_FILE=\${list_file}\" \"-DCOSTS=\${costs}\"
      [==[-DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}]==] -DTIMEOUT=${ARG_TIMEOUT}
      [==[-DRESOURCE_LOCK=${ARG_RESOURCE_LOCK}]==] -DALONE=${alone} -P \"\${writer}\")
  endif()
  if(EXISTS \"\${list_file}\")
    include(\"\${list_file}\")
  else()
    add_test([==[${target}_NOT_LISTED]==] [==[${target}_NOT_LISTED]==])
  endif()
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
