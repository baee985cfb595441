# Installation and the Debian packages (CPack), one package per install
# component:
#
#   component kelvor    bin/kelvor, share/man/man1/kelvor.1.gz,
#                       share/doc/kelvor/{README.md, NEWS.md, copyright,
#                       changelog.gz, examples/SAMPLE.GAM, plot-vswr.png}
#   component gamtool   bin/gamtool, share/man/man1/gamtool.1.gz,
#                       share/doc/gamtool/{README.md (doc/gamtool.md),
#                       NEWS.md, copyright,
#                       changelog.gz (packaging/gamtool.changelog),
#                       examples/SAMPLE.GAM, plot-vswr.png}, when the build
#                       has that target; its CMakeLists installs only the
#                       program itself, as install(TARGETS gamtool ... COMPONENT
#                       gamtool)
#
#   cmake --install build --prefix /usr/local   everything above
#   make package                                build/<name>_<version>_<arch>.deb
#
# A manual page names the folder of its documents and examples under the
# prefix it is installed with (/usr/share/doc/NAME in the source and in the
# packages), so that its examples run as written after any install.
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

# Each package's README and changelog.
set(KELVOR_README_kelvor README.md)
set(KELVOR_README_gamtool doc/gamtool.md)
set(KELVOR_CHANGELOG_kelvor packaging/changelog)
set(KELVOR_CHANGELOG_gamtool packaging/gamtool.changelog)

# A release names its version in the places that must agree: project()
# above, the top entry of each changelog and the title line of each manual
# page.
foreach(package ${KELVOR_PACKAGES})
  set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/${KELVOR_CHANGELOG_${package}})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(STRINGS ${changelog} top LIMIT_COUNT 1)
  if(NOT top MATCHES "^kelvor \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${KELVOR_CHANGELOG_${package}} begins with \"${top}\", "
                        "not an entry for kelvor ${PROJECT_VERSION}")
  endif()
endforeach()

# The packages are reproducible: every time in them is the date of the top
# entry of kelvor's changelog, unless SOURCE_DATE_EPOCH is set already.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" KELVOR_CHANGELOG_DATE "${trailer}")
execute_process(COMMAND date -u -d "${KELVOR_CHANGELOG_DATE}" +%s
                OUTPUT_VARIABLE KELVOR_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n"
     "  set(ENV{SOURCE_DATE_EPOCH} ${KELVOR_SOURCE_DATE_EPOCH})\n"
     "endif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/CPackProjectConfig.cmake)

# Compressed when the build is configured, so that installing needs nothing
# built but the programs. -n leaves out the name and time, so that a package
# is the same on every build.
find_program(KELVOR_GZIP gzip REQUIRED)
function(kelvor_gzip source target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND ${KELVOR_GZIP} -9 -n -c ${source}
                  OUTPUT_FILE ${target} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# kelvor holds the C++ run-time library where it is linked in (see
# KELVOR_STATIC_CXX_RUNTIME): its package names the source package of that
# library in Built-Using, and its copyright file adds the library's licence.
set(KELVOR_COPYRIGHT_kelvor ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright)
set(KELVOR_COPYRIGHT_gamtool ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright)
set(KELVOR_BUILT_USING "")
if(kelvor_static_cxx_runtime)
  set(runtime_sources "")
  foreach(library libstdc++.a libgcc_eh.a libgcc.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND dpkg-query --search "${path}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      continue()  # not from a Debian package: nothing to name
    endif()
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" ${owner}
                    OUTPUT_VARIABLE source RESULT_VARIABLE failed)
    if(NOT failed)
      list(APPEND runtime_sources "${source}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES runtime_sources)
  list(JOIN runtime_sources ", " KELVOR_BUILT_USING)
  set(KELVOR_COPYRIGHT_kelvor ${CMAKE_CURRENT_BINARY_DIR}/kelvor.copyright)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright base)
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/packaging/static-runtime.copyright runtime)
  file(WRITE ${KELVOR_COPYRIGHT_kelvor} "${base}\n${runtime}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
               ${CMAKE_CURRENT_SOURCE_DIR}/packaging/static-runtime.copyright)
endif()

foreach(package ${KELVOR_PACKAGES})
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  set(page ${CMAKE_CURRENT_SOURCE_DIR}/doc/${package}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  file(STRINGS ${page} title REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT title MATCHES "\"${package} ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "doc/${package}.1: the title line \"${title}\" "
                        "does not name ${package} ${PROJECT_VERSION}")
  endif()
  # The page, its /usr/share/doc/ turned into the folder under the prefix
  # of this install (a hyphen in it written as the page's minus sign).
  set(made ${CMAKE_CURRENT_BINARY_DIR}/installed-pages/${package}.1)
  install(CODE "
    file(READ \"${page}\" text)
    string(REPLACE \"-\" \"\\\\-\" docdir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/doc/\")
    string(REPLACE \"/usr/share/doc/\" \"\${docdir}\" text \"\${text}\")
    file(WRITE \"${made}\" \"\${text}\")
    execute_process(COMMAND \"${KELVOR_GZIP}\" -9 -n -f \"${made}\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE
         FILES \"${made}.gz\")" COMPONENT ${package})

  kelvor_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${KELVOR_CHANGELOG_${package}}
              ${CMAKE_CURRENT_BINARY_DIR}/${package}.changelog.gz)
  # The README, its picture found beside it (in doc/ in the source tree).
  set(made ${CMAKE_CURRENT_BINARY_DIR}/installed-docs/${package}/README.md)
  set(readme ${CMAKE_CURRENT_SOURCE_DIR}/${KELVOR_README_${package}})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
  install(CODE "
    file(READ \"${readme}\" text)
    string(REPLACE \"](doc/plot-vswr.png)\" \"](plot-vswr.png)\" text \"\${text}\")
    file(WRITE \"${made}\" \"\${text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${docdir}\" TYPE FILE FILES \"${made}\")"
    COMPONENT ${package})
  install(FILES doc/plot-vswr.png NEWS.md DESTINATION ${docdir} COMPONENT ${package})
  install(FILES ${KELVOR_COPYRIGHT_${package}} DESTINATION ${docdir} RENAME copyright
          COMPONENT ${package})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}.changelog.gz DESTINATION ${docdir}
          RENAME changelog.gz COMPONENT ${package})
  install(FILES examples/SAMPLE.GAM DESTINATION ${docdir}/examples COMPONENT ${package})
  # What lintian reports of the package that is not so, each with its reason,
  # where it reports anything: in the package only, never in a plain install
  # (make install), where it would mean nothing.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides/${package})
    install(FILES packaging/lintian-overrides/${package}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${package}
            EXCLUDE_FROM_ALL)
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
# No Homepage: kelvor has no public web page or repository to name; the
# maintainer's address is the way to reach its developers.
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
set(CPACK_DEBIAN_KELVOR_PACKAGE_SOURCE kelvor)
# CPack has no variable of its own for Built-Using: the field follows Source
# on a line of its own.
if(KELVOR_BUILT_USING)
  set(CPACK_DEBIAN_KELVOR_PACKAGE_SOURCE "kelvor\nBuilt-Using: ${KELVOR_BUILT_USING}")
endif()
if(TARGET gamtool)
  set(CPACK_DEBIAN_KELVOR_PACKAGE_SUGGESTS gamtool)
endif()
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
set(CPACK_DEBIAN_GAMTOOL_PACKAGE_SUGGESTS kelvor)
set(CPACK_DEBIAN_GAMTOOL_DESCRIPTION
    "kelvor's exact tables for Touchstone files, batches and Smith charts
gamtool brings kelvor's own field reader, computation and number text to the
command line: it checks .GAM files for what would give a wrong table or end
kelvor's run, writes kelvor's tables for many files at once under any name,
converts .GAM files to and from Touchstone one-port files, and draws a Smith
chart of a sweep beside its resistance and reactance as SVG, PNG or PDF.")

include(CPack)
