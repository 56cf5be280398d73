# Cross-builds for 64-bit RISC-V Linux, as on a VisionFive 2 or a Milk-V
# board (Debian: g++-riscv64-linux-gnu qemu-user-static):
#   cmake -S . -B build-riscv64-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
#   cmake --build build-riscv64-linux-gnu --parallel && ctest --test-dir build-riscv64-linux-gnu
# The tests run under qemu-user.
set(cross_triple riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
