# Gives a project that builds this repository inside its own, and that
# cannot build it with its own compilers, the program as the imported target
# bmp_byte_table::bmp_byte_table, ready to run on the build machine:
#
# - BMP_BYTE_TABLE_EXECUTABLE, when set, names a program that is already
#   there (installed once, say), and nothing is built;
# - otherwise the program is built for the build machine in a nested build
#   of its own, with the build machine's C++ compiler and no toolchain file.
#
# A project that cross-compiles (for an AVR, a Z80, ...) would otherwise
# build the program with its target's compiler, which cannot run it; one
# with no C or C++ of its own (assembler only) would archive it with its
# assembler's binutils. The nested build configures none of this project's
# tests, fuzzing or packaging into the caller's build.

set(BMP_BYTE_TABLE_EXECUTABLE "" CACHE FILEPATH
    "An existing bmp_byte_table program to run instead of building one")
if(BMP_BYTE_TABLE_EXECUTABLE)
    # A relative path is taken from the top of the build, where it was given.
    get_filename_component(given_program "${BMP_BYTE_TABLE_EXECUTABLE}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
    if(NOT EXISTS "${given_program}" OR IS_DIRECTORY "${given_program}")
        message(FATAL_ERROR "BMP_BYTE_TABLE_EXECUTABLE is '${BMP_BYTE_TABLE_EXECUTABLE}', which is not a program")
    endif()
    add_executable(bmp_byte_table::bmp_byte_table IMPORTED GLOBAL)
    set_target_properties(bmp_byte_table::bmp_byte_table PROPERTIES IMPORTED_LOCATION "${given_program}")
    return()
endif()

# The build machine's compiler, found apart from the caller's: CXX in the
# environment, or the caller's CMAKE_CXX_COMPILER, may well name the cross
# compiler. A Visual Studio build picks its own.
if(NOT CMAKE_GENERATOR MATCHES "^Visual Studio")
    find_program(BMP_BYTE_TABLE_HOST_CXX_COMPILER NAMES c++ g++ clang++ cl NO_CMAKE_FIND_ROOT_PATH
        DOC "The build machine's C++ compiler, for the bmp_byte_table program")
    if(NOT BMP_BYTE_TABLE_HOST_CXX_COMPILER)
        message(FATAL_ERROR "bmp_byte_table: no C++ compiler for the build machine was found to build the program "
                            "with; set BMP_BYTE_TABLE_HOST_CXX_COMPILER to one, or BMP_BYTE_TABLE_EXECUTABLE to "
                            "an installed bmp_byte_table")
    endif()
    set(host_compiler_argument -DCMAKE_CXX_COMPILER=${BMP_BYTE_TABLE_HOST_CXX_COMPILER})
endif()

set(host_build_dir ${CMAKE_CURRENT_BINARY_DIR}/host)
set(host_program ${host_build_dir}/bin/bmp_byte_table)
if(CMAKE_HOST_WIN32)
    string(APPEND host_program .exe)
endif()

# Always a Release program, in one known place whatever configuration a
# multi-configuration generator builds.
set(host_output_arguments -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${host_build_dir}/bin)
set(host_configs Release Debug RelWithDebInfo MinSizeRel ${CMAKE_CONFIGURATION_TYPES})
list(REMOVE_DUPLICATES host_configs)
foreach(config IN LISTS host_configs)
    string(TOUPPER ${config} config)
    list(APPEND host_output_arguments -DCMAKE_RUNTIME_OUTPUT_DIRECTORY_${config}=${host_build_dir}/bin)
endforeach()
get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(host_build_command "")
if(multi_config)
    set(host_build_command BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --config Release --target bmp_byte_table)
endif()

include(ExternalProject)
# The caller's environment may point the nested build at the target: a
# toolchain file, compilers or their flags.
ExternalProject_Add(bmp_byte_table_host_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${host_build_dir}
    CMAKE_COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=CC --unset=CXX
        --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS --unset=CPPFLAGS ${CMAKE_COMMAND}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_TESTS=OFF ${host_compiler_argument}
        ${host_output_arguments}
    ${host_build_command}
    # The nested build knows best whether the program's sources changed.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_program}
    INSTALL_COMMAND ""
    EXCLUDE_FROM_ALL ON)

add_executable(bmp_byte_table::bmp_byte_table IMPORTED GLOBAL)
set_target_properties(bmp_byte_table::bmp_byte_table PROPERTIES IMPORTED_LOCATION ${host_program})
# Followed in the imported target's place by every target that runs it.
add_dependencies(bmp_byte_table::bmp_byte_table bmp_byte_table_host_build)
