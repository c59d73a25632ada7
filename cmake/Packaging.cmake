# Installation, the Debian package, and the checks of the manual page.

include(GNUInstallDirs)

install(TARGETS zephral RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# cmake --install --strip, and cpack (CPACK_STRIP_FILES), strip the program;
# as Debian's dh_strip does, the .comment and .note sections go too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zephral>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The manual page and the changelog are installed compressed, as man and
# Debian expect, with gzip -9n: no file name or time stamp in them, so the
# same sources give the same bytes.
function(zephral_gzip src out)
  get_filename_component(dir ${out} DIRECTORY)
  string(REGEX REPLACE "\\.gz$" "" plain ${out})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${src} VERBATIM)
endfunction()
zephral_gzip(${PROJECT_SOURCE_DIR}/man/zephral.1 ${PROJECT_BINARY_DIR}/man/zephral.1.gz)
zephral_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_target(zephral_docs ALL DEPENDS
  ${PROJECT_BINARY_DIR}/man/zephral.1.gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/zephral.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence as Debian's machine-readable copyright file, made from LICENSE:
# its copyright line, and its terms indented with " ." for blank lines.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" match "${license}")
set(ZEPHRAL_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${license}" "Permission is hereby granted" terms_at)
if(NOT ZEPHRAL_COPYRIGHT OR terms_at LESS 0)
  message(FATAL_ERROR "LICENSE has no copyright line or no terms")
endif()
string(SUBSTRING "${license}" ${terms_at} -1 ZEPHRAL_LICENSE)
string(STRIP "${ZEPHRAL_LICENSE}" ZEPHRAL_LICENSE)
string(REPLACE "\n\n" "\n.\n" ZEPHRAL_LICENSE "${ZEPHRAL_LICENSE}")
string(REPLACE "\n" "\n " ZEPHRAL_LICENSE " ${ZEPHRAL_LICENSE}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB, run in the build directory, makes zephral_<version>_<arch>.deb.
set(ZEPHRAL_MAINTAINER "ZEPHRAL maintainers <zephral@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME zephral)
set(CPACK_PACKAGE_VENDOR "ZEPHRAL")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZEPHRAL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mail forwarding statistics for a packet BBS station")
set(CPACK_PACKAGE_DESCRIPTION
"zephral is run in the directory of a store-and-forward packet BBS
station. It reads the station's message index VARN.MSG, its table of
neighbour BBSes VARNBBSB.DAT and its forwarding rules VARN.FWD, and
prints, for every neighbour BBS, how many bulletins and personal
messages have been forwarded to it and how many still wait, with their
byte totals, followed by the number of active messages.

It only reads: it writes no file and changes none of the station's
files.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZEPHRAL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies (libc6, libstdc++6, libgcc-s1) come from dpkg-shlibdeps,
# which is in dpkg-dev.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/")

include(CPack)
