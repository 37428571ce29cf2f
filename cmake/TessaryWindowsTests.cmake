# Tests of a Windows build made on Linux: GoogleTest built from Debian's sources with the cross
# compiler, and the test programs run through Wine with a private prefix in the build folder.
#
# Wine takes seconds to start, so each test program is one CTest test rather than one per test
# case: gtest_discover_tests is replaced here by a single add_test per program.

set(TESSARY_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for the target (Debian package googletest)")
if(NOT EXISTS ${TESSARY_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${TESSARY_GTEST_SOURCE_DIR}: install the Debian "
                      "package googletest or set TESSARY_GTEST_SOURCE_DIR")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
# The sources define GTest::gtest and GTest::gtest_main themselves.
add_subdirectory(${TESSARY_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Debian keeps wine64 outside PATH.
find_program(TESSARY_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(TESSARY_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(TESSARY_WINE)
  # Headless (no DISPLAY), quiet, and never touching the user's own ~/.wine.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEPREFIX=${TESSARY_WINEPREFIX} WINEDEBUG=-all
      ${TESSARY_WINE})
else()
  message(STATUS "Wine not found: the Windows tests are built but cannot run here")
endif()

# The prefix is made before any test uses it, with Wine's null display driver: the programs
# create windows (Qt's message windows, the offscreen platform's) with no X server to show
# them on. Tests that show Wine's windows on an X server use prefixes of their own.
add_test(NAME wine_prefix
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEPREFIX=${TESSARY_WINEPREFIX} WINEDEBUG=-all
          ${TESSARY_WINE} reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300
                     LABELS windows)

# A test of the Windows build, run under Wine in the prepared prefix.
function(tessary_wine_test name)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS windows
                       FIXTURES_REQUIRED wine_prefix)
endfunction()

# A GoogleTest program of the Windows build as one test, through wine_gtest.py (which starts it
# once more only when Wine did not start it at all).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(tessary_wine_gtest target)
  add_test(NAME ${target}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/windows/wine_gtest.py
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>)
  tessary_wine_test(${target})
endfunction()

function(gtest_discover_tests target)
  tessary_wine_gtest(${target})
endfunction()
