# Installation and the Debian packages (CPack), one package per install
# component:
#
#   component kelvor    bin/kelvor, share/man/man1/kelvor.1.gz,
#                       share/doc/kelvor/{README.md,copyright,changelog.gz,
#                       examples/SAMPLE.GAM}
#   component gamtool   the same for gamtool, when the build has that target;
#                       its CMakeLists installs only the program itself, as
#                       install(TARGETS gamtool ... COMPONENT gamtool)
#
#   cmake --install build --prefix /usr/local   everything above
#   make package                                build/<name>_<version>_<arch>.deb
include(GNUInstallDirs)

# Installing and packaging need the programs and their pages only:
# `make package` builds the programs alone, so that a test that does not
# build cannot hold a package up.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KELVOR_CONTACT "kelvor developers <devel@kelvor.org>")
set(KELVOR_PACKAGES kelvor)
if(TARGET gamtool)
  list(APPEND KELVOR_PACKAGES gamtool)
endif()
# The programs of the packages, built by `make package` and `make install`.
add_custom_target(programs)
add_dependencies(programs ${KELVOR_PACKAGES})

# A release names its version in three places that must agree: project()
# above, the top entry of packaging/changelog and the title line of each
# manual page.
set(KELVOR_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVOR_CHANGELOG})
file(STRINGS ${KELVOR_CHANGELOG} KELVOR_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KELVOR_CHANGELOG_TOP MATCHES "^kelvor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${KELVOR_CHANGELOG_TOP}\", "
                      "not an entry for kelvor ${PROJECT_VERSION}")
endif()

# Compressed when the build is configured, so that installing needs nothing
# built but the programs. -n leaves out the name and time, so that a package
# is the same on every build.
find_program(KELVOR_GZIP gzip REQUIRED)
function(kelvor_gzip source target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND ${KELVOR_GZIP} -9 -n -c ${source}
                  OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

kelvor_gzip(${KELVOR_CHANGELOG} ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
foreach(package ${KELVOR_PACKAGES})
  set(page ${CMAKE_CURRENT_SOURCE_DIR}/doc/${package}.1)
  file(STRINGS ${page} title REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT title MATCHES "\"${package} ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "doc/${package}.1: the title line \"${title}\" "
                        "does not name ${package} ${PROJECT_VERSION}")
  endif()
  kelvor_gzip(${page} ${CMAKE_CURRENT_BINARY_DIR}/${package}.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${package})

  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES README.md packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${docdir} COMPONENT ${package})
  install(FILES examples/SAMPLE.GAM DESTINATION ${docdir}/examples COMPONENT ${package})
  # What lintian reports of the package that is not so, each with its reason,
  # where it reports anything.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides/${package})
    install(FILES packaging/lintian-overrides/${package}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${package})
  endif()

  # A stripped install (cpack, cmake --install --strip) also drops the
  # compiler's notes, as Debian's own packages do.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                              --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${package}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${package})
endforeach()

set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VENDOR "kelvor developers")
set(CPACK_PACKAGE_CONTACT "${KELVOR_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${KELVOR_PACKAGES})
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVOR_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries each program is linked with (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# <name>_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
# Set on a cross build (make package ARCH=arm64), else dpkg's own.
if(KELVOR_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELVOR_DEB_ARCH})
endif()

# The first line is the summary; CPack indents the lines below it, and the
# empty line parts the paragraphs.
set(CPACK_DEBIAN_KELVOR_PACKAGE_NAME kelvor)
set(CPACK_DEBIAN_KELVOR_DESCRIPTION
    "convert reflection coefficients (.GAM files) into an impedance table
kelvor reads a reference impedance and records of frequency, magnitude and
angle of the reflection coefficient from a .GAM file, and writes the series
resistance and reactance of each record to a comma-separated table.

It is a faithful re-creation, for Linux terminals, of a small console utility
of the DOS era: the same questions, editing keys and file-name rules, and the
same bytes in every table, down to the last digit.")

set(CPACK_DEBIAN_GAMTOOL_PACKAGE_NAME gamtool)
set(CPACK_DEBIAN_GAMTOOL_PACKAGE_SOURCE kelvor)
set(CPACK_DEBIAN_GAMTOOL_DESCRIPTION
    "kelvor's exact tables for Touchstone files, batches and Smith charts
gamtool brings kelvor's own field reader, computation and number text to the
command line: it checks .GAM files for what would give a wrong table or end
kelvor's run, writes kelvor's tables for many files at once under any name,
converts .GAM files to and from Touchstone one-port files, and draws a Smith
chart of a sweep beside its resistance and reactance as SVG, PNG or PDF.")

include(CPack)
