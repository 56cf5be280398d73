# Cross-builds for 32-bit x86 (Debian: g++-i686-linux-gnu qemu-user-static):
#   cmake -S . -B build-i686-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
#   cmake --build build-i686-linux-gnu --parallel && ctest --test-dir build-i686-linux-gnu
# The tests run under qemu-user.
set(cross_triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
