# The app config's reading (tools/cmake/AppConfig.cmake): the names made from the product name,
# the dates and texts the packaging writes, and the configs it refuses.
#   cmake -DMODULE_DIR=<tools/cmake> -DWORK=<scratch folder> -P app_config_test.cmake
# Each refused config is read by a cmake of its own (-DREAD=<file>), since a refusal ends it.
cmake_minimum_required(VERSION 3.25)
list(APPEND CMAKE_MODULE_PATH "${MODULE_DIR}")
include(AppConfig)

if(DEFINED READ)
  app_config_read("${READ}")
  message("executable=${APP_EXECUTABLE} package=${APP_PACKAGE} url=${APP_URL}")
  return()
endif()

set(failures 0)
function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}: got \"${actual}\", expected \"${expected}\"")
  endif()
endfunction()

foreach(case IN ITEMS "Acme Notes|acme-notes" "Quenmoor|quenmoor" "  Hello, World!  |hello-world"
                      "R2-D2 Console 3000|r2-d2-console-3000" "C++ Studio|c-studio")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 expected)
  app_config_slug(slug "${name}")
  expect("slug of '${name}'" "${slug}" "${expected}")
endforeach()

foreach(case IN ITEMS "2027 1 3|Sun" "2026 12 17|Thu" "2024 2 29|Thu" "2000 3 1|Wed"
                      "1900 1 1|Mon" "2023 12 31|Sun")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 date)
  list(GET case 1 expected)
  string(REPLACE " " ";" date "${date}")
  app_config_weekday(weekday ${date})
  expect("weekday of ${date}" "${weekday}" "${expected}")
endforeach()

# Wrapped for a Debian description: no line over the width, no word lost or split, the
# semicolons (CMake's list separator) kept.
set(text "Pages built into the program reach a small set of native commands; hosted pages reach none of them, and an-unbreakable-word-longer-than-the-width-of-a-line-stands-on-its-own-line here.")
app_config_wrap(wrapped "${text}" 40)
string(REPLACE "\n" ";" lines "${wrapped}")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length GREATER 40 AND line MATCHES " ")
    message(SEND_ERROR "wrapped line over 40 columns: \"${line}\"")
  endif()
endforeach()
string(REPLACE "\n" " " rejoined "${wrapped}")
expect("the wrapped text rejoined" "${rejoined}" "${text}")

# A whole config: the defaults, then each fault the packaging would carry into a broken package.
set(good [=[{
  "product": {"name": "Acme Notes", "version": "2.3.0", "identifier": "com.acme.notes"},
  "windows": [{"label": "other", "url": "https://other.example/"},
              {"url": "https://notes.acme.example/", "title": "Acme Notes"}],
  "bundle": {"linux": {"summary": "Notes", "description": "Takes notes.", "category": "Office",
                       "publisher": "Acme Ltd <dev@acme.example>", "releaseDate": "2024-02-29"}}
}]=])
file(MAKE_DIRECTORY "${WORK}")
set(config "${WORK}/config.json")
file(WRITE "${config}" "${good}")
app_config_read("${config}")
foreach(pair IN ITEMS "NAME|Acme Notes" "ID|com.acme.notes" "VERSION|2.3.0"
                      "URL|https://notes.acme.example/" "TITLE|Acme Notes"
                      "EXECUTABLE|acme-notes" "PACKAGE|acme-notes" "SECTION|web"
                      "PUBLISHER_NAME|Acme Ltd" "PUBLISHER_EMAIL|dev@acme.example"
                      "RELEASE_DATE_RFC2822|Thu, 29 Feb 2024 00:00:00 +0000"
                      "RELEASE_YEAR|2024" "DOC_DIR|share/doc/acme-notes")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 expected)
  expect("APP_${name}" "${APP_${name}}" "${expected}")
endforeach()

# Each case: a change to the good config (the member path and its new JSON value, or "-" to
# remove it), and the text the refusal must give; an empty text is a config that is read.
set(cases
  "bundle linux executable|\"acme\"|"
  "product mainBinaryName|\"acme-bin\"|"
  "bundle linux packageName|\"acme-notes-app\"|"
  "bundle linux summary|-|`bundle.linux.summary` is missing"
  "bundle linux category|[\"Office\"]|`bundle.linux.category` must be a text, not ARRAY"
  "bundle linux summary|\"\"|`bundle.linux.summary` must be one line of text"
  "bundle linux publisher|\"Acme Ltd\"|must read \"Name <email>\""
  "bundle linux releaseDate|\"2023-02-29\"|`2023-02-29` is no date"
  "bundle linux releaseDate|\"2024-13-01\"|`2024-13-01` is no date"
  "bundle linux releaseDate|\"3 Jan 2027\"|must read YYYY-MM-DD"
  "product name|\"Ωμέγα\"|the package name `` "
  "bundle linux packageName|\"Acme\"|the package name `Acme`"
  "bundle linux executable|\"../acme\"|the executable name `../acme`"
  "windows 1 url|-|"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 path)
  list(GET case 1 value)
  list(LENGTH case parts)
  set(expected "")
  if(parts GREATER 2)
    list(GET case 2 expected)
  endif()
  string(REPLACE " " ";" path "${path}")
  if(value STREQUAL "-")
    string(JSON json REMOVE "${good}" ${path})
  else()
    string(JSON json SET "${good}" ${path} "${value}")
  endif()
  file(WRITE "${config}" "${json}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE_DIR=${MODULE_DIR} -DREAD=${config}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE ";" " " path "${path}")
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${path} = ${value}: refused:\n${out}")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${path} = ${value}: read, expected a refusal with \"${expected}\"")
  else()
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    string(FIND "${flat}" "${expected}" found)
    if(found EQUAL -1)
      message(SEND_ERROR "${path} = ${value}: refused without \"${expected}\":\n${out}")
    endif()
  endif()
endforeach()
