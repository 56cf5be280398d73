# Warning, sanitizer and hardening settings shared by every target of the
# project.

option(BMP_BYTE_TABLE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(BMP_BYTE_TABLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BMP_BYTE_TABLE_STATIC_RUNTIME "Link the C++ runtime into the program" ON)
option(BMP_BYTE_TABLE_HARDENING "Build with the protections Debian gives its packages" ON)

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

# Linked statically as a whole (-static, as the release's and the cross
# builds' programs are), not only its C++ runtime.
set(bmp_byte_table_links_statically OFF)
if(CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
    set(bmp_byte_table_links_statically ON)
endif()

# What Debian's packages get: a stack protector, fortified libc calls, stack
# clash and control-flow protection, a position-independent program whose
# relocations are read-only and bound at start. Left out of the sanitizer and
# fuzzer builds, whose instrumentation does the checking there.
if(BMP_BYTE_TABLE_HARDENING AND NOT BMP_BYTE_TABLE_SANITIZE AND NOT MINGW
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckCXXCompilerFlag)
    include(CheckCXXSourceCompiles)
    include(CheckPIESupported)
    add_compile_options(-fstack-protector-strong)
    # A flag the compiler takes with only a warning protects nothing, and
    # would fail every build that has warnings as errors (clang for 64-bit
    # ARM macOS).
    set(CMAKE_REQUIRED_FLAGS -Werror)
    check_cxx_compiler_flag(-fstack-clash-protection bmp_byte_table_has_stack_clash_protection)
    unset(CMAKE_REQUIRED_FLAGS)
    if(bmp_byte_table_has_stack_clash_protection)
        add_compile_options(-fstack-clash-protection)
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
        add_compile_options(-fcf-protection)
    endif()
    # Only where the compiler does not set it already, and only with the
    # optimisation that it needs (glibc warns without).
    check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE
#error set by the compiler
#endif
int main() { return 0; }" bmp_byte_table_fortify_unset)
    if(bmp_byte_table_fortify_unset)
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    endif()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    check_pie_supported()
    if(NOT APPLE)  # ELF's; macOS's linker has no -z
        add_link_options(-Wl,-z,relro,-z,now)
    endif()
    # A static program is a static PIE where the C library has the start-up
    # code for one (glibc's rcrt1.o: x86-64, 64-bit ARM and i686 have it,
    # Debian's armel does not), so that it too is loaded at a random
    # address: -static-pie in the place of both -static and the -pie that
    # CMake links a position-independent program with.
    if(bmp_byte_table_links_statically)
        set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
        set(saved_linker_flags "${CMAKE_EXE_LINKER_FLAGS}")
        set(CMAKE_EXE_LINKER_FLAGS "")
        check_cxx_source_compiles("int main() { return 0; }" bmp_byte_table_links_static_pie)
        set(CMAKE_EXE_LINKER_FLAGS "${saved_linker_flags}")
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
        if(bmp_byte_table_links_static_pie)
            string(REGEX REPLACE "(^| )-static( |$)" "\\1\\2" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
            set(CMAKE_CXX_LINK_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} -static-pie)
        endif()
    endif()
endif()

# Applies the project's own warnings to a target; third-party code (GoogleTest
# headers, say) is left to its own.
function(bmp_byte_table_warnings target)
    target_compile_options(${target} PRIVATE ${bmp_byte_table_warnings})
    if(BMP_BYTE_TABLE_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The program is started once per picture, thousands of times in a build:
# with the C++ runtime linked in, each start costs about half as much (no
# relocation of a shared libstdc++) and the run needs about 1 MiB less memory.
function(bmp_byte_table_static_runtime target)
    # A program linked statically as a whole has its runtime in it already;
    # -static-libgcc would also break a static PIE's start.
    if(NOT BMP_BYTE_TABLE_STATIC_RUNTIME OR BMP_BYTE_TABLE_SANITIZE OR bmp_byte_table_links_statically)
        return()
    endif()
    if(MINGW)
        target_link_options(${target} PRIVATE -static)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()

# A Windows program's header records when it was linked unless told not
# to; left out, two builds of one commit give the same bytes.
if(MINGW)
    add_link_options(-Wl,--no-insert-timestamp)
endif()
