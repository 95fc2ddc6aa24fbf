# The Debian package, made by `cpack -G DEB` in the build directory.
#
# It holds the program, the manual page compressed as Debian keeps manual pages, the README, the
# copyright and changelog files, example settings files and the systemd units of the daily update. All but the program come from the
# `debian` component, which a plain `cmake --install` leaves out: an install into ~/.local or
# /usr/local still gets the program and the uncompressed manual page and nothing else.

set(ZELTA_PACKAGE_MAINTAINER "zelta developers <zelta@localhost>"
  CACHE STRING "Name and mail address of the Debian package's maintainer")

find_program(ZELTA_GZIP gzip)
if(NOT ZELTA_GZIP)
  message(STATUS "gzip not found: no Debian package")
  return()
endif()

set(ZELTA_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
set(ZELTA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelta)
configure_file(packaging/changelog.in ${ZELTA_DEBIAN_DIR}/changelog @ONLY)

# gzip -n leaves out the name and time, so the same sources give the same package.
function(zelta_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ZELTA_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
zelta_gzip(${CMAKE_SOURCE_DIR}/man/zelta.1 ${ZELTA_DEBIAN_DIR}/zelta.1.gz)
zelta_gzip(${ZELTA_DEBIAN_DIR}/changelog ${ZELTA_DEBIAN_DIR}/changelog.gz)
add_custom_target(zelta_debian_files ALL
  DEPENDS ${ZELTA_DEBIAN_DIR}/zelta.1.gz ${ZELTA_DEBIAN_DIR}/changelog.gz)

install(FILES ${ZELTA_DEBIAN_DIR}/zelta.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES README.md packaging/copyright ${ZELTA_DEBIAN_DIR}/changelog.gz
  DESTINATION ${ZELTA_DOC_DIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/examples/ZELTA.CFG packaging/examples/ZELTA.CTL
  DESTINATION ${ZELTA_DOC_DIR}/examples COMPONENT debian EXCLUDE_FROM_ALL)
# The daily update as systemd units, for the operator to enable for a directory of his own; the
# package enables nothing.
install(FILES packaging/systemd/zelta-update@.service packaging/systemd/zelta-update@.timer
  DESTINATION lib/systemd/system COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The staged program is stripped as Debian strips programs; see the script.
set(CPACK_ZELTA_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/StripStagedProgram.cmake)
# One package of the program and the Debian files; the uncompressed manual page stays out.
set(CPACK_COMPONENTS_ALL program debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZELTA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Archived nodediffs are read through libarchive, loaded only when an archive is met: a run on plain
# files works without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libarchive13")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "brings a FidoNet nodelist up to date and writes a small list")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "zelta applies the weekly nodediff to a FidoNet-format nodelist, appends local"
  "entries, and writes a small list that keeps only the zones, regions and nets"
  "the node needs. Two text files beside the nodelist, ZELTA.CFG and ZELTA.CTL,"
  "say what to do and what to keep.")
include(CPack)
