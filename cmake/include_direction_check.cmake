# Fails when a source file of the folders FOLDERS (separated by commas,
# relative to ROOT) includes a header of the folder ABOVE: libraries below it must not
# see it, or the link order turns into a cycle again.
#   cmake -DROOT=<source dir> -DFOLDERS=<folder,...> -DABOVE=<folder> -P include_direction_check.cmake
if(NOT ROOT OR NOT FOLDERS OR NOT ABOVE)
  message(FATAL_ERROR "include_direction_check: ROOT, FOLDERS and ABOVE are required")
endif()

string(REPLACE "," ";" FOLDERS "${FOLDERS}")
get_filename_component(above_name "${ABOVE}" NAME)
set(offending)
set(scanned 0)
foreach(folder IN LISTS FOLDERS)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    message(FATAL_ERROR "include_direction_check: no folder ${ROOT}/${folder}")
  endif()
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR scanned "${scanned} + 1")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      # The project's form ("src/window/...") and a relative one ("../window/...").
      if(line MATCHES "[\"<](${ABOVE}|\\.\\./${above_name})/")
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        list(APPEND offending "${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "include_direction_check: no sources found under ${FOLDERS}")
endif()
if(offending)
  list(JOIN offending "\n  " shown)
  message(FATAL_ERROR "Headers of ${ABOVE} included from below it:\n  ${shown}")
endif()
message(STATUS "${scanned} files of ${FOLDERS} include nothing of ${ABOVE}")
