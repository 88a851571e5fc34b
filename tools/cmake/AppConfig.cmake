# The application's identity and descriptions, read from its config (APP_CONFIG, by default
# app/quenmoor.json beside this tree's top CMakeLists) with CMake's string(JSON). Everything that
# names or describes the program (its executable, desktop entry, AppStream record, manual page,
# Debian package, icons, the tests) takes them from here, so that a maker renames the program in
# the config alone.
#
# Sets, in the scope that includes it:
#   APP_CONFIG         the config file read
#   APP_NAME           product.name: "Acme Notes"
#   APP_ID             product.identifier: "com.acme.notes"; the installed desktop entry, icons
#                      and AppStream record are named after it, as the program names its windows
#   APP_VERSION        product.version: "2.3.0"
#   APP_URL            the address the window "main" loads (windows[].url), as the config gives
#                      it; empty when it gives none (the window then loads its built-in page)
#   APP_TITLE          that window's title (windows[].title), empty when it has none
#   APP_EXECUTABLE     bundle.linux.executable, else product.mainBinaryName, else APP_SLUG: the
#                      program's file in bin/ and the manual page's name
#   APP_PACKAGE        bundle.linux.packageName, or APP_SLUG: the Debian package's name
#   APP_SLUG           the product name in lower case, its words joined by "-": "acme-notes"
#   APP_SUMMARY        bundle.linux.summary: one line (desktop Comment, AppStream summary,
#                      Debian short description)
#   APP_DESCRIPTION    bundle.linux.description: one paragraph, on one line (AppStream
#                      description, Debian long description, manual page)
#   APP_DESCRIPTION_WRAPPED  the same, wrapped at 72 columns for a Debian control file
#   APP_CATEGORY       bundle.linux.category: the freedesktop main category ("Network")
#   APP_PUBLISHER      bundle.linux.publisher, "Name <email>": Debian maintainer, copyright
#                      holder, AppStream developer
#   APP_PUBLISHER_NAME, APP_PUBLISHER_EMAIL  its two parts
#   APP_RELEASE_DATE   bundle.linux.releaseDate, "YYYY-MM-DD": the AppStream release, the manual
#                      page and the Debian changelog entry
#   APP_RELEASE_YEAR   its year (the copyright's)
#   APP_RELEASE_DATE_RFC2822  the same day as a Debian changelog writes it:
#                      "Sun, 03 Jan 2027 00:00:00 +0000"
#   APP_SECTION        bundle.linux.section, by default "web": the Debian section
#   APP_DOC_DIR        share/doc/<APP_PACKAGE>, relative to the prefix: Debian's documents
#   APP_ICON           app/icons/icon.png beside the config: the one source image every icon is
#                      made from
#
# A config that lacks a required key, or whose values would make a broken package, stops the
# configure with a message that names the key.

# `name` in lower case, each run of characters other than letters and digits one "-", none at
# either end: "Acme Notes" -> "acme-notes".
function(app_config_slug out name)
  string(TOLOWER "${name}" slug)
  string(REGEX REPLACE "[^a-z0-9]+" "-" slug "${slug}")
  string(REGEX REPLACE "^-+|-+$" "" slug "${slug}")
  set(${out} "${slug}" PARENT_SCOPE)
endfunction()

# `text`'s words in lines of at most `width` characters (a longer word stands alone), joined
# by newlines.
function(app_config_wrap out text width)
  # A ";" would split a word as a list item: it is carried as a character CMake leaves alone.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX REPLACE "[ \t\n]+" ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER width)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" lines "${lines}${line}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The weekday of a Gregorian date, as Debian's changelog abbreviates it (Zeller's congruence).
function(app_config_weekday out year month day)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${year} % 100 + (${year} % 100) / 4 \
+ (${year} / 100) / 4 + 5 * (${year} / 100)) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${h} name)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# Reads the config `file` and sets the APP_* variables above in the caller's scope.
macro(app_config_read file)
  set(APP_CONFIG "${file}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${APP_CONFIG}")
  file(READ "${APP_CONFIG}" _app_json)
  _app_config_parse("${_app_json}")
  unset(_app_json)
  get_filename_component(APP_ICON "${APP_CONFIG}" DIRECTORY)
  set(APP_ICON "${APP_ICON}/icons/icon.png")
endmacro()

# One text value of the config, by its path of keys; a missing or non-text one stops the
# configure unless `optional` is given, which leaves `out` empty.
function(_app_config_text out json optional)
  string(JSON type ERROR_VARIABLE error TYPE "${json}" ${ARGN})
  string(REPLACE ";" "." key "${ARGN}")
  if(error OR (optional AND type STREQUAL "NULL"))
    if(optional)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    message(FATAL_ERROR "${APP_CONFIG}: `${key}` is missing: the Linux build needs it")
  endif()
  if(NOT type STREQUAL "STRING")
    message(FATAL_ERROR "${APP_CONFIG}: `${key}` must be a text, not ${type}")
  endif()
  string(JSON value GET "${json}" ${ARGN})
  if(value STREQUAL "" OR value MATCHES "[\n\r]")
    message(FATAL_ERROR "${APP_CONFIG}: `${key}` must be one line of text, not empty")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(_app_config_parse json)
  _app_config_text(name "${json}" FALSE product name)
  _app_config_text(id "${json}" FALSE product identifier)
  _app_config_text(version "${json}" FALSE product version)

  # The window "main": the one with that label, or one without a label, which is "main".
  string(JSON window_count ERROR_VARIABLE error LENGTH "${json}" windows)
  if(error)
    set(window_count 0)
  endif()
  set(url "")
  set(title "")
  set(index 0)
  while(index LESS window_count)
    string(JSON label ERROR_VARIABLE error GET "${json}" windows ${index} label)
    if(error OR label STREQUAL "main")
      _app_config_text(url "${json}" TRUE windows ${index} url)
      _app_config_text(title "${json}" TRUE windows ${index} title)
      break()
    endif()
    math(EXPR index "${index} + 1")
  endwhile()

  _app_config_text(summary "${json}" FALSE bundle linux summary)
  _app_config_text(description "${json}" FALSE bundle linux description)
  _app_config_text(category "${json}" FALSE bundle linux category)
  _app_config_text(publisher "${json}" FALSE bundle linux publisher)
  _app_config_text(release_date "${json}" FALSE bundle linux releaseDate)
  _app_config_text(executable "${json}" TRUE bundle linux executable)
  if(executable STREQUAL "")
    _app_config_text(executable "${json}" TRUE product mainBinaryName)
  endif()
  _app_config_text(package "${json}" TRUE bundle linux packageName)
  _app_config_text(section "${json}" TRUE bundle linux section)

  app_config_slug(slug "${name}")
  if(executable STREQUAL "")
    set(executable "${slug}")
  endif()
  if(package STREQUAL "")
    set(package "${slug}")
  endif()
  if(section STREQUAL "")
    set(section web)
  endif()

  # Debian's rules for a package name; an executable is one file name a shell runs as typed.
  if(NOT package MATCHES "^[a-z0-9][a-z0-9+.-]+$")
    message(FATAL_ERROR "${APP_CONFIG}: the package name `${package}` (bundle.linux.packageName, "
      "or made from product.name) must be two or more of a-z, 0-9, +, - and ., starting with a "
      "letter or digit")
  endif()
  if(NOT executable MATCHES "^[A-Za-z0-9][A-Za-z0-9._+-]*$")
    message(FATAL_ERROR "${APP_CONFIG}: the executable name `${executable}` "
      "(bundle.linux.executable, or made from product.name) must be letters, digits, ., _, + "
      "and -, starting with a letter or digit")
  endif()
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+")
    message(FATAL_ERROR "${APP_CONFIG}: product.version `${version}` is no version")
  endif()
  if(NOT publisher MATCHES "^([^<>]*[^<> ]) <([^<> ]+@[^<> ]+)>$")
    message(FATAL_ERROR
      "${APP_CONFIG}: bundle.linux.publisher `${publisher}` must read \"Name <email>\"")
  endif()
  set(publisher_name "${CMAKE_MATCH_1}")
  set(publisher_email "${CMAKE_MATCH_2}")
  if(NOT release_date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR
      "${APP_CONFIG}: bundle.linux.releaseDate `${release_date}` must read YYYY-MM-DD")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(day_text ${CMAKE_MATCH_3})
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(days_in_month 31 28 31 30 31 30 31 31 30 31 30 31)
  math(EXPR by4 "${year} % 4")
  math(EXPR by100 "${year} % 100")
  math(EXPR by400 "${year} % 400")
  if((by4 EQUAL 0 AND NOT by100 EQUAL 0) OR by400 EQUAL 0)
    list(REMOVE_AT days_in_month 1)
    list(INSERT days_in_month 1 29)
  endif()
  if(month LESS 1 OR month GREATER 12)
    message(FATAL_ERROR "${APP_CONFIG}: bundle.linux.releaseDate `${release_date}` is no date")
  endif()
  math(EXPR month_index "${month} - 1")
  list(GET days_in_month ${month_index} last_day)
  if(day LESS 1 OR day GREATER last_day)
    message(FATAL_ERROR "${APP_CONFIG}: bundle.linux.releaseDate `${release_date}` is no date")
  endif()
  app_config_weekday(weekday ${year} ${month} ${day})
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET month_names ${month_index} month_name)

  app_config_wrap(wrapped "${description}" 72)

  set(APP_NAME "${name}" PARENT_SCOPE)
  set(APP_ID "${id}" PARENT_SCOPE)
  set(APP_VERSION "${version}" PARENT_SCOPE)
  set(APP_URL "${url}" PARENT_SCOPE)
  set(APP_TITLE "${title}" PARENT_SCOPE)
  set(APP_SLUG "${slug}" PARENT_SCOPE)
  set(APP_EXECUTABLE "${executable}" PARENT_SCOPE)
  set(APP_PACKAGE "${package}" PARENT_SCOPE)
  set(APP_SUMMARY "${summary}" PARENT_SCOPE)
  set(APP_DESCRIPTION "${description}" PARENT_SCOPE)
  set(APP_DESCRIPTION_WRAPPED "${wrapped}" PARENT_SCOPE)
  set(APP_CATEGORY "${category}" PARENT_SCOPE)
  set(APP_PUBLISHER "${publisher}" PARENT_SCOPE)
  set(APP_PUBLISHER_NAME "${publisher_name}" PARENT_SCOPE)
  set(APP_PUBLISHER_EMAIL "${publisher_email}" PARENT_SCOPE)
  set(APP_RELEASE_DATE "${release_date}" PARENT_SCOPE)
  set(APP_RELEASE_YEAR "${year}" PARENT_SCOPE)
  set(APP_RELEASE_DATE_RFC2822 "${weekday}, ${day_text} ${month_name} ${year} 00:00:00 +0000"
      PARENT_SCOPE)
  set(APP_SECTION "${section}" PARENT_SCOPE)
  set(APP_DOC_DIR "share/doc/${package}" PARENT_SCOPE)
endfunction()
