# The benchmarks' own WebKitGTK programs: the start-up benchmark's minimal program, the
# rendering probe and the static page the screen benchmarks hold the page against. GTK, WebKit
# and the two shell files that fix the engine settings and report the start-up timing, nothing
# of the host besides.
foreach(program minimal_webview render_probe static_page)
  add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/bench/${program}.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/engine_setup.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/startup_report.cpp)
  target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${program} PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endforeach()
