# Cross-building the Windows programs on Debian with mingw-w64 (packages g++-mingw-w64-x86-64
# and, to run them, wine): cmake --preset windows, or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake.
# The posix thread model is the one whose C++ run-time has std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRIXSEL_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${BRIXSEL_MINGW_PREFIX}-gcc-posix ${BRIXSEL_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${BRIXSEL_MINGW_PREFIX}-g++-posix ${BRIXSEL_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${BRIXSEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRIXSEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests and the example run go through wine on the build machine.
find_program(BRIXSEL_WINE NAMES wine wine64)
if(BRIXSEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRIXSEL_WINE})
endif()
