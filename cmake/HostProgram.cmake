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
    # Run once, so that another machine's program, a file that may not be
    # run or another tool stops here, not in the middle of the build: with
    # no arguments the converter prints its usage line and exits with 1.
    execute_process(COMMAND "${given_program}" RESULT_VARIABLE given_status
        OUTPUT_VARIABLE given_output ERROR_VARIABLE given_output TIMEOUT 10)
    string(STRIP "${given_output}" given_output)
    if(NOT given_status STREQUAL "1" OR NOT given_output STREQUAL "Syntax: input_file output_file")
        message(FATAL_ERROR "BMP_BYTE_TABLE_EXECUTABLE is '${BMP_BYTE_TABLE_EXECUTABLE}', which does not run here "
                            "as bmp_byte_table (it gave '${given_output}', status '${given_status}'); name a "
                            "bmp_byte_table program of this machine, or unset it to build one")
    endif()
    add_executable(bmp_byte_table::bmp_byte_table IMPORTED GLOBAL)
    set_target_properties(bmp_byte_table::bmp_byte_table PROPERTIES IMPORTED_LOCATION "${given_program}")
    return()
endif()

# The build machine's compiler, found apart from the caller's: CXX in the
# environment, or the caller's CMAKE_CXX_COMPILER, may well name the cross
# compiler. A Visual Studio build picks its own.
set(host_compiler "")
if(NOT CMAKE_GENERATOR MATCHES "^Visual Studio")
    find_program(BMP_BYTE_TABLE_HOST_CXX_COMPILER NAMES c++ g++ clang++ cl NO_CMAKE_FIND_ROOT_PATH
        DOC "The build machine's C++ compiler, for the bmp_byte_table program")
    if(NOT BMP_BYTE_TABLE_HOST_CXX_COMPILER)
        # Windows machines seldom have a C++ compiler for the build machine
        # beside a vendor's cross toolchain: there the release's program is
        # the usual way.
        set(windows_way "")
        if(CMAKE_HOST_WIN32)
            string(CONCAT windows_way " (on Windows the usual way is the release's "
                "bmp_byte_table-${PROJECT_VERSION}-x86_64-windows.zip, unpacked, with find_package(bmp_byte_table) in "
                "place of add_subdirectory or FetchContent: see docs/cmake.md)")
        endif()
        message(FATAL_ERROR "bmp_byte_table: no C++ compiler for the build machine was found to build the program "
                            "with; set BMP_BYTE_TABLE_HOST_CXX_COMPILER to one, or BMP_BYTE_TABLE_EXECUTABLE to "
                            "an installed bmp_byte_table${windows_way}")
    endif()
    # A name given by the user is looked for on the PATH, as CMake would.
    set(host_compiler "${BMP_BYTE_TABLE_HOST_CXX_COMPILER}")
    if(NOT IS_ABSOLUTE "${host_compiler}")
        find_program(host_compiler_found NAMES "${host_compiler}" NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
        set(host_compiler "${host_compiler_found}")
    endif()
    if(NOT EXISTS "${host_compiler}" OR IS_DIRECTORY "${host_compiler}")
        message(FATAL_ERROR "BMP_BYTE_TABLE_HOST_CXX_COMPILER is '${BMP_BYTE_TABLE_HOST_CXX_COMPILER}', which is "
                            "not a program; name the build machine's C++ compiler (g++, say)")
    endif()
endif()

# The nested build lives in host/build; host_settings.cmake holds everything
# it is configured with, and the build step configures it afresh, from an
# empty folder, whenever that changes (or its cache is gone). So no reset
# of its cache, such as CMake's own on a new compiler, can lose a setting,
# and the program in host/bin always comes from today's sources and
# compiler. The make program and Visual Studio instance are the caller's,
# so that the nested build can run at all; nothing of the target's is.
# The program's folder is kept apart from the nested build, which may be
# emptied: a build tool makes the program's folder before the step runs,
# and another build's step at once must not take it away meanwhile.
set(host_build_dir ${CMAKE_CURRENT_BINARY_DIR}/host/build)
set(host_program_dir ${CMAKE_CURRENT_BINARY_DIR}/host/bin)
set(host_program ${host_program_dir}/bmp_byte_table)
if(CMAKE_HOST_WIN32)
    string(APPEND host_program .exe)
endif()
set(host_settings ${CMAKE_CURRENT_BINARY_DIR}/host_settings.cmake)
file(CONFIGURE OUTPUT ${host_settings} CONTENT [[
set(host_source_dir [==[@PROJECT_SOURCE_DIR@]==])
set(host_build_dir [==[@host_build_dir@]==])
set(host_program_dir [==[@host_program_dir@]==])
set(host_generator [==[@CMAKE_GENERATOR@]==])
set(host_generator_instance [==[@CMAKE_GENERATOR_INSTANCE@]==])
set(host_make_program [==[@CMAKE_MAKE_PROGRAM@]==])
set(host_cxx_compiler [==[@host_compiler@]==])
]] @ONLY)

# Runs in every build, under a lock, so that two builds of one tree at once
# (two configurations of a multi-configuration generator) take turns; the
# nested build knows best whether the program's sources changed, and
# leaves the program's time alone when they did not.
add_custom_target(bmp_byte_table_host_build
    COMMAND ${CMAKE_COMMAND} -D host_settings=${host_settings} -P ${CMAKE_CURRENT_LIST_DIR}/HostProgramBuild.cmake
    BYPRODUCTS ${host_program}
    COMMENT "Bringing the build machine's bmp_byte_table up to date"
    VERBATIM)

add_executable(bmp_byte_table::bmp_byte_table IMPORTED GLOBAL)
set_target_properties(bmp_byte_table::bmp_byte_table PROPERTIES IMPORTED_LOCATION ${host_program})
# Followed in the imported target's place by every target that runs it.
add_dependencies(bmp_byte_table::bmp_byte_table bmp_byte_table_host_build)
