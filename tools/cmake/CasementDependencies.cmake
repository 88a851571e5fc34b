# What Casement and the programs on it link besides Casement itself, found for the build here,
# for a project that adds the `casement` folder, and by the installed package's config file.
# The imported targets keep the names the build gives them (PkgConfig::GTK and so on), as the
# installed Casement targets name them in their link interface.
include_guard(DIRECTORY)

# Boost's headers: its JSON and URL code is compiled into Casement (casement/CMakeLists.txt).
find_package(Boost 1.81 REQUIRED CONFIG)
find_package(PkgConfig REQUIRED)
# The backend: GTK 3 with WebKitGTK 4.1, or GTK 4 with WebKitGTK 6.0. Only one is ever built
# and linked; PkgConfig::GTK is its toolkit and web engine, for every target that links it. The
# installed package's config file sets the variable to the backend it was built with. The
# default below is the one place that names the default backend; README.md says why it is GTK 3.
if(NOT DEFINED CASEMENT_BACKEND)
  set(CASEMENT_BACKEND gtk3 CACHE STRING
      "The toolkit backend: gtk3 (GTK 3, WebKitGTK 4.1) or gtk4 (GTK 4, WebKitGTK 6.0)")
  set_property(CACHE CASEMENT_BACKEND PROPERTY STRINGS gtk3 gtk4)
endif()
if(CASEMENT_BACKEND STREQUAL "gtk3")
  set(CASEMENT_GTK_MODULES gtk+-3.0 webkit2gtk-4.1)
elseif(CASEMENT_BACKEND STREQUAL "gtk4")
  set(CASEMENT_GTK_MODULES gtk4 webkitgtk-6.0)
else()
  message(FATAL_ERROR "CASEMENT_BACKEND is \"${CASEMENT_BACKEND}\": it must be gtk3 or gtk4")
endif()
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET ${CASEMENT_GTK_MODULES})
list(JOIN CASEMENT_GTK_MODULES " " CASEMENT_GTK_PC_REQUIRES)
# Xlib itself, which GDK's X11 backend already loads: the shell replaces its I/O error handler.
pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11)
# The flags of GTK, and of every library that brings in GModule, export every symbol of a
# program, for GtkBuilder to find signal handlers by name. Nothing here looks anything up that
# way, an exported symbol is one a module GTK loads could bind to in place of its own, and the
# loader checks the program's exports first in every symbol lookup at start-up.
function(casement_drop_export_dynamic target)
  get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
  if(options)
    list(REMOVE_ITEM options "-Wl,--export-dynamic")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${options}")
  endif()
endfunction()
casement_drop_export_dynamic(PkgConfig::GTK)
# Names `soname`, one of the libraries WebKit itself loads, first among the libraries of every
# program that links `target`, so that the loader searches it first for every symbol. It pays
# where a library binds many symbols to itself through the global search, which walks every
# library loaded before the one that holds the symbol. Nothing changes where this WebKit does
# not load the library: no program gets a library it would not have had.
function(casement_load_first target soname)
  list(FILTER GTK_LINK_LIBRARIES INCLUDE REGEX "/libwebkit(2gtk|gtk)-[^/]*$")
  if(NOT GTK_LINK_LIBRARIES OR NOT CMAKE_OBJDUMP)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${GTK_LINK_LIBRARIES}
                  OUTPUT_VARIABLE headers ERROR_QUIET RESULT_VARIABLE failed)
  string(REPLACE "." "\\." pattern "${soname}")
  if(failed OR NOT headers MATCHES "NEEDED +${pattern}\n")
    return()
  endif()
  get_filename_component(webkit_dir ${GTK_LINK_LIBRARIES} DIRECTORY)
  find_library(library_${soname} NAMES ${soname} HINTS ${webkit_dir} NO_DEFAULT_PATH)
  if(library_${soname})
    # Kept even where the linker drops libraries the program calls nothing from. The path is
    # this machine's: the installed package's config file looks the library up again.
    target_link_options(${target} INTERFACE
      "$<BUILD_INTERFACE:SHELL:-Wl,--push-state,--no-as-needed ${library_${soname}} -Wl,--pop-state>")
  endif()
endfunction()
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# GIO starts the desktop's handlers for the link opener.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_package(Threads REQUIRED)
