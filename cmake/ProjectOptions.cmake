# Warning and sanitizer settings shared by every target of the project.

option(BMP_BYTE_TABLE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(BMP_BYTE_TABLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(bmp_byte_table_warnings
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast)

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
