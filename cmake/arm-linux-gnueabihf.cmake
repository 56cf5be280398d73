# Cross-builds for 32-bit ARM, armhf as on a Raspberry Pi (Debian: g++-arm-linux-gnueabihf qemu-user-static):
#   cmake -S . -B build-arm-linux-gnueabihf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
#   cmake --build build-arm-linux-gnueabihf --parallel && ctest --test-dir build-arm-linux-gnueabihf
# The tests run under qemu-user.
set(cross_triple arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
