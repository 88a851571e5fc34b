# Build-time generation of an application's compiled-in context.
#
# casement_generate_manifest(OUTPUT <file.cpp> CONFIG <app.json> CAPABILITIES <dir>
#                            PERMISSIONS <dir>... ICON <32x32.rgba>
#                            [WINDOW_URL <address>] [ASSETS <dir>] NAMESPACE <ns> FUNCTION <name>)
#   Writes <file.cpp> defining `casement::AppManifest <ns>::<name>(const casement::AssetStore&)`.
#   WINDOW_URL, when not empty, replaces the address of the window "main"; it is checked only
#   when the program builds its manifest. ASSETS, the folder given to casement_pack_assets,
#   lets the generator check that a window's loadFailedPage is one of its files.
#
# casement_pack_assets(OUTPUT <file.cpp> DIRECTORY <dir> NAMESPACE <ns> FUNCTION <name>)
#   Writes <file.cpp> defining `const casement::AssetStore& <ns>::<name>()` with every file
#   below <dir> except dot-files; a missing folder gives an empty store.
#
# The *.json files of the folders (and every file below DIRECTORY) are globbed with
# CONFIGURE_DEPENDS, so adding or removing one re-runs the generator.
#
# The generators are the executables Casement::manifest_gen and Casement::asset_pack, built
# with Casement or imported by find_package(Casement). Casement_PERMISSION_DIRS names the
# permission manifests of Casement's own modules and of its link opener, for PERMISSIONS.

include_guard(GLOBAL)

# Writes the list of a command's globbed inputs to <output>.inputs, touching it only when the
# list changes: a removed file leaves nothing newer than the output, so the list itself must be.
function(_casement_input_list output inputs out_var)
  set(list_file "${output}.inputs")
  string(REPLACE ";" "\n" content "${inputs}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}\n")
  set(${out_var} "${list_file}" PARENT_SCOPE)
endfunction()

function(casement_generate_manifest)
  cmake_parse_arguments(PARSE_ARGV 0 ARG ""
    "OUTPUT;CONFIG;CAPABILITIES;ICON;WINDOW_URL;ASSETS;NAMESPACE;FUNCTION" "PERMISSIONS")
  foreach(required OUTPUT CONFIG CAPABILITIES PERMISSIONS ICON NAMESPACE FUNCTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "casement_generate_manifest: ${required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "casement_generate_manifest: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()

  file(GLOB inputs CONFIGURE_DEPENDS "${ARG_CAPABILITIES}/*.json")
  set(args --config "${ARG_CONFIG}" --capabilities "${ARG_CAPABILITIES}" --icon "${ARG_ICON}"
           --namespace "${ARG_NAMESPACE}" --function "${ARG_FUNCTION}" --output "${ARG_OUTPUT}")
  foreach(dir IN LISTS ARG_PERMISSIONS)
    file(GLOB permission_files CONFIGURE_DEPENDS "${dir}/*.json")
    list(APPEND inputs ${permission_files})
    list(APPEND args --permissions "${dir}")
  endforeach()
  if(NOT "${ARG_WINDOW_URL}" STREQUAL "")
    list(APPEND args --window-url "${ARG_WINDOW_URL}")
  endif()
  if(ARG_ASSETS)
    list(APPEND args --assets "${ARG_ASSETS}")
    # A page added or removed there changes the outcome of the check.
    file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_ASSETS}/*")
    list(APPEND inputs ${asset_files})
  endif()
  _casement_input_list("${ARG_OUTPUT}" "${inputs}" input_list)

  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND Casement::manifest_gen ${args}
    DEPENDS Casement::manifest_gen "${ARG_CONFIG}" "${ARG_ICON}" ${inputs} "${input_list}"
    COMMENT "Generating the application manifest ${ARG_NAMESPACE}::${ARG_FUNCTION}"
    VERBATIM)
endfunction()

function(casement_pack_assets)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "OUTPUT;DIRECTORY;NAMESPACE;FUNCTION" "")
  foreach(required OUTPUT DIRECTORY NAMESPACE FUNCTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "casement_pack_assets: ${required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "casement_pack_assets: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()

  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIRECTORY}/*")
  _casement_input_list("${ARG_OUTPUT}" "${inputs}" input_list)

  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND Casement::asset_pack --directory "${ARG_DIRECTORY}" --namespace "${ARG_NAMESPACE}"
            --function "${ARG_FUNCTION}" --output "${ARG_OUTPUT}"
    DEPENDS Casement::asset_pack ${inputs} "${input_list}"
    COMMENT "Packing the page files of ${ARG_DIRECTORY}"
    VERBATIM)
endfunction()

# casement_embed_scripts(OUTPUT <file.cpp> NAMESPACE <ns> FUNCTION <name> SCRIPTS <file.js>...)
#   Writes <file.cpp> defining `std::string_view <ns>::<name>(std::string_view stem)`, which
#   returns the text of the script named `stem` ("core" for core.js), or an empty view.
function(casement_embed_scripts)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "OUTPUT;NAMESPACE;FUNCTION" "SCRIPTS")
  # Found beside this file: the guard above keeps a variable set here from reaching the
  # directories that include it later.
  set(_casement_embed_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_scripts.cmake")
  string(REPLACE ";" "," scripts_arg "${ARG_SCRIPTS}")
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ARG_OUTPUT} -DSCRIPTS=${scripts_arg}
            -DNAMESPACE=${ARG_NAMESPACE} -DFUNCTION=${ARG_FUNCTION} -P ${_casement_embed_script}
    DEPENDS ${ARG_SCRIPTS} ${_casement_embed_script}
    COMMENT "Embedding the page scripts of ${ARG_NAMESPACE}::${ARG_FUNCTION}"
    VERBATIM)
endfunction()
