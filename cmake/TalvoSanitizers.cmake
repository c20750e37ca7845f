# Sanitizer instrumentation for every target of the tree.
#
# TALVO_SANITIZE is empty (no instrumentation), "address,undefined" or
# "thread". The flags are added to the compile and link lines of everything
# defined after this file is included: the shared object, the command-line
# tool, the tests and any fuzz or benchmark targets, so that instrumented and
# uninstrumented code never mix inside one process.

set(TALVO_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, \"address,undefined\" or \"thread\"")
set_property(CACHE TALVO_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

set(TALVO_SANITIZE_FLAGS "")
if(TALVO_SANITIZE STREQUAL "")
  # plain build
elseif(TALVO_SANITIZE STREQUAL "address,undefined")
  # Any UBSan finding ends the process with an error, so a test cannot pass
  # over one.
  set(TALVO_SANITIZE_FLAGS
      -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
elseif(TALVO_SANITIZE STREQUAL "thread")
  set(TALVO_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
else()
  message(FATAL_ERROR
    "TALVO_SANITIZE='${TALVO_SANITIZE}': use an empty value, "
    "\"address,undefined\" or \"thread\"")
endif()

if(TALVO_SANITIZE_FLAGS)
  message(STATUS "talvo: sanitizers enabled: ${TALVO_SANITIZE}")
  add_compile_options(${TALVO_SANITIZE_FLAGS})
  add_link_options(${TALVO_SANITIZE_FLAGS})
endif()
