# What the Linux cross toolchain files share; each sets cross_triple (the
# Debian toolchain's prefix) and includes this file, which reads the rest
# (processor, qemu-user program and CPU, and the Debian architecture that
# Packaging.cmake takes) off its line of machines.txt. The
# programs are linked statically, so that qemu-user runs them with no
# libraries of the target installed, and CTest runs every test program
# under qemu-user; -DBMP_BYTE_TABLE_CROSS_DYNAMIC=ON links them against the
# target's C library instead.
include(${CMAKE_CURRENT_LIST_DIR}/Machines.cmake)
bmp_byte_table_machine(triple "${cross_triple}" cross)
if(NOT cross_found)
    message(FATAL_ERROR "${CMAKE_PARENT_LIST_FILE}: '${cross_triple}' has no line in ${CMAKE_CURRENT_LIST_DIR}/machines.txt")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})

find_program(CMAKE_C_COMPILER NAMES ${cross_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${cross_triple}-g++ REQUIRED)
find_program(BMP_BYTE_TABLE_QEMU NAMES ${cross_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BMP_BYTE_TABLE_QEMU})
if(cross_cpu)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${cross_cpu})
endif()

if(NOT BMP_BYTE_TABLE_CROSS_DYNAMIC)
    set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
