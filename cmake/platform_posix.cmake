# This machine's build: POSIX file system, options start with '-' only, no clipboard channel.
add_library(glifon_platform OBJECT
  src/platform/platform_posix.cpp
  src/platform/same_file_posix.cpp
  src/platform/posix_files.cpp
  src/platform/file_identity_posix.cpp
  src/clipboard/clipboard_none.cpp)
target_link_libraries(glifon_platform PUBLIC glifon_core)

add_executable(glifon src/main.cpp)
target_link_libraries(glifon PRIVATE glifon_platform glifon_core)
set(GLIFON_PROGRAM glifon)
install(TARGETS glifon RUNTIME DESTINATION bin)
