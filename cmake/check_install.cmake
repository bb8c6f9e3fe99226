# Installs the build into a scratch directory twice, once under DESTDIR with the configured
# prefix and once with another prefix, and checks that every file lands where it belongs.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -DPREFIX=... -DMANDIR=... -DDATAROOTDIR=... -DDOCDIR=...
#         -P check_install.cmake

function(expect_installed root)
  foreach(file
      bin/glifon
      ${MANDIR}/man1/glifon.1
      ${DATAROOTDIR}/bash-completion/completions/glifon
      ${DOCDIR}/README.md
      ${DOCDIR}/samples/letter.koi8
      ${DOCDIR}/samples/translit.tab)
    if(NOT EXISTS "${root}/${file}")
      message(FATAL_ERROR "not installed: ${root}/${file}")
    endif()
  endforeach()
  if(EXISTS "${root}/${DOCDIR}/samples/make_samples.py")
    message(FATAL_ERROR "the sample generator was installed")
  endif()
endfunction()

function(install_into label)
  execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" ${ARGN}
    RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install (${label}) failed: ${status}")
  endif()
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")

set(ENV{DESTDIR} "${SCRATCH}/destdir")
install_into("DESTDIR")
expect_installed("${SCRATCH}/destdir/${PREFIX}")
unset(ENV{DESTDIR})

install_into("prefix" --prefix "${SCRATCH}/prefix")
expect_installed("${SCRATCH}/prefix")

file(REMOVE_RECURSE "${SCRATCH}")
