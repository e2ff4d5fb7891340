# Fails when a source file of the folders FOLDERS reads a panel's widget from
# outside that panel: `photo.cb_auto_save` anywhere but in the photo panel's
# own files, and as well through another name for the panel: a reference or
# pointer made from the member (`auto& p = window.photo; p.cb_auto_save`)
# or a variable or parameter of the panel's class (`vel::photo_panel& p`).
# A panel's widgets are the pointers its header declares with "= nullptr"
# and the const functions there that return one (a getter such as
# `zev::checkbox* auto_save_box() const`), its class the one named after the
# header; its own files are its header and
# sources, with the sources named after it ("mask_panel_tools.cpp" belongs to
# the mask panel). Another name holds in the whole file that gives it.
#   cmake -DROOT=<source dir> -DFOLDERS=<folder,...>
#         -DPANELS=<member>:<header stem>,... -P panel_widget_reach_check.cmake
cmake_policy(SET CMP0057 NEW)
if(NOT ROOT OR NOT FOLDERS OR NOT PANELS)
  message(FATAL_ERROR "panel_widget_reach_check: ROOT, FOLDERS and PANELS are required")
endif()

set(folders_shown "${FOLDERS}")
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
string(REPLACE "," ";" PANELS "${PANELS}")

set(sources)
foreach(folder IN LISTS FOLDERS)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    message(FATAL_ERROR "panel_widget_reach_check: no folder ${ROOT}/${folder}")
  endif()
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(APPEND sources ${found})
endforeach()
list(LENGTH sources scanned)
if(scanned EQUAL 0)
  message(FATAL_ERROR "panel_widget_reach_check: no sources found under ${FOLDERS}")
endif()

set(offending)
foreach(panel IN LISTS PANELS)
  string(REPLACE ":" ";" parts "${panel}")
  list(GET parts 0 member)
  list(GET parts 1 stem)
  if(NOT EXISTS "${ROOT}/${stem}.h")
    message(FATAL_ERROR "panel_widget_reach_check: no header ${stem}.h for ${member}")
  endif()
  file(STRINGS "${ROOT}/${stem}.h" declarations REGEX "\\*[ \t]*[A-Za-z_0-9]+[ \t]*=[ \t]*nullptr;")
  set(widgets)
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".*\\*[ \t]*([A-Za-z_0-9]+)[ \t]*=[ \t]*nullptr;.*" "\\1" name "${declaration}")
    list(APPEND widgets "${name}")
  endforeach()
  if(NOT widgets)
    message(FATAL_ERROR "panel_widget_reach_check: ${stem}.h declares no widgets")
  endif()
  # A getter hands a widget out as well: a const function of the header that
  # returns a pointer to one of the panel's widget types (or any widget).
  set(widget_types QWidget QAbstractButton)
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^[ \t]*([A-Za-z_0-9:]+)[ \t]*\\*.*" "\\1" type "${declaration}")
    if(type MATCHES "^[A-Za-z_0-9:]+$")
      list(APPEND widget_types "${type}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES widget_types)
  list(JOIN widget_types "|" type_alternatives)
  file(STRINGS "${ROOT}/${stem}.h" getters
       REGEX "^[ \t]*(${type_alternatives})[ \t]*\\*[ \t]*[A-Za-z_0-9]+[ \t]*\\([^)]*\\)[ \t]*const([^A-Za-z_0-9]|$)")
  foreach(getter IN LISTS getters)
    string(REGEX REPLACE "^[^*]*\\*[ \t]*([A-Za-z_0-9]+)[ \t]*\\(.*" "\\1" name "${getter}")
    list(APPEND widgets "${name}")
  endforeach()
  list(JOIN widgets "|" alternatives)
  get_filename_component(class_name "${stem}" NAME)
  file(STRINGS "${ROOT}/${stem}.h" class_declarations REGEX "^[ \t]*class[ \t]+${class_name}([^A-Za-z_0-9]|$)")
  if(NOT class_declarations)
    message(FATAL_ERROR "panel_widget_reach_check: ${stem}.h declares no class ${class_name}")
  endif()
  set(name_pattern "[A-Za-z_][A-Za-z_0-9]*")
  # Another name made from the member: `auto& p = window.mask;`,
  # `auto* p = &window->mask;`, `vel::mask_panel& p{mask};`.
  set(made_from_member
      "(${name_pattern})[ \t]*(=[ \t]*&?|\\{|\\()[ \t]*(${name_pattern}[ \t]*(\\.|->)[ \t]*)*${member}[ \t]*[;,)}]")
  # A variable or parameter of the panel's class: `const vel::mask_panel& p`.
  set(of_the_class "(^|[^A-Za-z_0-9])${class_name}[ \t]*(const[ \t]*)?[&*][ \t]*(const[ \t]*)?(${name_pattern})")
  foreach(source IN LISTS sources)
    if(source MATCHES "^${stem}(_[a-z_0-9]+)?\\.(h|cpp)$")
      continue()
    endif()
    set(names ${member})
    file(STRINGS "${ROOT}/${source}" naming REGEX "${made_from_member}|${of_the_class}")
    foreach(line IN LISTS naming)
      string(REGEX MATCHALL "${made_from_member}" made "${line}")
      foreach(declaration IN LISTS made)
        string(REGEX MATCH "^${name_pattern}" name "${declaration}")
        list(APPEND names "${name}")
      endforeach()
      string(REGEX MATCHALL "${of_the_class}" typed "${line}")
      foreach(declaration IN LISTS typed)
        string(REGEX MATCH "${name_pattern}$" name "${declaration}")
        list(APPEND names "${name}")
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(JOIN names "|" holders)
    set(reach "(^|[^A-Za-z_0-9])(${holders})[ \t]*(\\.|->)[ \t]*(${alternatives})([^A-Za-z_0-9]|$)")
    file(STRINGS "${ROOT}/${source}" lines REGEX "${reach}")
    foreach(line IN LISTS lines)
      # A semicolon would split the entry in a CMake list.
      string(REPLACE ";" "" line "${line}")
      string(STRIP "${line}" line)
      list(APPEND offending "${source}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(offending)
  list(JOIN offending "\n  " shown)
  message(FATAL_ERROR "Panel widgets read from outside their panels (ask the panel instead):\n  ${shown}")
endif()
message(STATUS "${scanned} files of ${folders_shown} read no panel's widgets from outside the panel")
