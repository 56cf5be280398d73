# bmp_byte_table_add_listings(TARGET <target> PICTURES <picture>...
#                             [OUTPUT_DIRECTORY <dir>] [LISTINGS <variable>]
#                             [LISTINGS_TARGET <variable>] [DEPENDS <target>...])
#
# Converts each picture into <dir>/<name>.s, where <name> is the picture's
# file name without .bmp, and makes <target> depend on the listings, so that
# building it remakes every listing whose picture or converter changed, and
# only those. Relative pictures are taken from the calling source folder;
# <dir> defaults to the calling binary folder, and a relative <dir> is taken
# from there. The conversions wait for the DEPENDS targets, which may make
# pictures. LISTINGS sets <variable> in the caller's scope to the listings'
# paths, LISTINGS_TARGET to the name of the target that makes them: a
# command of the caller's own that reads them depends on both.
#
# A listing has no label of its own: an assembler source of the target puts
# one and then .include "<name>.s". So <dir> joins the target's include
# folders, and every assembler source of the target is reassembled when a
# listing changes. Under Ninja with a GNU assembler, the assembler's own
# dependency file names exactly the listings each source includes; under
# every other generator or assembler each assembler source depends on all of
# the call's listings (CMake's dependency scan of makefiles does not read
# .include). An assembler source is one whose LANGUAGE is one of CMake's ASM
# languages, or, with no LANGUAGE set, whose extension is .s, .S, .asm or
# .nasm; sources added to the target after this call count too. C and C++
# sources are left alone.
#
# Every call that cannot work stops the configuration: an unknown or
# valueless keyword, an empty picture, one that neither exists nor is made
# by a custom command (unless DEPENDS is given), a target that is imported,
# an alias or an interface library, and two calls' pictures that would make
# one listing.
#
# Uses the program bmp_byte_table::bmp_byte_table: the installed one after
# find_package(bmp_byte_table), the one built alongside after
# add_subdirectory or FetchContent.

# The policies this file is written for, whatever the project that loads it
# sets: a function keeps those in effect where it was defined.
cmake_policy(PUSH)
cmake_policy(VERSION 3.21...3.25)

function(bmp_byte_table_add_listings)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT_DIRECTORY;LISTINGS;LISTINGS_TARGET" "PICTURES;DEPENDS")
    set(me bmp_byte_table_add_listings)
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "${me}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    foreach(keyword IN LISTS arg_KEYWORDS_MISSING_VALUES)
        if(keyword MATCHES "^LISTINGS")
            message(FATAL_ERROR "${me}: ${keyword} needs the name of a variable")
        endif()
        message(FATAL_ERROR "${me}: ${keyword} is given no value")
    endforeach()
    if(NOT arg_TARGET OR NOT TARGET ${arg_TARGET})
        message(FATAL_ERROR "${me}: TARGET must name an existing target (given: '${arg_TARGET}')")
    endif()
    get_target_property(aliased ${arg_TARGET} ALIASED_TARGET)
    if(aliased)
        message(FATAL_ERROR "${me}: TARGET ${arg_TARGET} is an alias; name the target itself (${aliased})")
    endif()
    get_target_property(imported ${arg_TARGET} IMPORTED)
    if(imported)
        message(FATAL_ERROR "${me}: TARGET ${arg_TARGET} is an imported target; "
                            "listings can only be added to a target this project builds")
    endif()
    # Its consumers' sources are the ones that include the listings, and a
    # call cannot know them: they would find the listings' folder but not be
    # reassembled when a picture changes.
    get_target_property(target_type ${arg_TARGET} TYPE)
    if(target_type STREQUAL "INTERFACE_LIBRARY")
        message(FATAL_ERROR "${me}: TARGET ${arg_TARGET} is an interface library, which assembles nothing itself; "
                            "name the target whose assembler sources include the listings (one call for each, "
                            "each with its own OUTPUT_DIRECTORY), or make them for a custom target and use "
                            "LISTINGS and LISTINGS_TARGET")
    endif()
    if(NOT DEFINED arg_PICTURES)
        message(FATAL_ERROR "${me}: no PICTURES given for ${arg_TARGET}")
    endif()
    set(output_directory ${CMAKE_CURRENT_BINARY_DIR})
    if(arg_OUTPUT_DIRECTORY)
        get_filename_component(output_directory "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    file(MAKE_DIRECTORY ${output_directory})

    set(listings "")
    set(pictures_to_find "")
    # An empty string would name the calling folder itself.
    if(arg_PICTURES STREQUAL "" OR arg_PICTURES MATCHES "(^;|;;|;$)")
        message(FATAL_ERROR "${me}: an empty picture for ${arg_TARGET} (an empty string, or an empty element "
                            "of a list)")
    endif()
    foreach(given IN LISTS arg_PICTURES)
        get_filename_component(picture "${given}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        if(NOT EXISTS "${picture}")
            # A custom command further on may still make it.
            list(APPEND pictures_to_find "${given}" "${picture}")
        endif()
        get_filename_component(name "${picture}" NAME)
        string(REGEX REPLACE "\\.[bB][mM][pP]$" "" name "${name}")
        set(listing ${output_directory}/${name}.s)
        # Kept for the whole configuration, so that calls for other targets
        # into the same folder are checked as well.
        get_property(earlier GLOBAL PROPERTY bmp_byte_table_listing_of:${listing})
        if(earlier)
            list(GET earlier 0 earlier_picture)
            list(GET earlier 1 earlier_target)
            if(earlier_picture STREQUAL picture)
                set(what "${picture} is converted twice into ${listing}, for ${earlier_target} and for ${arg_TARGET}")
            else()
                set(what "${earlier_picture} (for ${earlier_target}) and ${picture} (for ${arg_TARGET}) would both "
                         "be converted into ${listing}")
            endif()
            message(FATAL_ERROR "${me}: ${what}. Give each call an OUTPUT_DIRECTORY of its own, or convert the "
                                "picture in one call and give its listings to the other targets with LISTINGS "
                                "and LISTINGS_TARGET")
        endif()
        set_property(GLOBAL PROPERTY bmp_byte_table_listing_of:${listing} "${picture};${arg_TARGET}")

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
    if(arg_DEPENDS)
        add_dependencies(${listings_target} ${arg_DEPENDS})
    endif()

    # At the end of the top folder, once every source of the target and
    # every custom command is known. The values are written into the calls
    # now: a deferred call would otherwise read its variables then.
    if(pictures_to_find AND NOT arg_DEPENDS)
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
            _bmp_byte_table_pictures_are_made [[${arg_TARGET}]] [[${CMAKE_CURRENT_SOURCE_DIR}]] [[${pictures_to_find}]])")
    endif()
    # A custom target has no sources to assemble.
    if(NOT target_type STREQUAL "UTILITY")
        target_include_directories(${arg_TARGET} PRIVATE ${output_directory})
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
            _bmp_byte_table_assembler_sources_depend_on [[${arg_TARGET}]] [[${listings}]] [[${output_directory}]])")
    endif()
    if(arg_LISTINGS)
        set(${arg_LISTINGS} ${listings} PARENT_SCOPE)
    endif()
    if(arg_LISTINGS_TARGET)
        set(${arg_LISTINGS_TARGET} ${listings_target} PARENT_SCOPE)
    endif()
endfunction()

# Stops the configuration for a picture that does not exist and that no
# custom command makes. pictures holds each picture as given, then its path.
function(_bmp_byte_table_pictures_are_made target caller_dir pictures)
    set(keywords TARGET PICTURES OUTPUT_DIRECTORY LISTINGS LISTINGS_TARGET DEPENDS)
    while(pictures)
        list(POP_FRONT pictures given picture)
        get_source_file_property(generated "${picture}" DIRECTORY "${caller_dir}" GENERATED)
        if(EXISTS "${picture}" OR generated)
            continue()
        endif()
        set(hint "")
        string(TOUPPER "${given}" upper)
        if(given MATCHES "^[A-Z][A-Z0-9_]*$" OR upper IN_LIST keywords)
            list(JOIN keywords ", " keyword_list)
            set(hint " '${given}' reads as a misspelt keyword: the keywords are ${keyword_list}, in capitals.")
        endif()
        message(FATAL_ERROR "bmp_byte_table_add_listings: the picture ${picture} for ${target} does not exist, "
                            "and no custom command makes it.${hint} A picture that a target of another folder "
                            "makes needs that target in DEPENDS.")
    endwhile()
endfunction()

# Makes every assembler source of target depend on the listings, where the
# generator and the assembler do not track .include themselves, and hands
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
    get_target_property(binary_dir ${target} BINARY_DIR)
    # Whatever file a generator expression names, the generator may follow
    # its includes itself.
    _bmp_byte_table_tracks_includes(ASM generator_follows_asm)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
            # Said of the ones that name an assembler source.
            if(NOT generator_follows_asm AND source MATCHES "\\.(s|S|asm|nasm)([^A-Za-z0-9_]|$)")
                message(WARNING "bmp_byte_table_add_listings: ${target}'s source ${source} is named by a generator "
                                "expression, whose file is known only when the build is generated, so it is not "
                                "reassembled when a listing changes. Name the file plainly, or give it the "
                                "listings (LISTINGS) as OBJECT_DEPENDS yourself.")
            endif()
            continue()
        endif()
        # As CMake itself takes a relative source: in the source folder, or,
        # where it is not there, a file generated in the binary folder.
        if(NOT IS_ABSOLUTE "${source}")
            set(generated FALSE)
            if(NOT EXISTS "${source_dir}/${source}")
                get_source_file_property(generated "${binary_dir}/${source}" TARGET_DIRECTORY ${target} GENERATED)
            endif()
            if(generated)
                set(source "${binary_dir}/${source}")
            else()
                set(source "${source_dir}/${source}")
            endif()
        endif()
        get_source_file_property(language "${source}" TARGET_DIRECTORY ${target} LANGUAGE)
        get_filename_component(extension "${source}" LAST_EXT)
        if(NOT language AND extension MATCHES "^\\.(s|S)$" AND "ASM" IN_LIST languages)
            set(language ASM)
        endif()
        if(language)
            if(NOT language MATCHES "^ASM")
                continue()
            endif()
        elseif(NOT extension MATCHES "^\\.(s|S|asm|nasm)$")
            continue()
        endif()
        # Ninja reads the dependency file that GNU as writes (--MD): it names
        # the listings each source includes, and nothing else is needed.
        _bmp_byte_table_tracks_includes("${language}" tracked)
        if(NOT tracked)
            set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${listings})
        endif()
    endforeach()
endfunction()

# Sets result to true where the generator reads the dependency files that
# the assembler of language writes, and they name what .include takes in:
# Ninja with GNU as itself (not a compiler driver, whose files name only
# what the preprocessor read).
function(_bmp_byte_table_tracks_includes language result)
    set(tracked FALSE)
    if(CMAKE_GENERATOR MATCHES "^Ninja" AND CMAKE_${language}_COMPILER_ID_VENDOR_MATCH STREQUAL "GNU assembler"
       AND CMAKE_DEPFILE_FLAGS_${language})
        set(tracked TRUE)
    endif()
    set(${result} ${tracked} PARENT_SCOPE)
endfunction()

cmake_policy(POP)
