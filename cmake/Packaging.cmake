# Installation, the Debian package, and the checks of the manual page.

include(GNUInstallDirs)

install(TARGETS zephral RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/zephral.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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

if(ZEPHRAL_TESTS)
  enable_testing()
  # Every message that the sources print must be explained under DIAGNOSTICS,
  # and the example session must show what the program prints.
  add_test(NAME man_diagnostics
    COMMAND ${PROJECT_SOURCE_DIR}/tests/check-man-diagnostics
            ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/man/zephral.1 $<TARGET_FILE:zephral>)
  # The check itself: a page without one of the messages must fail it.
  add_test(NAME man_diagnostics_finds_a_missing_message
    COMMAND sh -c "sed '/Bad message chain/d' \"$1\" > man-missing.1 && \"$0\" \"$2\" man-missing.1"
            ${PROJECT_SOURCE_DIR}/tests/check-man-diagnostics
            ${PROJECT_SOURCE_DIR}/man/zephral.1 ${PROJECT_SOURCE_DIR})
  set_tests_properties(man_diagnostics_finds_a_missing_message PROPERTIES
    PASS_REGULAR_EXPRESSION "not under DIAGNOSTICS: Bad message chain in VARN.MSG - program terminated")
  add_test(NAME man_warnings
    COMMAND ${PROJECT_SOURCE_DIR}/tests/check-man-warnings ${PROJECT_SOURCE_DIR}/man/zephral.1)
  set_tests_properties(man_warnings PROPERTIES SKIP_RETURN_CODE 77)
endif()
