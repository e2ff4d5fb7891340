# Fails when a source file of the folders FOLDERS reads a panel's widget from
# outside that panel: `photo.cb_auto_save` anywhere but in the photo panel's
# own files, and as well through another name for the panel: a reference or
# pointer made from the member (`auto& p = window.photo; p.cb_auto_save`)
# or a variable or parameter of the panel's class (`vel::photo_panel& p`).
# A panel's widgets are the members its header declares of a widget type,
# however held (a pointer "= nullptr" or braced, an owning or guarded
# pointer, a container, a value), and the functions there that hand one out:
# a function whose return type names a widget type anywhere
# (`QLineEdit* size_field() const`, `zev::lineedit& f()`,
# `std::vector<QLineEdit*> fields()`, `QPointer<QLineEdit> f()`) or is left
# to the compiler (`auto f() const { return le_path; }`), written on one line
# or over several; not build, which makes the widgets and hands back the
# frame that holds them for the window to place. A lookup by object name
# (findChild, findChildren) outside the panels is a reach when the name is a
# panel widget's or one the file does not spell: a widget a panel names
# (for the button map) takes its member's name. Widget types are the types of the panel's pointers
# "= nullptr", Qt's widget module's classes (QT_WIDGETS: its header folders)
# and the classes the headers of WIDGET_HEADERS declare. A panel's class is the
# one named after the header; its own files are its header and sources, with
# the sources named after it ("mask_panel_tools.cpp" belongs to the mask
# panel). Another name holds in the whole file that gives it.
#   cmake -DROOT=<source dir> -DFOLDERS=<folder,...>
#         -DPANELS=<member>:<header stem>,... [-DQT_WIDGETS=<dir,...>]
#         [-DWIDGET_HEADERS=<folder,...>] -P panel_widget_reach_check.cmake
cmake_policy(SET CMP0057 NEW)
if(NOT ROOT OR NOT FOLDERS OR NOT PANELS)
  message(FATAL_ERROR "panel_widget_reach_check: ROOT, FOLDERS and PANELS are required")
endif()

set(folders_shown "${FOLDERS}")
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
string(REPLACE "," ";" PANELS "${PANELS}")

# The widget types a getter may hand out besides the panel's own: the
# classes of Qt's widget module (its headers named after them in the folders
# QT_WIDGETS) and the classes that the headers of the folders WIDGET_HEADERS
# (under ROOT) declare with a base.
set(library_widget_types QWidget QAbstractButton)
string(REPLACE "," ";" QT_WIDGETS "${QT_WIDGETS}")
foreach(dir IN LISTS QT_WIDGETS)
  file(GLOB names RELATIVE "${dir}" "${dir}/Q*")
  foreach(name IN LISTS names)
    if(name MATCHES "^Q[A-Za-z0-9]+$")
      list(APPEND library_widget_types "${name}")
    endif()
  endforeach()
endforeach()
string(REPLACE "," ";" WIDGET_HEADERS "${WIDGET_HEADERS}")
foreach(folder IN LISTS WIDGET_HEADERS)
  file(GLOB headers "${ROOT}/${folder}/*.h")
  if(NOT headers)
    message(FATAL_ERROR "panel_widget_reach_check: no widget headers in ${ROOT}/${folder}")
  endif()
  foreach(header IN LISTS headers)
    file(STRINGS "${header}" classes REGEX "^[ \t]*class[ \t]+[A-Za-z_0-9]+[ \t]*(final[ \t]*)?:")
    foreach(line IN LISTS classes)
      string(REGEX REPLACE "^[ \t]*class[ \t]+([A-Za-z_0-9]+).*" "\\1" name "${line}")
      list(APPEND library_widget_types "${name}")
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES library_widget_types)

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
set(all_widgets)
set(panel_stems)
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
  set(widget_types ${library_widget_types})
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^[ \t]*([A-Za-z_0-9:]+)[ \t]*\\*.*" "\\1" type "${declaration}")
    if(type MATCHES "^[A-Za-z_0-9:]+$")
      string(REGEX REPLACE ".*::" "" type "${type}")
      list(APPEND widget_types "${type}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES widget_types)
  # The header read as declarations: split at ";", "{" and "}", comments
  # dropped, lines joined, the access labels taken away.
  list(JOIN widget_types "|" type_alternatives)
  set(type_word "(^|[^A-Za-z_0-9])(${type_alternatives})([^A-Za-z_0-9]|$)")
  file(READ "${ROOT}/${stem}.h" header)
  string(REGEX REPLACE "//[^\n]*" "" header "${header}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" header "${header}")
  string(REPLACE "[" " " header "${header}")
  string(REPLACE "]" " " header "${header}")
  string(REGEX REPLACE "[ \t\r\n]+" " " header "${header}")
  string(REGEX REPLACE "(^| )(public|private|protected|signals|Q_SIGNALS)( slots| Q_SLOTS)? ?:( |$)" " " header
                       "${header}")
  string(REGEX REPLACE "[;{}]" ";" parts_of_header "${header}")
  foreach(part IN LISTS parts_of_header)
    string(STRIP "${part}" part)
    if(part MATCHES "^(class|struct|union|enum|namespace|using|typedef|friend|template|return)( |$)")
      continue()
    endif()
    if(part MATCHES "\\(")
      # A function hands a widget out when its return type names a widget
      # type anywhere (a pointer, a reference, a container or a guarded
      # pointer of widgets) or is left to the compiler (auto, decltype): not
      # build, which makes the widgets and hands back the frame that holds
      # them for the window to place.
      string(REGEX MATCH "^[^(]*" head "${part}")
      if(NOT head MATCHES "([A-Za-z_][A-Za-z_0-9]*) ?$")
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "[A-Za-z_][A-Za-z_0-9]* ?$" "" returned "${head}")
      if(NOT name STREQUAL "build" AND
         (returned MATCHES "${type_word}" OR returned MATCHES "(^|[^A-Za-z_0-9])(auto|decltype)([^A-Za-z_0-9]|$)"))
        list(APPEND widgets "${name}")
      endif()
    else()
      # A member that holds a widget however it is declared: a pointer with
      # or without "= nullptr", braces, an owning or guarded pointer, a
      # container of widgets, a widget held by value.
      string(REGEX REPLACE " ?=.*$" "" declared "${part}")
      if(declared MATCHES "${type_word}" AND declared MATCHES "[ *&>]([A-Za-z_][A-Za-z_0-9]*) ?$")
        list(APPEND widgets "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES widgets)
  list(APPEND all_widgets ${widgets})
  list(APPEND panel_stems "${stem}")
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

# A widget a panel names takes its member's name, so a lookup by object name
# reaches it too: outside the panels' own files, findChild and findChildren
# with a name are a reach when the name is a panel widget's, or when the file
# does not spell it (a string literal, or a variable it sets from one).
list(JOIN panel_stems "|" stem_alternatives)
set(lookup "findChild(ren)?[ \t]*<[^>]*>[ \t]*\\(([^,)]*)")
foreach(source IN LISTS sources)
  if(source MATCHES "^(${stem_alternatives})(_[a-z_0-9]+)?\\.(h|cpp)$")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "${lookup}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${lookup}")
      continue()
    endif()
    string(STRIP "${CMAKE_MATCH_2}" argument)
    if(argument MATCHES "^(QString ?(\\(|\\{ ?\\}))?$")
      continue()
    endif()
    if(argument MATCHES "^[A-Za-z_][A-Za-z_0-9]*$")
      file(READ "${ROOT}/${source}" text)
      if(text MATCHES "(^|[^A-Za-z_0-9.>])${argument}[ \t]*(=|\\(|\\{)[ \t]*[A-Za-z_:0-9]*[ \t]*\\(?[ \t]*\"([^\"]*)\"")
        set(argument "\"${CMAKE_MATCH_3}\"")
      endif()
    endif()
    if(argument MATCHES "\"([^\"]*)\"" AND NOT CMAKE_MATCH_1 IN_LIST all_widgets)
      continue()
    endif()
    string(REPLACE ";" "" line "${line}")
    string(STRIP "${line}" line)
    list(APPEND offending "${source}: ${line}")
  endforeach()
endforeach()

if(offending)
  list(JOIN offending "\n  " shown)
  message(FATAL_ERROR "Panel widgets read from outside their panels (ask the panel instead):\n  ${shown}")
endif()
message(STATUS "${scanned} files of ${folders_shown} read no panel's widgets from outside the panel")
