# What `cmake --install` puts on a Unix system besides the program: the manual page, the bash
# completion, the README and the samples. The prefix is /usr/local unless CMAKE_INSTALL_PREFIX
# says otherwise, and DESTDIR is honoured as usual. The builds for other systems install the
# program alone.
if(NOT GLIFON_PLATFORM STREQUAL "posix")
  return()
endif()
include(GNUInstallDirs)

install(FILES man/glifon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/glifon.bash
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
  RENAME glifon)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY samples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/samples
  PATTERN "*.py" EXCLUDE)

if(GLIFON_BUILD_TESTS)
  # The installed tree, with DESTDIR and with another prefix.
  add_test(NAME install.tree
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSCRATCH=${PROJECT_BINARY_DIR}/install-test
      -DPREFIX=${CMAKE_INSTALL_PREFIX}
      -DMANDIR=${CMAKE_INSTALL_MANDIR}
      -DDATAROOTDIR=${CMAKE_INSTALL_DATAROOTDIR}
      -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/check_install.cmake)
  # The manual page formats without a single warning.
  find_program(GLIFON_GROFF groff)
  if(GLIFON_GROFF)
    add_test(NAME install.man_page
      COMMAND ${GLIFON_GROFF} -ww -z -man ${PROJECT_SOURCE_DIR}/man/glifon.1)
    set_tests_properties(install.man_page PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  endif()
endif()
