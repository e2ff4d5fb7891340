# Fails when a source file of the library folder FOLDER includes a header of
# a project folder whose library it does not link, directly or through the
# libraries it links: such a header builds only while some program happens to
# link both, and the drawn layers no longer say what the library needs.
#   cmake -DROOT=<source dir> -DFOLDER=<folder> -DLINKED=<folder,...> -P include_link_check.cmake
# LINKED lists the folders of the libraries FOLDER links (may be empty).
cmake_policy(SET CMP0057 NEW)
if(NOT ROOT OR NOT FOLDER)
  message(FATAL_ERROR "include_link_check: ROOT and FOLDER are required")
endif()
if(NOT IS_DIRECTORY "${ROOT}/${FOLDER}")
  message(FATAL_ERROR "include_link_check: no folder ${ROOT}/${FOLDER}")
endif()

string(REPLACE "," ";" linked "${LINKED}")
list(APPEND linked "${FOLDER}")
# Only the library's own files: a folder's subfolders are libraries or
# programs of their own (src/decoder).
file(GLOB sources "${ROOT}/${FOLDER}/*.h" "${ROOT}/${FOLDER}/*.cpp")
list(LENGTH sources scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "include_link_check: no sources found in ${FOLDER}")
endif()

set(offending)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](toolkit/[a-z_]+|src/[a-z_]+|ml)/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[\"<](toolkit/[a-z_]+|src/[a-z_]+|ml)/" included "${line}")
    string(REGEX REPLACE "^[\"<]|/$" "" included "${included}")
    if(NOT included IN_LIST linked)
      file(RELATIVE_PATH shown "${ROOT}" "${source}")
      list(APPEND offending "${shown}: ${line}")
    endif()
  endforeach()
endforeach()

if(offending)
  list(JOIN offending "\n  " shown)
  message(FATAL_ERROR "Headers of libraries ${FOLDER} does not link:\n  ${shown}")
endif()
message(STATUS "${scanned} files of ${FOLDER} include only headers of what their library links")
