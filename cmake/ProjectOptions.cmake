# Warning and sanitizer settings shared by every target of the project.

option(BMP_BYTE_TABLE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(BMP_BYTE_TABLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BMP_BYTE_TABLE_STATIC_RUNTIME "Link the C++ runtime into the program" ON)

set(bmp_byte_table_warnings
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)

option(BMP_BYTE_TABLE_FUZZ "Build the libFuzzer target bmp_byte_table_fuzz (clang++ only)" OFF)

if(BMP_BYTE_TABLE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "BMP_BYTE_TABLE_FUZZ needs clang++ (libFuzzer)")
    endif()
    # Coverage feedback for the fuzzer, and the sanitizers it relies on.
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(BMP_BYTE_TABLE_SANITIZE ON)
endif()

if(BMP_BYTE_TABLE_SANITIZE)
    # Halt on the first report: a sanitizer finding is a failed test.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Applies the project's own warnings to a target; third-party code (GoogleTest
# headers, say) is left to its own.
function(bmp_byte_table_harden target)
    target_compile_options(${target} PRIVATE ${bmp_byte_table_warnings})
    if(BMP_BYTE_TABLE_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The program is started once per picture, thousands of times in a build:
# with the C++ runtime linked in, each start costs about half as much (no
# relocation of a shared libstdc++) and the run needs about 1 MiB less memory.
function(bmp_byte_table_static_runtime target)
    if(NOT BMP_BYTE_TABLE_STATIC_RUNTIME OR BMP_BYTE_TABLE_SANITIZE)
        return()
    endif()
    if(MINGW)
        target_link_options(${target} PRIVATE -static)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
