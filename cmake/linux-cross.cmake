# What the Linux cross toolchain files share; each sets cross_triple (the
# Debian toolchain's prefix), cross_processor and cross_qemu first, and
# cross_qemu_cpu where the tests are to run on a CPU of its own. The
# programs are linked statically, so that qemu-user runs them with no
# libraries of the target installed, and CTest runs every test program
# under qemu-user; -DBMP_BYTE_TABLE_CROSS_DYNAMIC=ON links them against the
# target's C library instead, as a Debian package of the program has it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})

find_program(CMAKE_C_COMPILER NAMES ${cross_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)
find_program(BMP_BYTE_TABLE_QEMU NAMES ${cross_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BMP_BYTE_TABLE_QEMU})
if(cross_qemu_cpu)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${cross_qemu_cpu})
endif()

if(NOT BMP_BYTE_TABLE_CROSS_DYNAMIC)
    set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
