# What cmake --install installs: the program and its manual page.

include(GNUInstallDirs)

install(TARGETS zephral RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# cmake --install --strip strips the program; as Debian's dh_strip does, the
# .comment and .note sections go too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zephral>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The manual page is installed compressed, as man and Debian expect, with
# gzip -9n: no file name or time stamp in it, so the same page gives the
# same bytes.
set(page ${PROJECT_BINARY_DIR}/man/zephral.1)
add_custom_command(OUTPUT ${page}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/zephral.1 ${page}
  COMMAND gzip -9nf ${page}
  DEPENDS ${PROJECT_SOURCE_DIR}/man/zephral.1 VERBATIM)
add_custom_target(zephral_man ALL DEPENDS ${page}.gz)
install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
