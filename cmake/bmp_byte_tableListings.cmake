# bmp_byte_table_add_listings(TARGET <target> PICTURES <picture>...
#                             [OUTPUT_DIRECTORY <dir>])
#
# Converts each picture into <dir>/<name>.s, where <name> is the picture's
# file name without .bmp, and makes <target> depend on the listings, so that
# building it remakes every listing whose picture or converter changed, and
# only those. Relative pictures are taken from the calling source folder;
# <dir> defaults to the calling binary folder, and a relative <dir> is taken
# from there. Two pictures whose listings would have one path are an error.
#
# Uses the program bmp_byte_table::bmp_byte_table: the installed one after
# find_package(bmp_byte_table), the one built alongside after
# add_subdirectory or FetchContent.
function(bmp_byte_table_add_listings)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT_DIRECTORY" "PICTURES")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "bmp_byte_table_add_listings: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_TARGET OR NOT TARGET ${arg_TARGET})
        message(FATAL_ERROR "bmp_byte_table_add_listings: TARGET must name an existing target (given: '${arg_TARGET}')")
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
endfunction()
