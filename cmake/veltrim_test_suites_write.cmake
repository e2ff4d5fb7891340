# Writes the ctest tests of a GoogleTest executable (veltrim_test_suites.cmake):
# one test per suite running the suite's cases in one process, and one per
# case named in the costs file or alone in its suite.
#   cmake -DEXECUTABLE=<file> -DLIST_FILE=<file> -DCOSTS=<file> -DWORKING_DIRECTORY=<folder>
#         -DTIMEOUT=<seconds> [-DRESOURCE_LOCK=<name>] [-DALONE=ON] -P veltrim_test_suites_write.cmake

cmake_minimum_required(VERSION 3.16)

file(REMOVE "${LIST_FILE}")
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(WARNING "${EXECUTABLE} did not list its cases (${result}):\n${listing}${errors}")
  return()
endif()

# The long cases: the first word of each line of the costs file.
set(long_cases)
if(EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" cost_lines)
  foreach(line IN LISTS cost_lines)
    string(REGEX MATCH "^[^ ]+" name "${line}")
    list(APPEND long_cases "${name}")
  endforeach()
endif()

# "Suite." lines, each followed by its "  Case" lines; parameters and types
# are noted after a '#'. The notes go before the listing becomes a list: a
# parameter may print brackets or semicolons, and CMake does not split a list
# inside an unclosed '['. What is left are identifiers and slashes.
string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;]" "," listing "${listing}")
string(REGEX MATCHALL "\n  [^\n]+" listed_cases "${listing}")
list(LENGTH listed_cases listed_count)
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
set(parsed_count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite})
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    math(EXPR parsed_count "${parsed_count} + 1")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_")
      list(APPEND cases_${suite} "${case}")
    endif()
  endif()
endforeach()

set(properties ENVIRONMENT QT_QPA_PLATFORM=offscreen WORKING_DIRECTORY "[==[${WORKING_DIRECTORY}]==]")
if(RESOURCE_LOCK)
  list(APPEND properties RESOURCE_LOCK "[==[${RESOURCE_LOCK}]==]")
endif()
list(JOIN properties " " properties)

set(script "")
# A case of its own: skipped when GoogleTest says so, as gtest_discover_tests
# marks it. A suite's test is not: one case skipped does not make the others so.
macro(add_case_test name)
  string(APPEND script "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${name}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES ${properties} TIMEOUT ${TIMEOUT}"
    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
endmacro()

foreach(suite IN LISTS suites)
  set(shared)
  set(own)
  foreach(case IN LISTS cases_${suite})
    if(ALONE OR "${suite}.${case}" IN_LIST long_cases)
      list(APPEND own "${suite}.${case}")
    else()
      list(APPEND shared "${suite}.${case}")
    endif()
  endforeach()
  list(LENGTH shared count)
  if(count EQUAL 1)
    list(APPEND own ${shared})
  elseif(count GREATER 1)
    set(filter "${suite}.*")
    if(own)
      list(JOIN own ":" others)
      set(filter "${filter}-${others}")
    endif()
    math(EXPR limit "${TIMEOUT} + 10 * (${count} - 1)")
    string(APPEND script "add_test([==[${suite}.*]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES ${properties} TIMEOUT ${limit})\n")
  endif()
  foreach(name IN LISTS own)
    add_case_test("${name}")
  endforeach()
endforeach()

# Every case the executable lists is registered, or a failing test says so.
if(NOT parsed_count EQUAL listed_count)
  get_filename_component(executable_name "${EXECUTABLE}" NAME)
  string(APPEND script "add_test([==[${executable_name}_LISTING_MISMATCH]==] [==[${executable_name}_LISTING_MISMATCH]==])\n")
endif()

file(WRITE "${LIST_FILE}" "${script}")
