# Cross-building the Linux programs for 64-bit ARM on Debian, with its cross compiler
# (g++-aarch64-linux-gnu) and the arm64 libraries installed beside the build machine's own
# (dpkg --add-architecture arm64; tools/deps.sh arm64 does both): cmake --preset arm64, or
# -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(BRIXSEL_CROSS_TRIPLET aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${BRIXSEL_CROSS_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${BRIXSEL_CROSS_TRIPLET}-g++ REQUIRED)

# Debian's multiarch layout: the arm64 libraries and their CMake files lie under
# /usr/lib/aarch64-linux-gnu, beside the build machine's, and only those are to be found.
set(CMAKE_LIBRARY_ARCHITECTURE ${BRIXSEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${BRIXSEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The tests' programs run through qemu-user on the build machine. Programs that the tests
# start themselves need the kernel to hand aarch64 programs to qemu (binfmt_misc, which
# tools/arm64.sh registers where it can).
find_program(BRIXSEL_QEMU NAMES qemu-aarch64-static qemu-aarch64)
if(BRIXSEL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRIXSEL_QEMU})
endif()
