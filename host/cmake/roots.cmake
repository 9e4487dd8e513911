# The Mozilla root set, embedded into the host at build time from Debian's ca-certificates
# package (its mozilla/ directory). The system store is never read at run time.
#
# Included as a fragment it declares the generated source; run with -P it writes it.
if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB roots "${ROOTS_DIR}/*.crt")
  list(SORT roots)
  list(LENGTH roots count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no root certificates in ${ROOTS_DIR}")
  endif()
  set(body "// Generated from ${ROOTS_DIR} by host/cmake/roots.cmake; do not edit.\n")
  string(APPEND body "#include \"net/tls/embedded_roots.hpp\"\n\nnamespace vexo {\n\n")
  string(APPEND body "const char* const kEmbeddedRootPems[] = {\n")
  foreach(root ${roots})
    file(READ "${root}" pem)
    get_filename_component(name "${root}" NAME)
    string(APPEND body "    // ${name}\n    R\"vexo_pem(${pem})vexo_pem\",\n")
  endforeach()
  string(APPEND body "};\n\nconst std::size_t kEmbeddedRootCount = ${count};\n\n}  // namespace vexo\n")
  file(WRITE "${OUT}.tmp" "${body}")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
  return()
endif()

set(VEXO_ROOTS_DIR /usr/share/ca-certificates/mozilla)
file(GLOB VEXO_ROOT_FILES CONFIGURE_DEPENDS ${VEXO_ROOTS_DIR}/*.crt)
if(NOT VEXO_ROOT_FILES)
  message(FATAL_ERROR "the Mozilla root set is missing: install Debian's ca-certificates")
endif()
set(VEXO_ROOTS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/net/tls/embedded_roots.cpp)
add_custom_command(
  OUTPUT ${VEXO_ROOTS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DROOTS_DIR=${VEXO_ROOTS_DIR} -DOUT=${VEXO_ROOTS_SOURCE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${VEXO_ROOT_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the Mozilla root certificates"
  VERBATIM)
target_sources(vexo_core PRIVATE ${VEXO_ROOTS_SOURCE})
