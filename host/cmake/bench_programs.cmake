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

# The engine idle-memory benchmark: the live path's kind of work in the engine alone, with the
# benchmark's own web-process extension for a forced full collection and the script heap's
# figures (never installed; the soak benchmark also loads it, into a copy of the host). Its
# source does not end in _bench.cpp, so the bench folder's loop in CMakeLists.txt leaves it
# to this file.
set(VEXO_ENGINE_IDLE_EXTENSION_DIR ${CMAKE_BINARY_DIR}/bench/engine-idle-memory-extension)
add_library(engine_idle_memory_extension MODULE
            ${CMAKE_CURRENT_SOURCE_DIR}/bench/engine_idle_memory_extension.cpp)
target_include_directories(engine_idle_memory_extension PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(engine_idle_memory_extension PRIVATE -Wall -Wextra -Wno-unused-parameter)
target_link_libraries(engine_idle_memory_extension PRIVATE PkgConfig::WEBKIT_EXTENSION)
set_target_properties(engine_idle_memory_extension PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${VEXO_ENGINE_IDLE_EXTENSION_DIR}
  CXX_VISIBILITY_PRESET hidden)
add_executable(engine_idle_memory_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/engine_idle_memory.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/engine_setup.cpp)
target_include_directories(engine_idle_memory_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(engine_idle_memory_bench PRIVATE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(engine_idle_memory_bench PRIVATE
  VEXO_ENGINE_IDLE_EXTENSION_DIR="${VEXO_ENGINE_IDLE_EXTENSION_DIR}")
target_link_libraries(engine_idle_memory_bench PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
set_target_properties(engine_idle_memory_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(engine_idle_memory_bench engine_idle_memory_extension)
