# The web-process extension that hands large bytes between the page and the host as shared
# memory (host/extension). It is built beside the host, in web-extension/, where the host
# looks first; an installed host finds it under its library folder.
include(GNUInstallDirs)
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(vexo-bridge MODULE ${CMAKE_CURRENT_SOURCE_DIR}/extension/bridge_extension.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/extension/paced_collection.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/collection_pacer.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/src/shared_memory/sealed_file.cpp)
target_include_directories(vexo-bridge PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(vexo-bridge PRIVATE -Wall -Wextra -Wno-unused-parameter)
target_link_libraries(vexo-bridge PRIVATE PkgConfig::WEBKIT_EXTENSION)
set_target_properties(vexo-bridge PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-extension
  CXX_VISIBILITY_PRESET hidden)
set(VEXO_EXTENSION_INSTALL_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/vexo-chat/web-extension)
target_compile_definitions(vexo_core PRIVATE VEXO_EXTENSION_INSTALL_DIR="${VEXO_EXTENSION_INSTALL_DIR}")
add_dependencies(vexo-chat vexo-bridge)
install(TARGETS vexo-bridge LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vexo-chat/web-extension)
