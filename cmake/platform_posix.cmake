# This machine's build: POSIX file system, options start with '-' only, and the desktop's
# clipboard as a text clipboard (src/clipboard/text_clipboard.h).
add_library(glifon_platform OBJECT
  src/platform/platform_posix.cpp
  src/platform/rewrite_steps_posix.cpp
  src/platform/interrupts_posix.cpp
  src/platform/jobs_posix.cpp
  src/platform/helper_thread_posix.cpp
  src/platform/terminal_posix.cpp
  src/platform/standard_descriptors_posix.cpp
  src/platform/posix_files.cpp
  src/platform/file_identity_posix.cpp
  src/platform/utf8_terminal_posix.cpp
  src/clipboard/clipboard_posix.cpp)
target_link_libraries(glifon_platform PUBLIC glifon_core)
add_executable(glifon src/main.cpp)
target_link_libraries(glifon PRIVATE glifon_platform glifon_core)
# The C++ runtime linked in: a run on a small input is mostly start-up, and the dynamic
# loader's work for libstdc++ is a large part of it.
option(GLIFON_STATIC_CXX_RUNTIME "Link the C++ runtime statically into the program" ON)
if(GLIFON_STATIC_CXX_RUNTIME AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(glifon PRIVATE -static-libstdc++ -static-libgcc)
endif()
# Every function and table in a section of its own, and those no run can reach left out: a
# smaller program that a short run faults in fewer pages of (most of what is dropped is the
# C++ runtime's).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(GLIFON_SECTION_OPTIONS -ffunction-sections -fdata-sections)
  target_compile_options(glifon_core PRIVATE ${GLIFON_SECTION_OPTIONS})
  target_compile_options(glifon_platform PRIVATE ${GLIFON_SECTION_OPTIONS})
  target_compile_options(glifon PRIVATE ${GLIFON_SECTION_OPTIONS})
  target_link_options(glifon PRIVATE -Wl,--gc-sections)
endif()
set(GLIFON_PROGRAM glifon)
install(TARGETS glifon RUNTIME DESTINATION bin)

# The desktop clipboard through its command-line tools, and the child processes that run them.
target_sources(glifon_platform PRIVATE
  src/platform/child_process_posix.cpp
  src/clipboard/desktop_clipboard_posix.cpp)
set(GLIFON_PLATFORM_UNIT_TESTS
  ${PROJECT_SOURCE_DIR}/tests/platform/posix/child_process_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/posix/rewrite_steps_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/posix/spool_place_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/posix/jobs_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/posix/utf8_terminal_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/clipboard/posix/desktop_clipboard_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/posix/x11_clipboard.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/posix/terminal_run.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/posix/terminal_run_test.cpp)

# The test build: the same program with the test seams of src/platform/test_seam.h, which the
# end-to-end cases use to interrupt a run at a named point. It is never installed.
if(GLIFON_BUILD_TESTS)
  add_executable(glifon-test-seams src/main.cpp src/platform/test_seam_env.cpp)
  target_link_libraries(glifon-test-seams PRIVATE glifon_platform glifon_core)
  if(GLIFON_STATIC_CXX_RUNTIME AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(glifon-test-seams PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(glifon-test-seams PRIVATE -Wl,--gc-sections)
  endif()
  set(GLIFON_SEAM_PROGRAM glifon-test-seams)
endif()
