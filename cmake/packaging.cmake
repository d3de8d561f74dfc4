# Install rules and packages: a .deb for Linux, a ZIP for Windows.
# Everything ours is in the Runtime component, and only that component is
# packaged, so test helpers stay out even if they gain install rules.
include(GNUInstallDirs)

# The .invalid top-level domain is reserved (RFC 2606): the address can never
# reach a real person, and lintian accepts its form.
set(TOLVARIN_CONTACT "Tolvarin developers <tolvarin@example.invalid>")

if(WIN32)
  install(TARGETS tolvarin RUNTIME DESTINATION . COMPONENT Runtime)
  # Generated rather than committed so that git's line-end conversion
  # cannot turn the example's CR LF into the bare LF the program rejects.
  foreach(name Tolvarin.ini README.txt)
    configure_file(packaging/windows/${name}.in
                   ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}
                   @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name}
            DESTINATION . COMPONENT Runtime)
  endforeach()
  configure_file(LICENSE ${CMAKE_CURRENT_BINARY_DIR}/packaging/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/LICENSE.txt
          DESTINATION . COMPONENT Runtime)
else()
  install(TARGETS tolvarin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT Runtime)

  # The manual page and the changelog carry the project's version; Debian
  # wants both compressed, without a name or time stamp in the gzip header.
  find_program(TOLVARIN_GZIP gzip REQUIRED)
  set(debian_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging/debian)
  configure_file(man/tolvarin.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/tolvarin.1 @ONLY)
  configure_file(packaging/debian/changelog.in ${debian_dir}/changelog @ONLY)

  # DEP-5 copyright: the licence text comes from LICENSE, from its
  # permission notice on, with each line indented and blank lines as " .".
  file(READ LICENSE licence)
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${debian_dir}/copyright.tmp
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tolvarin
Upstream-Contact: ${TOLVARIN_CONTACT}

Files: *
Copyright: 2026 the Tolvarin developers
License: Expat

License: Expat
 ${licence}
")
  configure_file(${debian_dir}/copyright.tmp ${debian_dir}/copyright COPYONLY)

  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/man/tolvarin.1.gz ${debian_dir}/changelog.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${TOLVARIN_GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/man/tolvarin.1
            > ${CMAKE_CURRENT_BINARY_DIR}/man/tolvarin.1.gz
    COMMAND ${TOLVARIN_GZIP} -9n -c ${debian_dir}/changelog > ${debian_dir}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/tolvarin.1 ${debian_dir}/changelog
    VERBATIM)
  add_custom_target(tolvarin_package_docs ALL DEPENDS ${gzipped})

  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/tolvarin.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  install(FILES ${debian_dir}/changelog.gz ${debian_dir}/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
endif()

set(CPACK_PACKAGE_NAME tolvarin)
# CPack's default would keep only three parts of the version.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Tolvarin developers")
set(CPACK_PACKAGE_CONTACT "${TOLVARIN_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "delayed launcher: counts down, then starts a program")
# Set here so that no generic template text ends up in a package.
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvarin reads a four-line settings file, Tolvarin.ini, from the current
directory: a delay in seconds, a program, its parameters and a directory to
start it in. It counts the delay down one line per second on the console and
then starts the program directly, or hands a document or web address to
xdg-open. Its typical use is shutting a machine down after a delay.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_STRIP_FILES ON)
# tolvarin-VERSION-SYSTEM.zip.sha256 (or .deb.sha256) beside each package.
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Keeps build trees and the repository out of "cpack --config CPackSourceConfig.cmake".
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build/" "__pycache__")

# Reproducible packages: cpack reads cpack_config.cmake first, which takes
# every time stamp from SOURCE_DATE_EPOCH, else from the last commit's date,
# and has the ZIP written again in a fixed form. Without either, the time of
# this configure run: string(TIMESTAMP) gives SOURCE_DATE_EPOCH when it is
# set here, and the time now otherwise.
string(TIMESTAMP CPACK_TOLVARIN_FALLBACK_EPOCH "%s" UTC)
set(CPACK_TOLVARIN_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_config.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Writes the ZIP again, in a fixed form (cmake/rewrite_zip.py).
  set(CPACK_TOLVARIN_PYTHON ${Python3_EXECUTABLE})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
endif()

include(CPack)
