# The Windows NT program: a 32-bit console program made by the mingw-w64 cross compiler,
# linked statically (it needs no library beside the system's own), with the Windows
# clipboard channel.
#
# A configure with this platform and the host compiler (the nt presets) is the driver: it
# cross-builds the program in the sub-build nt/ with cmake/toolchain_mingw_i686.cmake and
# runs the end-to-end cases, built for the host, against it under wine. The sub-build is
# the same tree configured with that toolchain.

if(CMAKE_CROSSCOMPILING)
  set(GLIFON_NT_PLATFORM_SOURCES
    src/platform/platform_win32.cpp
    src/platform/file_identity_none.cpp
    src/platform/rewrite_steps_none.cpp
    src/platform/interrupts_none.cpp
    src/platform/jobs_none.cpp
    src/platform/helper_thread_none.cpp
    src/platform/terminal_win32.cpp
    src/platform/standard_descriptors_none.cpp
    src/platform/utf8_terminal_none.cpp
    src/clipboard/clipboard_win32.cpp)
  add_library(glifon_platform OBJECT ${GLIFON_NT_PLATFORM_SOURCES})
  target_link_libraries(glifon_platform PUBLIC glifon_core)

  add_executable(glifon-nt src/main.cpp)
  target_link_libraries(glifon-nt PRIVATE glifon_platform glifon_core user32 kernel32)
  target_link_options(glifon-nt PRIVATE -static)
  set(GLIFON_PROGRAM glifon-nt)
  install(TARGETS glifon-nt RUNTIME DESTINATION bin)

  if(GLIFON_NT_TEST_TOOLS)
    # Sets and reads the clipboard for the end-to-end cases, and keeps it alive between them.
    add_executable(wine_clipboard_tool tests/e2e/nt/wine_clipboard_tool.cpp)
    target_link_libraries(wine_clipboard_tool PRIVATE user32 kernel32)
    target_link_options(wine_clipboard_tool PRIVATE -static)
    # The program once more, for the tests only: its clipboard calls can be made to fail on
    # request (GLIFON_CLIPBOARD_FAULTS in clipboard_win32.cpp). glifon-nt has no such hook.
    add_executable(glifon-nt-faults src/main.cpp ${GLIFON_NT_PLATFORM_SOURCES})
    target_compile_definitions(glifon-nt-faults PRIVATE GLIFON_CLIPBOARD_FAULTS)
    target_link_libraries(glifon-nt-faults PRIVATE glifon_core user32 kernel32)
    target_link_options(glifon-nt-faults PRIVATE -static)
  endif()
  return()
endif()

include(ExternalProject)
set(GLIFON_NT_DIR ${CMAKE_BINARY_DIR}/nt)
set(GLIFON_NT_PROGRAM_FILE ${GLIFON_NT_DIR}/glifon-nt.exe)
set(GLIFON_NT_CLIPBOARD_TOOL ${GLIFON_NT_DIR}/wine_clipboard_tool.exe)
set(GLIFON_NT_FAULTS_PROGRAM ${GLIFON_NT_DIR}/glifon-nt-faults.exe)
ExternalProject_Add(glifon_nt
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${GLIFON_NT_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain_mingw_i686.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DGLIFON_PLATFORM=nt
    -DGLIFON_WARNINGS_AS_ERRORS=${GLIFON_WARNINGS_AS_ERRORS}
    -DGLIFON_BUILD_TESTS=OFF
    -DGLIFON_NT_TEST_TOOLS=${GLIFON_BUILD_TESTS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${GLIFON_NT_PROGRAM_FILE} ${GLIFON_NT_CLIPBOARD_TOOL}
                   ${GLIFON_NT_FAULTS_PROGRAM})

# The host compiles no program code of its own in this build.
set_target_properties(glifon_core PROPERTIES EXCLUDE_FROM_ALL ON)
set(GLIFON_PROGRAM glifon_nt)
set(GLIFON_PROGRAM_FILE ${GLIFON_NT_PROGRAM_FILE})
set(GLIFON_UNIT_TESTS OFF)
set(GLIFON_E2E_DEFINITIONS GLIFON_NT_CLIPBOARD_TOOL="${GLIFON_NT_CLIPBOARD_TOOL}"
                           GLIFON_NT_FAULTS_PROGRAM="${GLIFON_NT_FAULTS_PROGRAM}")
# Every case runs inside the wine session that the fixture below starts and ends.
set(GLIFON_E2E_TEST_PROPERTIES FIXTURES_REQUIRED wine_session)

# The wine session of the tests (tests/e2e/nt/wine-session.in) and the launcher that runs a
# Windows program in it; the nt test presets name the launcher in GLIFON_LAUNCHER.
function(glifon_add_platform_tests)
  set(GLIFON_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
  configure_file(${PROJECT_SOURCE_DIR}/tests/e2e/nt/wine-session.in
                 ${CMAKE_BINARY_DIR}/wine-session @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  configure_file(${PROJECT_SOURCE_DIR}/tests/e2e/nt/wine-run.in
                 ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_test(NAME wine_session.start COMMAND ${CMAKE_BINARY_DIR}/wine-session start)
  set_tests_properties(wine_session.start PROPERTIES FIXTURES_SETUP wine_session)
  add_test(NAME wine_session.stop COMMAND ${CMAKE_BINARY_DIR}/wine-session stop)
  set_tests_properties(wine_session.stop PROPERTIES FIXTURES_CLEANUP wine_session)
endfunction()
