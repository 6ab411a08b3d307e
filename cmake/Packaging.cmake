# Installation and packages. On Linux: the binaries under bin/, the manual pages, the README
# and the copyright under share/doc/quorlen; `cpack` makes a Debian package, and
# `cpack --config CPackSourceConfig.cmake` a source tarball. On Windows: a ZIP that holds
# quorlen.exe and quorlen-check.exe, the README and the manual pages as plain text. Both
# carry quorlen.html, the page in one file that works opened from the disk, from the
# WebAssembly build (built before the package: cmake --workflow --preset wasm), with the
# circuit simulator it loads beside it (quorlen-engine.js and its licence). cpack makes no
# package without them; a plain installation warns and goes on.
set(QUORLEN_MANUAL_PAGES man/quorlen.1 man/quorlen-check.1)
set(QUORLEN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/build/wasm/quorlen.html CACHE FILEPATH
    "The one-file page from the WebAssembly build, shipped in the packages")
# Beside the page, the circuit simulator it loads when a netlist comes, and its licence:
# taken from the folder of the page.
get_filename_component(QUORLEN_PAGE_FOLDER ${QUORLEN_PAGE} DIRECTORY)
set(QUORLEN_PAGE_ENGINE ${QUORLEN_PAGE_FOLDER}/quorlen-engine.js
    ${QUORLEN_PAGE_FOLDER}/quorlen-engine-LICENSE.txt)
set(CPACK_PACKAGE_NAME quorlen)
set(CPACK_PACKAGE_VENDOR "the quorlen authors")
# Whoever publishes the package sets the name and address that reach them
# (-DQUORLEN_MAINTAINER="Name <address>"); the default is a well-formed address that reaches
# no one, under the reserved top-level domain "invalid".
set(QUORLEN_MAINTAINER "quorlen maintainers <maintainer@quorlen.invalid>" CACHE STRING
    "Maintainer of the Debian package and of its changelog entry: name <address>")
set(CPACK_PACKAGE_CONTACT "${QUORLEN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts a simulator's text export of a stereo waveform into a float WAV file")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quorlen reads every numeric record (time, left, right) of a text export from a
circuit simulator, derives the sample rate from the record count and the first
and last time stamps, prints one report line and writes a stereo WAV file of
32-bit floats, bit for bit as read. quorlen-check tells what went wrong with an
export and resamples one with uneven steps.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "\\\\.wav$" "/examples/clipper\\\\.txt$")

# The version comes from project() alone: the manual pages' title lines and the changelog
# take it from there. The pages in man/ leave the number out, so that they never show a
# stale one; the copies that are installed carry it.
foreach(page IN LISTS QUORLEN_MANUAL_PAGES)
  get_filename_component(name ${page} NAME)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${page} text)
  string(REPLACE "\"quorlen\" \"User Commands\"" "\"quorlen ${PROJECT_VERSION}\" \"User Commands\""
         versioned "${text}")
  if(versioned STREQUAL text)
    message(FATAL_ERROR "${page}: its .TH line must end in \"quorlen\" \"User Commands\"")
  endif()
  set(versioned_page ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
  # Written through configure_file, which leaves an unchanged page untouched.
  file(WRITE ${versioned_page}.new "${versioned}")
  configure_file(${versioned_page}.new ${versioned_page} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  list(APPEND QUORLEN_VERSIONED_PAGES ${versioned_page})
endforeach()

# An installation without the page says so loudly and goes on (the programs work without
# it); cpack makes no package without it.
install(CODE "
  if(NOT EXISTS \"${QUORLEN_PAGE}\")
    message(WARNING \"The page ${QUORLEN_PAGE} is missing, so it is not installed: \"
                    \"build it with cmake --workflow --preset wasm\")
  endif()")
set(CPACK_QUORLEN_PAGE ${QUORLEN_PAGE} ${QUORLEN_PAGE_ENGINE})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/PackageNeedsPage.cmake)

if(WIN32)
  install(TARGETS quorlen quorlen-check RUNTIME DESTINATION .)
  find_program(QUORLEN_GROFF groff)
  if(QUORLEN_GROFF)
    # The manual pages as plain text with CR LF line ends, for any Windows editor.
    foreach(page IN LISTS QUORLEN_VERSIONED_PAGES)
      get_filename_component(name ${page} NAME_WE)
      set(text ${CMAKE_CURRENT_BINARY_DIR}/${name}-manual.txt)
      add_custom_command(
        OUTPUT ${text}
        COMMAND ${QUORLEN_GROFF} -man -Tascii -P-cbou ${page}
                | sed "s/$/\\r/" > ${text}
        DEPENDS ${page} VERBATIM)
      list(APPEND QUORLEN_MANUAL_TEXTS ${text})
    endforeach()
    add_custom_target(quorlen_manual_text ALL DEPENDS ${QUORLEN_MANUAL_TEXTS})
    install(FILES ${QUORLEN_MANUAL_TEXTS} DESTINATION .)
  endif()
  install(FILES README.md LICENSE DESTINATION .)
  install(FILES ${QUORLEN_PAGE} ${QUORLEN_PAGE_ENGINE} DESTINATION . OPTIONAL)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  include(GNUInstallDirs)
  install(TARGETS quorlen quorlen-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Manual pages go in compressed, as Debian's tools expect.
  foreach(page IN LISTS QUORLEN_VERSIONED_PAGES)
    set(compressed ${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND gzip -9nc ${page} > ${compressed}
      DEPENDS ${page} VERBATIM)
    list(APPEND QUORLEN_COMPRESSED_PAGES ${compressed})
  endforeach()
  add_custom_target(quorlen_manual_pages ALL DEPENDS ${QUORLEN_COMPRESSED_PAGES})
  install(FILES ${QUORLEN_COMPRESSED_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${QUORLEN_PAGE} ${QUORLEN_PAGE_ENGINE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorlen OPTIONAL)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  configure_file(cmake/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
  add_custom_target(quorlen_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
endif()
include(CPack)
