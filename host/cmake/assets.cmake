# The page's build output (app/dist, from `npm run build`) compiled into the host as a table
# of brotli streams, with the hashes and sources of the scripts the shell injects and the
# default window icon. Node's zlib compresses; nothing is downloaded.
find_program(VEXO_NODE node REQUIRED)
get_filename_component(VEXO_REPO_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/.. ABSOLUTE)
set(VEXO_PAGE_DIST ${VEXO_REPO_ROOT}/app/dist)
file(GLOB_RECURSE VEXO_PAGE_FILES CONFIGURE_DEPENDS ${VEXO_PAGE_DIST}/*)

set(VEXO_SHELL_SCRIPT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/scripts)
set(VEXO_INJECTED_SCRIPTS bridge drag notification)
set(VEXO_SCRIPT_ARGS)
set(VEXO_SCRIPT_FILES)
foreach(script ${VEXO_INJECTED_SCRIPTS})
  list(APPEND VEXO_SCRIPT_ARGS --script ${script}=${VEXO_SHELL_SCRIPT_DIR}/${script}.js)
  list(APPEND VEXO_SCRIPT_FILES ${VEXO_SHELL_SCRIPT_DIR}/${script}.js)
endforeach()

set(VEXO_ICON_RGBA ${CMAKE_CURRENT_SOURCE_DIR}/config/icons/32x32.rgba)
set(VEXO_ASSET_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/shell/asset_table_data.cpp)
set(VEXO_EMBED_TOOL ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed-assets.mjs)
add_custom_command(
  OUTPUT ${VEXO_ASSET_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/shell
  COMMAND ${VEXO_NODE} ${VEXO_EMBED_TOOL} --dist ${VEXO_PAGE_DIST} ${VEXO_SCRIPT_ARGS}
          --icon ${VEXO_ICON_RGBA} --out ${VEXO_ASSET_TABLE}
  DEPENDS ${VEXO_PAGE_FILES} ${VEXO_SCRIPT_FILES} ${VEXO_ICON_RGBA} ${VEXO_EMBED_TOOL}
  COMMENT "Embedding the page's build output"
  VERBATIM)
target_sources(vexo_core PRIVATE ${VEXO_ASSET_TABLE})

# Where the tests find the files the table was built from.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/shell/page_source_dirs.hpp
     CONTENT "#pragma once\n#define VEXO_PAGE_DIST_DIR \"${VEXO_PAGE_DIST}\"\n#define VEXO_SHELL_SCRIPT_DIR \"${VEXO_SHELL_SCRIPT_DIR}\"\n")
