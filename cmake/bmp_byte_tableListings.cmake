# bmp_byte_table_add_listings(TARGET <target> PICTURES <picture>...
#                             [OUTPUT_DIRECTORY <dir>] [LISTINGS <variable>]
#                             [LISTINGS_TARGET <variable>] [DEPENDS <target>...])
#
# Converts each picture into <dir>/<name>.s, where <name> is the picture's
# file name without .bmp, and makes <target> depend on the listings, so that
# building it remakes every listing whose picture or converter changed, and
# only those. Relative pictures are taken as CMake takes a relative source:
# from the calling source folder, or, where none is there, the calling
# binary folder (where a custom command's relative OUTPUT lands). <dir>
# defaults to <target>_listings in the calling binary folder, a folder no
# assembler runs in, and a relative <dir> is taken from the binary folder.
# A '~' at the start of either is a folder of that name, not the home
# folder.
# The conversions wait for the DEPENDS targets, which may make pictures.
# LISTINGS sets <variable> in the caller's scope to the listings' paths,
# LISTINGS_TARGET to the name of the target that makes them: a command of
# the caller's own that reads them depends on both.
#
# A listing has no label of its own: an assembler source of the target puts
# one and then .include "<name>.s". So <dir> joins the target's include
# folders, and every assembler source of the target is reassembled when a
# listing changes. With GNU as itself, the assembler's own dependency file
# names exactly the listings each source includes, however it names them:
# Ninja reads it, and make too where CMAKE_<LANG>_DEPFILE_FORMAT is gcc and
# CMAKE_<LANG>_DEPENDS_USE_COMPILER true, which loading the package and each
# call set where the project set neither (make's own scan does not read
# .include); with any other assembler, or where make does not read the
# file, each assembler source depends on one stamp per call, which follows
# all of the call's listings. An assembler source
# is one CMake assembles, whose language (set, or as CMake gives it by the
# extension) is one of CMake's ASM languages; sources added to the target
# after this call, and the INTERFACE_SOURCES of the libraries it links,
# count too. C and C++ sources are left alone.
#
# Every call that cannot work, or that would build the wrong bytes, stops
# the configuration: an unknown, repeated or valueless keyword; an empty
# picture, a folder, one whose path holds '#', ';' or one of : ? * [ ] | < >
# (which make or the build's shell read as their own), one that neither
# exists nor is made by a custom command (unless DEPENDS is given); a
# DEPENDS that is not a target; a target that is imported, an alias or an
# interface library; two pictures that would make one listing; a listing
# that another one of its name would shadow for the target's assembler (in
# the folder GNU as runs in, or among the target's own); a listing that
# would replace a source of any target or a file of the source tree; and a
# library whose own source includes a listing converted for the target that
# links it, where none of its include folders holds that listing.
#
# Uses the program bmp_byte_table::bmp_byte_table: the installed one after
# find_package(bmp_byte_table); after add_subdirectory or FetchContent, the
# one BMP_BYTE_TABLE_EXECUTABLE names, or else one built with the project,
# or, where the project cannot build one that runs here (it cross-compiles,
# has no C or C++, or has several configurations), one built for the build
# machine in a nested build (cmake/HostProgram.cmake).

# The policies this file is written for, whatever the project that loads it
# sets: a function keeps those in effect where it was defined.
cmake_policy(PUSH)
cmake_policy(VERSION 3.21...3.25)
# CMake 3.31 and later: an empty value after a keyword is a value, which the
# function refuses itself, and CMake warns of nothing.
if(POLICY CMP0174)
    cmake_policy(SET CMP0174 NEW)
endif()

function(bmp_byte_table_add_listings)
    set(me bmp_byte_table_add_listings)
    set(single_keywords TARGET OUTPUT_DIRECTORY LISTINGS LISTINGS_TARGET)
    set(list_keywords PICTURES DEPENDS)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "${single_keywords}" "${list_keywords}")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "${me}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    _bmp_byte_table_check_keywords()
    _bmp_byte_table_check_target("${arg_TARGET}")
    # The caller's folder has make read what GNU as says each source read,
    # should the package's scope not reach it.
    _bmp_byte_table_read_dependency_files(PARENT_SCOPE)
    set(target ${arg_TARGET})
    get_target_property(target_type ${target} TYPE)
    if(NOT DEFINED arg_PICTURES)
        message(FATAL_ERROR "${me}: no PICTURES given for ${target}")
    endif()
    _bmp_byte_table_output_directory(${target} "${arg_OUTPUT_DIRECTORY}" output_directory)

    _bmp_byte_table_check_pictures()

    _bmp_byte_table_call_target()

    # The pictures' paths, and the listings their names make.
    _bmp_byte_table_picture_paths(${listings_target} arg_PICTURES pictures)
    _bmp_byte_table_listing_names(pictures "${output_directory}" names listings)

    _bmp_byte_table_record()

    # The one loop over the pictures: a picture that is not there as
    # given, or is a folder, is looked for where it may be made (one if()
    # a picture: 10,000 of them cost a tenth of the call each).
    foreach(given picture listing IN ZIP_LISTS arg_PICTURES pictures listings)
        if(NOT EXISTS "${picture}" OR IS_DIRECTORY "${picture}")
            _bmp_byte_table_picture_to_find()
        endif()
        add_custom_command(
            OUTPUT ${listing}
            COMMAND bmp_byte_table::bmp_byte_table ${picture} ${listing}
            DEPENDS ${picture} bmp_byte_table::bmp_byte_table
            COMMENT "Converting ${given}"
            VERBATIM)
    endforeach()
    add_custom_command(OUTPUT ${stamp} COMMAND ${CMAKE_COMMAND} -E touch ${stamp} ${sources_stamp} DEPENDS ${listings}
        VERBATIM)
    _bmp_byte_table_paths_read()
    if(arg_DEPENDS)
        add_dependencies(${listings_target} ${arg_DEPENDS})
    endif()
    # A custom target has no sources to assemble.
    if(NOT target_type STREQUAL "UTILITY")
        target_include_directories(${target} PRIVATE ${output_directory})
    endif()
    if(arg_LISTINGS)
        set(${arg_LISTINGS} ${listings} PARENT_SCOPE)
    endif()
    if(arg_LISTINGS_TARGET)
        set(${arg_LISTINGS_TARGET} ${listings_target} PARENT_SCOPE)
    endif()
endfunction()

# Stops the configuration where a keyword of the call is given twice, or
# without a value. A macro, run in the call's own scope: it reads the
# call's ARGC and ARGV<n> as they are, each argument whole (a list given
# in quotes is one).
macro(_bmp_byte_table_check_keywords)
    # cmake_parse_arguments keeps the last of a repeated keyword's values,
    # and drops a keyword without one: the keywords given and the values
    # kept then fall short of the arguments. Only then are the arguments
    # read one by one, which costs 0.8 M instructions a call of 100
    # pictures.
    set(single_values ${arg_TARGET} ${arg_OUTPUT_DIRECTORY} ${arg_LISTINGS} ${arg_LISTINGS_TARGET})
    list(LENGTH single_values singles_given)
    list(LENGTH arg_PICTURES pictures_given)
    list(LENGTH arg_DEPENDS depends_given)
    if(depends_given)
        math(EXPR depends_given "${depends_given} + 1")
    endif()
    math(EXPR counted "2 * ${singles_given} + 1 + ${pictures_given} + ${depends_given}")
    if(NOT counted EQUAL ARGC)
        set(seen "")
        set(missing ${arg_KEYWORDS_MISSING_VALUES})
        set(index 0)
        while(index LESS ARGC)
            set(argument "${ARGV${index}}")
            math(EXPR index "${index} + 1")
            if(NOT argument IN_LIST single_keywords AND NOT argument IN_LIST list_keywords)
                continue()
            endif()
            if(argument IN_LIST seen)
                message(FATAL_ERROR "${me}: ${argument} is given more than once; give it once")
            endif()
            list(APPEND seen ${argument})
            # An empty string after a keyword (LISTINGS "", or a variable that
            # is empty) is a value to CMake 3.31 and later, and is dropped
            # without a word before: refused here either way.
            if(argument IN_LIST single_keywords AND (index EQUAL ARGC OR "${ARGV${index}}" STREQUAL ""))
                list(APPEND missing ${argument})
            endif()
        endwhile()
        foreach(keyword IN LISTS missing)
            if(keyword MATCHES "^LISTINGS")
                message(FATAL_ERROR "${me}: ${keyword} needs the name of a variable")
            endif()
            message(FATAL_ERROR "${me}: ${keyword} is given no value")
        endforeach()
    endif()
endmacro()

# Makes the target that owns the call's commands, listings_target, and its
# stamps, stamp and sources_stamp; nth is the call's number in its file.
# A macro, as are the checks of the keywords and of the pictures, the
# record and the paths read: each runs once a call, in the call's own
# scope, on the call's variables (target), and sets them there, at no cost
# of a scope.
macro(_bmp_byte_table_call_target)
    # One target per call owns the commands (a command's output may belong
    # to one target only); the caller's target waits for it. Its properties
    # are the call's record (_bmp_byte_table_listing_record reads a
    # listing's), for the checks at the end of the configuration.
    get_property(call_number TARGET ${target} PROPERTY bmp_byte_table_listing_calls)
    if(NOT call_number)
        set(call_number 0)
    endif()
    math(EXPR call_number "${call_number} + 1")
    set_property(TARGET ${target} PROPERTY bmp_byte_table_listing_calls ${call_number})
    set(listings_target ${target}_bmp_byte_table_listings_${call_number})
    # Sources that cannot follow each listing depend on this one file, which
    # each conversion makes newer: one rule line each, however many
    # pictures.
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${listings_target}.stamp)
    # Under makefiles the sources name a second file, which the same
    # command touches, and which a rule of its own, depending on nothing,
    # only makes where it is missing (a file no rule makes, once gone, would
    # stop every make): CMake then does not trace each source through the
    # stamp's command to every conversion, which cost a configuration at
    # 10,000 pictures more than the rest of the function, and make still
    # sees its new time, as a target's make starts only once the make of
    # the targets it waits for is done. Ninja learns of a change only
    # through a declared output, and follows the stamp itself.
    set(sources_stamp ${stamp})
    set(stamps ${stamp})
    if(CMAKE_GENERATOR MATCHES "Makefiles")
        set(sources_stamp ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${listings_target}.sources_stamp)
        add_custom_command(OUTPUT ${sources_stamp} COMMAND ${CMAKE_COMMAND} -E touch ${sources_stamp} VERBATIM)
        list(APPEND stamps ${sources_stamp})
    endif()
    add_custom_target(${listings_target} DEPENDS ${stamps})
    add_dependencies(${target} ${listings_target})
    # A function has no caller's line to give, so the messages of the checks
    # at the end name a call by its number in its file.
    get_property(file_calls GLOBAL PROPERTY "bmp_byte_table_calls_in:${CMAKE_CURRENT_LIST_FILE}")
    if(NOT file_calls)
        set(file_calls 0)
    endif()
    math(EXPR file_calls "${file_calls} + 1")
    set_property(GLOBAL PROPERTY "bmp_byte_table_calls_in:${CMAKE_CURRENT_LIST_FILE}" ${file_calls})
    _bmp_byte_table_ordinal(${file_calls} nth)
endmacro()

# The call's record, in its target's properties, and its place in the
# project's, for the checks at the end of the configuration, which it
# sets to run once.
macro(_bmp_byte_table_record)
    set_target_properties(${listings_target} PROPERTIES
        bmp_byte_table_target ${target}
        bmp_byte_table_directory "${output_directory}"
        bmp_byte_table_paths "${pictures}"
        bmp_byte_table_names "${names}"
        bmp_byte_table_listings "${listings}"
        bmp_byte_table_stamp ${sources_stamp}
        bmp_byte_table_called_in "the ${nth} call in ${CMAKE_CURRENT_LIST_FILE}"
        bmp_byte_table_caller_dir "${CMAKE_CURRENT_SOURCE_DIR}"
        bmp_byte_table_depends "${arg_DEPENDS}")
    # Every listing and name of the project in two lists: a property's
    # APPEND adds in place, where gathering them from each call at the end
    # would copy the list so far for each.
    set_property(GLOBAL APPEND PROPERTY bmp_byte_table_calls ${listings_target})
    set_property(GLOBAL APPEND PROPERTY bmp_byte_table_listings "${listings}")
    set_property(GLOBAL APPEND PROPERTY bmp_byte_table_names "${names}")
    if(NOT target_type STREQUAL "UTILITY")
        set_property(GLOBAL APPEND PROPERTY bmp_byte_table_assembled_names "${names}")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY bmp_byte_table_listing_targets ${listings_target})
    # At the end of the top folder, once every target, source and custom
    # command is known.
    get_property(finishing GLOBAL PROPERTY bmp_byte_table_finishing SET)
    if(NOT finishing)
        set_property(GLOBAL PROPERTY bmp_byte_table_finishing TRUE)
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _bmp_byte_table_finish)
    endif()
endmacro()

# Where a picture is to be made, the record's paths are those the
# commands read: looked up by the picture as given (arg_PICTURES, beside
# their paths in pictures), not walked to.
macro(_bmp_byte_table_paths_read)
    get_property(to_find TARGET ${listings_target} PROPERTY bmp_byte_table_pictures_to_find)
    set(all_to_find FALSE)
    if(to_find)
        list(LENGTH to_find to_find_count)
        list(LENGTH pictures picture_count)
        if(to_find_count EQUAL picture_count)
            set(all_to_find TRUE)
        endif()
    endif()
    # Every picture made (the usual case of made pictures): those are the
    # paths, in the call's order.
    if(all_to_find)
        set_property(TARGET ${listings_target} PROPERTY bmp_byte_table_paths "${to_find}")
    elseif(to_find)
        foreach(given picture IN ZIP_LISTS arg_PICTURES pictures)
            get_property(made_at TARGET ${listings_target} PROPERTY "bmp_byte_table_made_at:${given}")
            if(made_at)
                set(picture "${made_at}")
            endif()
            set_property(TARGET ${listings_target} APPEND PROPERTY bmp_byte_table_read_paths "${picture}")
        endforeach()
        get_property(read_paths TARGET ${listings_target} PROPERTY bmp_byte_table_read_paths)
        set_property(TARGET ${listings_target} PROPERTY bmp_byte_table_paths "${read_paths}")
    endif()
endmacro()

# Stops the configuration where TARGET names no target the call can add
# listings to.
function(_bmp_byte_table_check_target given)
    set(me bmp_byte_table_add_listings)
    if(NOT given OR NOT TARGET ${given})
        message(FATAL_ERROR "${me}: TARGET must name an existing target (given: '${given}')")
    endif()
    set(target ${given})
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
        message(FATAL_ERROR "${me}: TARGET ${target} is an alias; name the target itself (${aliased})")
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
        message(FATAL_ERROR "${me}: TARGET ${target} is an imported target; "
                            "listings can only be added to a target this project builds")
    endif()
    # Its consumers' sources are the ones that include the listings, and a
    # call cannot know them: they would find the listings' folder but not be
    # reassembled when a picture changes.
    get_target_property(target_type ${target} TYPE)
    if(target_type STREQUAL "INTERFACE_LIBRARY")
        message(FATAL_ERROR "${me}: TARGET ${target} is an interface library, which assembles nothing itself; "
                            "name the target whose assembler sources include the listings (one call for each), "
                            "or make them for a custom target and use LISTINGS and LISTINGS_TARGET")
    endif()
endfunction()

# Sets result to the folder the listings of a call for target go to, made
# now: OUTPUT_DIRECTORY as given (from the calling binary folder), or
# <target>_listings there.
function(_bmp_byte_table_output_directory target given result)
    set(me bmp_byte_table_add_listings)
    # Never the folder an assembler runs in (the binary folder, under every
    # generator, or the top of the build under Ninja): GNU as looks there
    # for an .include before any include folder, and would take another
    # target's listing of the same name.
    set(output_directory ${CMAKE_CURRENT_BINARY_DIR}/${target}_listings)
    if(given)
        _bmp_byte_table_absolute("${given}" ${CMAKE_CURRENT_BINARY_DIR} output_directory)
    endif()
    # Makefiles read '#' as a comment; ';' splits CMake's lists; and the
    # characters a picture may not hold (_bmp_byte_table_check_pictures)
    # would stand in every listing's path.
    string(REGEX REPLACE "^[A-Za-z]:" "" without_drive "${output_directory}")
    if(without_drive MATCHES "[]#;:[?*|<>]")
        message(FATAL_ERROR "${me}: OUTPUT_DIRECTORY ${output_directory} for ${target} holds one of # ; : ? * "
                            "[ ] | < >, which a build file, its commands or a CMake list cannot carry; choose a "
                            "folder without them")
    endif()
    if(EXISTS "${output_directory}" AND NOT IS_DIRECTORY "${output_directory}")
        message(FATAL_ERROR "${me}: OUTPUT_DIRECTORY ${output_directory} for ${target} is a file, not a folder; "
                            "name a folder, or leave OUTPUT_DIRECTORY out")
    endif()
    file(MAKE_DIRECTORY ${output_directory})
    set(${result} "${output_directory}" PARENT_SCOPE)
endfunction()

# Stops the configuration where a picture of the call (arg_PICTURES) cannot
# be converted as given.
macro(_bmp_byte_table_check_pictures)
    # The pictures go through operations on the whole list wherever they
    # can: a loop, or a regular expression tried at each picture, costs
    # more for 10,000 pictures than all the rest of the call, where a
    # regular expression of one literal is a plain search of the list. In
    # this copy a ';' stands before and after every picture, so that a mark
    # at a picture's start or end is found like one inside it.
    set(marked ";${arg_PICTURES};")
    # An empty string would name the calling folder itself.
    if(marked MATCHES ";;")
        message(FATAL_ERROR "${me}: an empty picture for ${target} (an empty string, or an empty element "
                            "of a list)")
    endif()
    # As for the folder; a ';' in a picture stands escaped in the list,
    # where it is most often a list given in quotes.
    if(marked MATCHES "#" OR marked MATCHES "\\\\;")
        foreach(given IN LISTS arg_PICTURES)
            if(given MATCHES "#")
                message(FATAL_ERROR "${me}: the picture '${given}' for ${target} holds a '#', which a build "
                                    "file cannot carry; rename it")
            elseif(given MATCHES ";")
                message(FATAL_ERROR "${me}: the picture '${given}' for ${target} holds a ';': a list given in "
                                    "quotes (PICTURES \"\${v}\") is one picture; give it without them "
                                    "(PICTURES \${v}). A file whose name holds a ';' cannot be converted: rename it")
            endif()
        endforeach()
    endif()
    # make and the shell that runs the build's commands read some
    # characters as their own, not as part of a name: '?', '*', '[' and ']'
    # as a pattern of file names (a[1].bmp would convert a1.bmp, where
    # there is one), '|', '<' and '>' as a pipe or a redirection, and ':'
    # (but a drive's) as the end of a rule's target; and a list does not
    # split at a ';' after a '[' or ']' that does not pair up. The picture
    # is named as it stands in the call, less a drive.
    # Each character a search of one literal first: a class of them is
    # tried at each of the list's characters.
    set(special_characters FALSE)
    foreach(special "\\?" "\\*" "\\[" "]" "\\|" "<" ">" ":")
        if(marked MATCHES "${special}")
            set(special_characters TRUE)
        endif()
    endforeach()
    if(special_characters)
        string(REGEX REPLACE ";[A-Za-z]:" ";" without_drives "${marked}")
        if(without_drives MATCHES "[]:[?*|<>]")
            string(REGEX MATCH ";([^;]*([]:[?*|<>])[^;]*);" special_picture "${without_drives}")
            message(FATAL_ERROR "${me}: the picture '${CMAKE_MATCH_1}' for ${target} holds a '${CMAKE_MATCH_2}', "
                                "which make or the shell that runs the build's commands reads as its own, not "
                                "as part of a name (a '?', '*', '[' or ']' as a pattern that can name another "
                                "file); rename it")
        endif()
    endif()
endmacro()

# Sets result to the paths of the pictures in the caller's variable
# pictures_variable from the calling source folder, as
# get_filename_component makes them: for the whole list at once where none
# may need more than that folder put before a relative one (none holds a
# '.' or '..' step, a doubled or trailing '/', a '\\' or a drive, nor a
# "/.", ";." or ':' that may begin one) and they are all relative or all
# absolute; otherwise one by one, gathered in a property of call, whose
# APPEND does not copy the list so far as a list(APPEND) does. A ';' stands
# before and after every picture in the list searched, so that a mark at a
# picture's start or end is found like one inside it.
function(_bmp_byte_table_picture_paths call pictures_variable result)
    set(given "${${pictures_variable}}")
    set(marked ";${given};")
    set(one_by_one FALSE)
    foreach(mark "/\\." ";\\." "//" "/;" "\\\\" ":")
        if(marked MATCHES "${mark}")
            set(one_by_one TRUE)
        endif()
    endforeach()
    if(NOT one_by_one AND NOT marked MATCHES ";/")
        string(REPLACE ";" ";${CMAKE_CURRENT_SOURCE_DIR}/" pictures "${given}")
        set(pictures "${CMAKE_CURRENT_SOURCE_DIR}/${pictures}")
    elseif(NOT one_by_one AND NOT marked MATCHES ";[^/]")
        set(pictures "${given}")
    else()
        foreach(one IN LISTS given)
            _bmp_byte_table_absolute("${one}" ${CMAKE_CURRENT_SOURCE_DIR} picture)
            set_property(TARGET ${call} APPEND PROPERTY bmp_byte_table_given_paths "${picture}")
        endforeach()
        get_property(pictures TARGET ${call} PROPERTY bmp_byte_table_given_paths)
    endif()
    set(${result} "${pictures}" PARENT_SCOPE)
endfunction()

# Sets names_result to the file names of the pictures in the caller's
# variable pictures_variable (paths) less ".bmp" in any case, which name
# their listings, and listings_result to those listings' paths in
# output_directory. Pictures in one folder (a folder's files, or names
# given in the calling folder) lose it in one replacement; where that
# leaves a '/', some are in another folder, and each loses its own. A ';'
# stands before and after every name while they are made, so that an
# extension is found at a name's end.
function(_bmp_byte_table_listing_names pictures_variable output_directory names_result listings_result)
    set(pictures "${${pictures_variable}}")
    list(GET pictures 0 first_picture)
    get_filename_component(folder "${first_picture}" DIRECTORY)
    string(REPLACE ";${folder}/" ";" file_names ";${pictures};")
    if(file_names MATCHES "/")
        set(file_names ${pictures})
        list(TRANSFORM file_names REPLACE "^.*/" "")
        set(file_names ";${file_names};")
    endif()
    string(REPLACE ".bmp;" ";" names "${file_names}")
    # Another spelling of the extension, or a second one left behind
    # (ship.bmp.bmp, ship.BMP.bmp): each name loses its last one alone.
    if(names MATCHES "\\.[bB][mM][pP];")
        string(REGEX REPLACE "\\.[bB][mM][pP];" ";" names "${file_names}")
    endif()
    string(REGEX REPLACE "^;(.*);$" "\\1" names "${names}")
    string(REPLACE ";" ".s;${output_directory}/" listings "${names}")
    set(listings "${output_directory}/${listings}.s")
    set(${names_result} "${names}" PARENT_SCOPE)
    set(${listings_result} "${listings}" PARENT_SCOPE)
endfunction()

# Sets result to the ordinal of a number: 1st, 2nd, 3rd, 4th, 11th, 21st.
function(_bmp_byte_table_ordinal number result)
    math(EXPR last "${number} % 10")
    math(EXPR last_two "${number} % 100")
    set(suffix th)
    if(last_two LESS 11 OR last_two GREATER 13)
        if(last EQUAL 1)
            set(suffix st)
        elseif(last EQUAL 2)
            set(suffix nd)
        elseif(last EQUAL 3)
            set(suffix rd)
        endif()
    endif()
    set(${result} "${number}${suffix}" PARENT_SCOPE)
endfunction()

# Sets result to path made absolute from folder, as get_filename_component
# does, but for a leading '~', which it would take for the home folder:
# here it is a folder's name, as in the whole-list paths and as CMake takes
# a source's path (for a picture and an OUTPUT_DIRECTORY alike).
function(_bmp_byte_table_absolute path folder result)
    if(path MATCHES "^~")
        set(path "./${path}")
    endif()
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${folder}")
    set(${result} "${path}" PARENT_SCOPE)
endfunction()

# For a picture of the call's loop that is not there as given (given, at
# picture, from the calling source folder), or is a folder: stops the
# configuration for a folder; otherwise sets picture to the path where it
# is to be made, as CMake takes a relative source (in the calling source
# folder if a custom command there makes it, else in the calling binary
# folder), and keeps it for _bmp_byte_table_pictures_are_made to look for
# once every custom command is known. A macro, run in the call's scope:
# thousands of made pictures would cost a scope each.
macro(_bmp_byte_table_picture_to_find)
    # CMake reads a backslash as a folder's end: a file whose name holds
    # one is not where the path points.
    if(NOT CMAKE_HOST_WIN32 AND given MATCHES "\\\\" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${given}")
        message(FATAL_ERROR "${me}: the picture ${given} for ${target} holds a '\\', which CMake takes for a "
                            "folder's end; rename it")
    endif()
    if(IS_DIRECTORY "${picture}")
        message(FATAL_ERROR "${me}: the picture ${picture} for ${target} is a folder; name the pictures in it")
    endif()
    # (CMake takes a path that begins with '~' for an absolute one.)
    if(NOT IS_ABSOLUTE "${given}" OR given MATCHES "^~")
        get_source_file_property(made_in_source_folder "${picture}" GENERATED)
        if(NOT made_in_source_folder)
            # As _bmp_byte_table_absolute: a '~' is a folder's name.
            string(REGEX REPLACE "^~" "./~" from_binary_folder "${given}")
            get_filename_component(picture "${from_binary_folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
        endif()
    endif()
    set_property(TARGET ${listings_target} APPEND PROPERTY bmp_byte_table_given_to_find "${given}")
    set_property(TARGET ${listings_target} APPEND PROPERTY bmp_byte_table_pictures_to_find "${picture}")
    set_property(TARGET ${listings_target} PROPERTY "bmp_byte_table_made_at:${given}" "${picture}")
endmacro()

# The checks at the end of the configuration, and the wiring of the
# assembler sources that include the listings, each in a file of its own.
include(${CMAKE_CURRENT_LIST_DIR}/bmp_byte_tableListingChecks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/bmp_byte_tableListingSources.cmake)

cmake_policy(POP)
