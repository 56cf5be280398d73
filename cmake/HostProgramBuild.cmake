# The build step of the nested build that makes the program for the build
# machine (see HostProgram.cmake), run as a script by every build:
#   cmake -D host_settings=FILE -P HostProgramBuild.cmake
# FILE sets host_source_dir, host_build_dir, host_program_dir, host_generator,
# host_generator_instance, host_make_program and host_cxx_compiler.
# Prints nothing unless something fails.
cmake_minimum_required(VERSION 3.21)
include(${host_settings})

# Two builds of the caller's tree at once (two configurations) would
# otherwise configure or build one folder together.
file(LOCK ${host_settings}.lock GUARD PROCESS TIMEOUT 3600 RESULT_VARIABLE lock_result)
if(lock_result)
    message(FATAL_ERROR "bmp_byte_table: could not lock ${host_settings}.lock: ${lock_result}")
endif()

# Configured afresh whenever a setting changed or the cache is gone: a kept
# cache that CMake resets itself (on a new compiler, say) would lose them.
set(configured_with ${host_build_dir}/host_settings.cmake)
file(READ ${host_settings} wanted)
set(current "")
if(EXISTS ${configured_with} AND EXISTS ${host_build_dir}/CMakeCache.txt)
    file(READ ${configured_with} current)
endif()

# What the caller's environment may say of the target, and the caller's
# make's job server, which the nested make cannot reach.
foreach(variable CMAKE_TOOLCHAIN_FILE CC CXX CFLAGS CXXFLAGS LDFLAGS CPPFLAGS MAKEFLAGS MFLAGS MAKELEVEL)
    unset(ENV{${variable}})
endforeach()

if(NOT current STREQUAL wanted)
    file(REMOVE_RECURSE ${host_build_dir})
    set(arguments -S ${host_source_dir} -B ${host_build_dir} -G ${host_generator} --no-warn-unused-cli
        -DCMAKE_BUILD_TYPE=Release -DBMP_BYTE_TABLE_TESTS=OFF
        # One folder for the program, whatever the configuration.
        "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$<1:${host_program_dir}>")
    if(host_generator_instance)
        list(APPEND arguments -DCMAKE_GENERATOR_INSTANCE=${host_generator_instance})
    endif()
    if(host_make_program)
        list(APPEND arguments -DCMAKE_MAKE_PROGRAM=${host_make_program})
    endif()
    if(host_cxx_compiler)
        list(APPEND arguments -DCMAKE_CXX_COMPILER=${host_cxx_compiler})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} RESULT_VARIABLE status
        OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "bmp_byte_table: configuring the program for the build machine in "
                            "${host_build_dir} failed:\n${output}")
    endif()
    file(WRITE ${configured_with} "${wanted}")
endif()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${host_build_dir} --config Release --target bmp_byte_table
    --parallel ${cores} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "bmp_byte_table: building the program for the build machine in "
                        "${host_build_dir} failed:\n${output}")
endif()
