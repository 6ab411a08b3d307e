# Run by cpack before it makes a package: a package always carries the page and the circuit
# simulator beside it, so none is made without them.
foreach(file IN LISTS CPACK_QUORLEN_PAGE)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "No package without the page: ${file} is missing; "
                        "build it first with cmake --workflow --preset wasm")
  endif()
endforeach()
