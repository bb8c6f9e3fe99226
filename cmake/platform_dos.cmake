# The DOS program, built for this host with the host compiler so that it runs and is tested
# here: options start with '-' or '/', paths take '\' as on DOS (hosted_dos_paths.cpp turns
# it into '/' for the host, also in every fopen, through the linker's --wrap), and there is
# no clipboard channel: 'c' is a letter without a meaning.
add_library(glifon_platform OBJECT
  src/platform/platform_dos.cpp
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
  src/clipboard/clipboard_none.cpp)
target_link_libraries(glifon_platform PUBLIC glifon_core)
target_link_options(glifon_platform INTERFACE -Wl,--wrap=fopen)

add_executable(glifon-dos src/main.cpp)
target_link_libraries(glifon-dos PRIVATE glifon_platform glifon_core)
set(GLIFON_PROGRAM glifon-dos)
install(TARGETS glifon-dos RUNTIME DESTINATION bin)
