# Installation of the manual page and the Debian package (CPack).
#
#   cmake --install build --prefix /usr/local   bin/kelvor, share/man/man1/kelvor.1.gz
#   make package                                build/kelvor_<version>_<arch>.deb
include(GNUInstallDirs)

# Installing and packaging need the program and its page only: `make package`
# builds kelvor alone, so a test that does not build cannot hold a package up.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The page is compressed when the build is configured, so that installing
# needs nothing built but the program; without gzip it goes in as it is.
set(KELVOR_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/doc/kelvor.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVOR_MAN_PAGE})
find_program(KELVOR_GZIP gzip)
if(KELVOR_GZIP)
  # -n leaves out the name and time, so that the package is the same on every build.
  execute_process(COMMAND ${KELVOR_GZIP} -9 -n -c ${KELVOR_MAN_PAGE}
                  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/kelvor.1.gz
                  RESULT_VARIABLE KELVOR_GZIP_RESULT)
endif()
if(KELVOR_GZIP AND KELVOR_GZIP_RESULT EQUAL 0)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kelvor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${KELVOR_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VENDOR "kelvor developers")
set(CPACK_PACKAGE_CONTACT "kelvor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert reflection coefficients (.GAM files) into an impedance table")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kelvor developers")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents these lines below it; the empty
# line parts the paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kelvor reads a reference impedance and records of frequency, magnitude and
angle of the reflection coefficient from a .GAM file, and writes the series
resistance and reactance of each record to a comma-separated table.

It is a faithful re-creation, for Linux terminals, of a small console utility
of the DOS era: the same questions, editing keys and file-name rules, and the
same bytes in every table, down to the last digit.")
# Dependencies from the libraries the program is linked with (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kelvor_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)

include(CPack)
