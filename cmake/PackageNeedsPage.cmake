# Run by cpack before it makes a package: a package always carries the page, so none is
# made without it.
if(NOT EXISTS "${CPACK_QUORLEN_PAGE}")
  message(FATAL_ERROR "No package without the page: ${CPACK_QUORLEN_PAGE} is missing; "
                      "build it first with cmake --workflow --preset wasm")
endif()
