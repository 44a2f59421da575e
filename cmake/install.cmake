# Installation (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(ZEL_MAINTAINER "Zelvantor developers <zelvantor@example.org>"
    CACHE STRING "Maintainer named in the package")
set(CPACK_PACKAGE_NAME zelvantor)
set(CPACK_PACKAGE_VENDOR "Zelvantor developers")
set(CPACK_PACKAGE_CONTACT "${ZEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "integrate a measured concentration profile")
set(CPACK_PACKAGE_DESCRIPTION "\
Zelvantor reads (time, concentration) pairs from a text file, such as a
chromatography peak, a tracer curve or a drug level over time, integrates the
piecewise-linear profile with an adaptive 21-point Gauss-Kronrod quadrature
with extrapolation in single precision, and reports the area under the
curve, the last time and the area above the curve.
.
It is a small console dialogue, and in batch mode (zelvantor --batch) it
integrates many files in one run, writes one CSV row per file and, with
--report, an HTML report page with the table and a plot of every profile.
See zelvantor(1).")
set(CPACK_STRIP_FILES ON)

# The text of the licence without its title and copyright line, and the
# holder that line names: the package's copyright file is made from them.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" zel_license)
if(NOT zel_license MATCHES "\nCopyright ([^\n]+)\n+(.+)$")
  message(FATAL_ERROR "LICENSE holds no line \"Copyright HOLDER\" followed by the licence text")
endif()
set(ZEL_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
set(ZEL_LICENSE_TEXT "${CMAKE_MATCH_2}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)
  return()
endif()

install(TARGETS zelvantor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md examples/peak.dat DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The screenshot README shows, at the place its link names.
install(FILES docs/report.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# What Debian asks of a package beyond the program: the copyright file in
# its machine-readable form, the changelog and the manual page compressed
# with gzip -9n (no name, no time stamp, so the same bytes every build), and
# the overrides of the checks' tags the package earns on purpose.
set(zel_package_files "${PROJECT_BINARY_DIR}/package-files")
file(MAKE_DIRECTORY "${zel_package_files}")
string(REGEX REPLACE "\n+$" "" zel_body "${ZEL_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" zel_body "${zel_body}")
string(REPLACE "\n" "\n " zel_body "${zel_body}")
# The notice names the year of the release, from the changelog's newest entry.
file(READ "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" zel_changelog)
if(NOT zel_changelog MATCHES "\n -- [^\n]+ ([0-9][0-9][0-9][0-9]) [0-9:]+ [-+][0-9]+\n")
  message(FATAL_ERROR "cmake/debian/changelog: no trailer line with a date")
endif()
file(WRITE "${zel_package_files}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zelvantor
Upstream-Contact: ${ZEL_MAINTAINER}

Files: *
Copyright: ${CMAKE_MATCH_1} ${ZEL_COPYRIGHT_HOLDER}
License: Expat
 ${zel_body}
")
install(FILES "${zel_package_files}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog's newest entry names the version being built.
if(NOT zel_changelog MATCHES "^zelvantor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog does not begin with version ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog")

# Compressed when installing, so that the package always holds the current text.
find_program(ZEL_GZIP gzip REQUIRED)
foreach(pair "docs/zelvantor.1|zelvantor.1.gz" "cmake/debian/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  install(CODE "execute_process(COMMAND \"${ZEL_GZIP}\" -9n -c \"${PROJECT_SOURCE_DIR}/${source}\"
                                OUTPUT_FILE \"${zel_package_files}/${target}\" COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(FILES "${zel_package_files}/zelvantor.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${zel_package_files}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zelvantor)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the libraries the program is linked with (none for
# the static release build).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
