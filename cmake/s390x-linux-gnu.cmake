# Cross-builds for big-endian 64-bit IBM Z (Debian: g++-s390x-linux-gnu qemu-user-static):
#   cmake -S . -B build-s390x-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
#   cmake --build build-s390x-linux-gnu --parallel && ctest --test-dir build-s390x-linux-gnu
# The tests run under qemu-user.
set(cross_triple s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
