# The packages that `cpack` makes in a build tree of the POSIX program: a Debian package and a
# .tar.gz, both holding what `cmake --install` installs (cmake/install.cmake). The Debian
# package installs under /usr: the program in /usr/bin, the manual page (compressed, as Debian
# keeps them) in /usr/share/man/man1, the bash completion in
# /usr/share/bash-completion/completions, where bash loads it the first time glifon is
# completed, and the README and the samples in /usr/share/doc/glifon. Its dependencies are the
# ones dpkg-shlibdeps finds for the program. The .tar.gz holds the same tree without the
# prefix, to unpack under /usr/local or a home directory. scripts/check-package builds both and
# checks them.

# cpack runs this file again after it has installed into the staging tree of each package and
# before it packs it (CPACK_PRE_BUILD_SCRIPTS below); there it compresses the manual page.
if(CPACK_TEMPORARY_DIRECTORY AND NOT PROJECT_NAME)
  file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/glifon.1")
  list(FILTER pages INCLUDE REGEX "/man1/glifon\\.1$")
  foreach(page ${pages})
    # gzip -9n: best compression, no name or time stamp in the header, as Debian asks.
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${page} failed: ${status}")
    endif()
  endforeach()
  if(NOT pages)
    message(FATAL_ERROR "no manual page in ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
  return()
endif()

if(NOT GLIFON_PLATFORM STREQUAL "posix")
  return()
endif()

set(GLIFON_PACKAGE_MAINTAINER
  "Seed 636c8e04 maintainers <maintainers@users.noreply.c-seed-636c8e04.example>"
  CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME glifon)
set(CPACK_PACKAGE_VENDOR "glifon developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${GLIFON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "detect and convert the code page of Russian text")
# The long description in lines of at most 80 columns, as Debian's control files keep it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "glifon is a console filter for Russian text held in 8-bit Cyrillic code\n"
  "pages: cp866, koi8, cp1251, iso8859-5 and mac. It works out which code page\n"
  "a text is in, or which chain of wrong re-codings it has been through,\n"
  "without a dictionary, and writes it in the code page asked for. It can also\n"
  "decode quoted-printable text and translate a text byte for byte through a\n"
  "table file.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLIFON_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# `cpack --config CPackSourceConfig.cmake` packs the sources, without builds or history.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git" "/__pycache__/")

# After the install into the staging tree and before packing: the manual page compressed.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_FILE}")

include(CPack)
