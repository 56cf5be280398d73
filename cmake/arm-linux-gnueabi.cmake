# Cross-builds for 32-bit ARM from ARMv6 on, as on a Raspberry Pi 1, Zero
# or Zero W (Debian: g++-arm-linux-gnueabi qemu-user-static). Debian's armel
# toolchain makes ARMv5TE code; linked statically, the program runs on every
# 32-bit ARM Linux, armhf systems among them, where armhf's own C library
# needs ARMv7.
#   cmake -S . -B build-arm-linux-gnueabi -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake
#   cmake --build build-arm-linux-gnueabi --parallel && ctest --test-dir build-arm-linux-gnueabi
# The tests run under qemu-user as an ARM1176, the Raspberry Pi 1's CPU
# (machines.txt).
set(cross_triple arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
