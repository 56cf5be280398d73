# bmp_byte_table_add_listings(TARGET <target> PICTURES <picture>...
#                             [OUTPUT_DIRECTORY <dir>] [LISTINGS <variable>])
#
# Converts each picture into <dir>/<name>.s, where <name> is the picture's
# file name without .bmp, and makes <target> depend on the listings, so that
# building it remakes every listing whose picture or converter changed, and
# only those. Relative pictures are taken from the calling source folder;
# <dir> defaults to the calling binary folder, and a relative <dir> is taken
# from there. Two pictures whose listings would have one path are an error.
#
# A listing has no label of its own: an assembler source of the target puts
# one and then .include "<name>.s". So, for a target with sources, <dir>
# joins its include folders, and every assembler source of the target is
# reassembled when a listing changes, whichever generator builds it (CMake's
# own dependency scan of makefiles does not read .include). An assembler
# source is one whose LANGUAGE is one of CMake's ASM languages, or, with no
# LANGUAGE set, whose extension is .s, .S, .asm or .nasm; sources added to
# the target after this call count too. C and C++ sources are left alone.
# LISTINGS sets <variable> in the caller's scope to the listings' paths.
#
# Uses the program bmp_byte_table::bmp_byte_table: the installed one after
# find_package(bmp_byte_table), the one built alongside after
# add_subdirectory or FetchContent.

# The policies this file is written for, whatever the project that loads it
# sets: a function keeps those in effect where it was defined.
cmake_policy(PUSH)
cmake_policy(VERSION 3.21...3.25)

function(bmp_byte_table_add_listings)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT_DIRECTORY;LISTINGS" "PICTURES")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "bmp_byte_table_add_listings: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if("LISTINGS" IN_LIST arg_KEYWORDS_MISSING_VALUES)
        message(FATAL_ERROR "bmp_byte_table_add_listings: LISTINGS needs the name of a variable")
    endif()
    if(NOT arg_TARGET OR NOT TARGET ${arg_TARGET})
        message(FATAL_ERROR "bmp_byte_table_add_listings: TARGET must name an existing target (given: '${arg_TARGET}')")
    endif()
    get_target_property(aliased ${arg_TARGET} ALIASED_TARGET)
    if(aliased)
        message(FATAL_ERROR "bmp_byte_table_add_listings: TARGET ${arg_TARGET} is an alias; name the target "
                            "itself (${aliased})")
    endif()
    get_target_property(imported ${arg_TARGET} IMPORTED)
    if(imported)
        message(FATAL_ERROR "bmp_byte_table_add_listings: TARGET ${arg_TARGET} is an imported target; "
                            "listings can only be added to a target this project builds")
    endif()
    if(NOT arg_PICTURES)
        message(FATAL_ERROR "bmp_byte_table_add_listings: no PICTURES given for ${arg_TARGET}")
    endif()
    set(output_directory ${CMAKE_CURRENT_BINARY_DIR})
    if(arg_OUTPUT_DIRECTORY)
        get_filename_component(output_directory "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    file(MAKE_DIRECTORY ${output_directory})

    set(listings "")
    foreach(picture IN LISTS arg_PICTURES)
        get_filename_component(picture "${picture}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        get_filename_component(name "${picture}" NAME)
        string(REGEX REPLACE "\\.[bB][mM][pP]$" "" name "${name}")
        set(listing ${output_directory}/${name}.s)
        # Kept for the whole configuration, so that calls for other targets
        # into the same folder are checked as well.
        get_property(earlier_picture GLOBAL PROPERTY bmp_byte_table_listing_of:${listing})
        if(earlier_picture)
            message(FATAL_ERROR "bmp_byte_table_add_listings: ${earlier_picture} and ${picture} "
                                "would both be converted into ${listing}")
        endif()
        set_property(GLOBAL PROPERTY bmp_byte_table_listing_of:${listing} "${picture}")

        get_filename_component(picture_name "${picture}" NAME)
        add_custom_command(
            OUTPUT ${listing}
            COMMAND bmp_byte_table::bmp_byte_table ${picture} ${listing}
            DEPENDS ${picture} $<TARGET_FILE:bmp_byte_table::bmp_byte_table>
            COMMENT "Converting ${picture_name} into ${name}.s"
            VERBATIM)
        list(APPEND listings ${listing})
    endforeach()

    # One target per call owns the commands (a command's output may belong
    # to one target only); the caller's target waits for it.
    get_property(call_number TARGET ${arg_TARGET} PROPERTY bmp_byte_table_listing_calls)
    if(NOT call_number)
        set(call_number 0)
    endif()
    math(EXPR call_number "${call_number} + 1")
    set_property(TARGET ${arg_TARGET} PROPERTY bmp_byte_table_listing_calls ${call_number})
    set(listings_target ${arg_TARGET}_bmp_byte_table_listings_${call_number})
    add_custom_target(${listings_target} DEPENDS ${listings})
    add_dependencies(${arg_TARGET} ${listings_target})

    # A custom target has no sources to assemble, an interface library no
    # sources of its own.
    get_target_property(target_type ${arg_TARGET} TYPE)
    if(NOT target_type STREQUAL "UTILITY" AND NOT target_type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${arg_TARGET} PRIVATE ${output_directory})
        # At the end of the top folder, once every source of the target is
        # known. The values are written into the call now: a deferred call
        # would otherwise read its variables then.
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
            _bmp_byte_table_assembler_sources_depend_on [[${arg_TARGET}]] [[${listings}]] [[${output_directory}]])")
    endif()
    if(arg_LISTINGS)
        set(${arg_LISTINGS} ${listings} PARENT_SCOPE)
    endif()
endfunction()

# Makes every assembler source of target depend on the listings, and hands
# the listings' folder to the assembler behind a GCC driver (avr-gcc, say):
# the driver gives its -I folders to the preprocessor only, so .include
# would not find a listing there, where #include in a .S source would.
function(_bmp_byte_table_assembler_sources_depend_on target listings output_directory)
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    foreach(language IN LISTS languages)
        get_filename_component(compiler_name "${CMAKE_${language}_COMPILER}" NAME_WE)
        if(language MATCHES "^ASM" AND CMAKE_${language}_COMPILER_ID STREQUAL "GNU"
           AND NOT compiler_name MATCHES "(^|-)as$")
            target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:${language}>:-Wa,-I${output_directory}>")
        endif()
    endforeach()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        # A generator expression names its files only when the build is
        # generated; such sources are not looked at.
        if(source MATCHES "\\$<")
            continue()
        endif()
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${source_dir})
        get_source_file_property(language "${source}" TARGET_DIRECTORY ${target} LANGUAGE)
        if(language)
            if(NOT language MATCHES "^ASM")
                continue()
            endif()
        else()
            get_filename_component(extension "${source}" LAST_EXT)
            if(NOT extension MATCHES "^\\.(s|S|asm|nasm)$")
                continue()
            endif()
        endif()
        set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${listings})
    endforeach()
endfunction()

cmake_policy(POP)
