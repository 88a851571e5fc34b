# Turns the page scripts into one C++ source: embedded_script("core") returns core.js.
# Run as: cmake -DOUTPUT=<file.cpp> -DSCRIPTS=<a.js,b.js,...> -P embed.cmake
string(REPLACE "," ";" scripts "${SCRIPTS}")
set(content "// Generated from casement/scripts by embed.cmake.\n#include <string_view>\n\n")
string(APPEND content "namespace casement {\n\nstd::string_view embedded_script(std::string_view name) {\n")
foreach(script IN LISTS scripts)
  get_filename_component(stem "${script}" NAME_WE)
  file(READ "${script}" source)
  string(APPEND content "  if (name == \"${stem}\") return R\"casement_js(${source})casement_js\";\n")
endforeach()
string(APPEND content "  return {};\n}\n\n}  // namespace casement\n")
file(WRITE "${OUTPUT}" "${content}")
