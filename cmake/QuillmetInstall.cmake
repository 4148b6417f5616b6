# Installation and the Debian package: the programs, their man pages
# (compressed at build time, as Debian installs them), the docs and examples,
# and with the desktop build a desktop entry and an icon.
#   cmake --install build --prefix /usr/local      (or DESTDIR=... for staging)
#   scripts/package.sh                             (a .deb through CPack)
include(GNUInstallDirs)
# Named after the package, as Debian has it (GNUInstallDirs would take the project's name).
set(QUILLMET_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmet)

install(TARGETS quillmet quillmet_script quillmet_session quillmet_dump
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

find_program(GZIP_PROGRAM gzip REQUIRED)
set(QUILLMET_MAN_PAGES quillmet quillmet-session quillmet-script quillmet-dump)
set(man_outputs "")
foreach(page ${QUILLMET_MAN_PAGES})
  set(src ${CMAKE_SOURCE_DIR}/man/${page}.1)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${src} > ${out}
    DEPENDS ${src} VERBATIM COMMENT "man page ${page}.1")
  list(APPEND man_outputs ${out})
endforeach()
# The package's changelog, compressed as Debian keeps it.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM COMMENT "changelog")
add_custom_target(man ALL DEPENDS ${man_outputs} ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmet)
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES packaging/copyright DESTINATION ${QUILLMET_DOC_DIR})
# Every page the README and the man pages send the reader to.
install(FILES README.md ${CMAKE_SOURCE_DIR}/docs/database.md ${CMAKE_SOURCE_DIR}/docs/platform.md
              ${CMAKE_SOURCE_DIR}/docs/sessions.md ${CMAKE_SOURCE_DIR}/docs/ssh.md
              ${CMAKE_SOURCE_DIR}/docs/workbooks.md ${CMAKE_SOURCE_DIR}/docs/desktop.md
        DESTINATION ${QUILLMET_DOC_DIR})
install(FILES examples/README.md examples/orders.xlsx examples/orders.xlf examples/orders.sql
              examples/customers.xlsx examples/customers.xlf examples/customers.sql
              examples/monthly.xln examples/monthly.sql
        DESTINATION ${QUILLMET_DOC_DIR}/examples)
install(DIRECTORY examples/monthly/ DESTINATION ${QUILLMET_DOC_DIR}/examples/monthly
        FILES_MATCHING PATTERN "*.xlsx")
if(QUILLMET_GUI)
  install(FILES packaging/quillmet.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/quillmet.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The help pages where the program looks for them: <bin>/../share/quillmet/help.
  install(DIRECTORY src/ui/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmet/help)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmet maintainers <quillmet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "load Excel workbooks into Oracle tables")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmet loads Excel workbooks (.xlsx, .xlsm, .xls) into Oracle tables:\nit maps columns to fields, detects date layouts, appends, replaces,\nupdates or upserts rows, keeps rejected rows in a bad file, and replays\nsaved sessions from the command line or cron.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages (zlib, PCRE2, OpenSSL, curl, libssh2, libpq, Qt) come from
# dpkg-shlibdeps; the Oracle client is loaded at run time and is not a package of Debian.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/quillmet")
set(CPACK_STRIP_FILES ON)
include(CPack)
