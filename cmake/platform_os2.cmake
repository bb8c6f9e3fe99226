# The OS/2 program, built for this host with the host compiler against a small emulation of
# the OS/2 calls it makes (src/os2emu: the base services' DosGetInfoBlocks and the
# Presentation Manager's clipboard calls over an in-memory clipboard). Options start with
# '-' or '/', paths take '\' as on OS/2 (see platform_dos.cmake), and the clipboard channel
# is the OS/2 one. For runs of the whole program the emulated clipboard keeps its text in
# the file that GLIFON_OS2_CLIPBOARD names.
add_library(glifon_platform OBJECT
  src/platform/platform_os2.cpp
  src/platform/rewrite_steps_none.cpp
  src/platform/interrupts_none.cpp
  src/platform/jobs_none.cpp
  src/platform/helper_thread_none.cpp
  src/platform/terminal_posix.cpp
  src/platform/standard_descriptors_none.cpp
  src/platform/utf8_terminal_none.cpp
  src/platform/posix_files.cpp
  src/platform/hosted_dos_paths.cpp
  src/platform/file_identity_none.cpp
  src/clipboard/clipboard_os2.cpp
  src/os2emu/os2emu.cpp)
target_include_directories(glifon_platform PUBLIC src/os2emu)
target_link_libraries(glifon_platform PUBLIC glifon_core)
target_link_options(glifon_platform INTERFACE -Wl,--wrap=fopen)

add_executable(glifon-os2 src/main.cpp)
target_link_libraries(glifon-os2 PRIVATE glifon_platform glifon_core)
set(GLIFON_PROGRAM glifon-os2)
install(TARGETS glifon-os2 RUNTIME DESTINATION bin)

# The call sequence of the OS/2 clipboard steps, checked against the emulation.
file(GLOB GLIFON_PLATFORM_UNIT_TESTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tests/clipboard/os2/*_test.cpp)
