# Cross-builds for 64-bit ARM Linux, as on Raspberry Pi OS 64-bit and ARM servers (Debian: g++-aarch64-linux-gnu qemu-user-static):
#   cmake -S . -B build-aarch64-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build-aarch64-linux-gnu --parallel && ctest --test-dir build-aarch64-linux-gnu
# The tests run under qemu-user.
set(cross_triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
