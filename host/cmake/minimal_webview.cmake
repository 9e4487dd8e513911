# The start-up benchmark's minimal WebKitGTK program: GTK, WebKit and the two shell files that
# fix the engine settings and report the start-up timing, nothing of the host besides.
add_executable(minimal_webview ${CMAKE_CURRENT_SOURCE_DIR}/bench/minimal_webview.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/engine_setup.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/startup_report.cpp)
target_include_directories(minimal_webview PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(minimal_webview PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
set_target_properties(minimal_webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
