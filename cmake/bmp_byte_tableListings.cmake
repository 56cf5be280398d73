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
# The conversions wait for the DEPENDS targets, which may make pictures.
# LISTINGS sets <variable> in the caller's scope to the listings' paths,
# LISTINGS_TARGET to the name of the target that makes them: a command of
# the caller's own that reads them depends on both.
#
# A listing has no label of its own: an assembler source of the target puts
# one and then .include "<name>.s". So <dir> joins the target's include
# folders, and every assembler source of the target is reassembled when a
# listing changes. Under Ninja with a GNU assembler, the assembler's own
# dependency file names exactly the listings each source includes; under
# every other generator or assembler each assembler source depends on one
# stamp per call, which follows all of the call's listings (CMake's
# dependency scan of makefiles does not read .include). An assembler source
# is one CMake assembles, whose language (set, or as CMake gives it by the
# extension) is one of CMake's ASM languages; sources added to the target
# after this call, and the INTERFACE_SOURCES of the libraries it links,
# count too. C and C++ sources are left alone.
#
# Every call that cannot work, or that would build the wrong bytes, stops
# the configuration: an unknown, repeated or valueless keyword; an empty
# picture, a folder, one whose path holds '#' or ';', one that neither
# exists nor is made by a custom command (unless DEPENDS is given); a
# DEPENDS that is not a target; a target that is imported, an alias or an
# interface library; two pictures that would make one listing; a listing
# that another one of its name would shadow for the target's assembler (in
# the folder GNU as runs in, or among the target's own); a listing that
# would replace a source of any target or a file of the source tree; and a
# library whose own source includes a listing converted for the target that
# links it.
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
    # cmake_parse_arguments keeps the last of a repeated keyword's values.
    set(keywords_given ${ARGN})
    list(FILTER keywords_given INCLUDE REGEX "^(TARGET|OUTPUT_DIRECTORY|LISTINGS|LISTINGS_TARGET|PICTURES|DEPENDS)$")
    set(seen "")
    foreach(keyword IN LISTS keywords_given)
        if(keyword IN_LIST seen)
            message(FATAL_ERROR "${me}: ${keyword} is given more than once; give it once")
        endif()
        list(APPEND seen ${keyword})
    endforeach()
    # An empty string after a keyword (LISTINGS "", or a variable that is
    # empty) is a value to CMake 3.31 and later, and is dropped without a
    # word before: refused here either way, from the arguments as given.
    # Each keyword is given once (above): only the argument after each one
    # of the single ones is read, not every picture.
    set(missing ${arg_KEYWORDS_MISSING_VALUES})
    foreach(keyword IN LISTS single_keywords)
        if(NOT keyword IN_LIST keywords_given)
            continue()
        endif()
        list(FIND ARGV ${keyword} keyword_index)
        math(EXPR index "${keyword_index} + 1")
        # A list position is an argument's where no argument before holds a
        # ';', and one that does is refused below with its own message.
        if(NOT "${ARGV${keyword_index}}" STREQUAL keyword)
            continue()
        endif()
        if(index EQUAL ARGC OR "${ARGV${index}}" STREQUAL "")
            list(APPEND missing ${keyword})
        endif()
    endforeach()
    foreach(keyword IN LISTS missing)
        if(keyword MATCHES "^LISTINGS")
            message(FATAL_ERROR "${me}: ${keyword} needs the name of a variable")
        endif()
        message(FATAL_ERROR "${me}: ${keyword} is given no value")
    endforeach()
    if(NOT arg_TARGET OR NOT TARGET ${arg_TARGET})
        message(FATAL_ERROR "${me}: TARGET must name an existing target (given: '${arg_TARGET}')")
    endif()
    set(target ${arg_TARGET})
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
    if(NOT DEFINED arg_PICTURES)
        message(FATAL_ERROR "${me}: no PICTURES given for ${target}")
    endif()
    # Never the folder an assembler runs in (the binary folder, under every
    # generator, or the top of the build under Ninja): GNU as looks there
    # for an .include before any include folder, and would take another
    # target's listing of the same name.
    set(output_directory ${CMAKE_CURRENT_BINARY_DIR}/${target}_listings)
    if(arg_OUTPUT_DIRECTORY)
        get_filename_component(output_directory "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    # Makefiles read '#' as a comment; ';' splits CMake's lists.
    if(output_directory MATCHES "[#;]")
        message(FATAL_ERROR "${me}: OUTPUT_DIRECTORY ${output_directory} for ${target} holds a '#' or ';', which a "
                            "build file cannot carry; choose a folder without them")
    endif()
    if(EXISTS "${output_directory}" AND NOT IS_DIRECTORY "${output_directory}")
        message(FATAL_ERROR "${me}: OUTPUT_DIRECTORY ${output_directory} for ${target} is a file, not a folder; "
                            "name a folder, or leave OUTPUT_DIRECTORY out")
    endif()
    file(MAKE_DIRECTORY ${output_directory})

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
    # A list keeps what stands between '[' and ']' as one element, ';'
    # and all: the picture is named as it stands in the call.
    if(marked MATCHES "\\[" OR marked MATCHES "]")
        string(REGEX MATCH ";([^;]*[][][^;]*);" bracketed_picture "${marked}")
        message(FATAL_ERROR "${me}: the picture '${CMAKE_MATCH_1}' for ${target} holds a '[' or ']', which a "
                            "CMake list does not keep apart from the pictures after it; rename it")
    endif()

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

    # The pictures' paths, and the listings their names make.
    _bmp_byte_table_picture_paths(${listings_target} arg_PICTURES pictures)
    _bmp_byte_table_listing_names(pictures "${output_directory}" names listings)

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

    # The one loop over the pictures: a picture that is not there as
    # given, or is a folder, is looked for where it may be made.
    foreach(given picture listing IN ZIP_LISTS arg_PICTURES pictures listings)
        if(NOT EXISTS "${picture}" OR IS_DIRECTORY "${picture}")
            _bmp_byte_table_picture_to_find(${listings_target} "${given}" picture)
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
    # Where a picture is to be made, the record's paths are those the
    # commands read: looked up by the picture as given, not walked to.
    get_property(some_to_find TARGET ${listings_target} PROPERTY bmp_byte_table_pictures_to_find SET)
    if(some_to_find)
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
    if(arg_DEPENDS)
        add_dependencies(${listings_target} ${arg_DEPENDS})
    endif()
    # Every listing and name of the project in two lists, for the checks at
    # the end: a property's APPEND adds in place, where gathering them from
    # each call then would copy the list so far for each.
    set_property(GLOBAL APPEND PROPERTY bmp_byte_table_calls ${listings_target})
    set_property(GLOBAL APPEND PROPERTY bmp_byte_table_listings "${listings}")
    set_property(GLOBAL APPEND PROPERTY bmp_byte_table_names "${names}")
    set_property(TARGET ${target} APPEND PROPERTY bmp_byte_table_listing_targets ${listings_target})
    # A custom target has no sources to assemble.
    if(NOT target_type STREQUAL "UTILITY")
        target_include_directories(${target} PRIVATE ${output_directory})
    endif()
    # At the end of the top folder, once every target, source and custom
    # command is known.
    get_property(finishing GLOBAL PROPERTY bmp_byte_table_finishing SET)
    if(NOT finishing)
        set_property(GLOBAL PROPERTY bmp_byte_table_finishing TRUE)
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _bmp_byte_table_finish)
    endif()
    if(arg_LISTINGS)
        set(${arg_LISTINGS} ${listings} PARENT_SCOPE)
    endif()
    if(arg_LISTINGS_TARGET)
        set(${arg_LISTINGS_TARGET} ${listings_target} PARENT_SCOPE)
    endif()
endfunction()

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

# Sets result to whether the list in the caller's variable list_variable
# holds an item twice: a whole-list test, read where it stands rather than
# passed as 10,000 arguments.
function(_bmp_byte_table_repeats list_variable result)
    set(items "${${list_variable}}")
    list(LENGTH items count)
    list(REMOVE_DUPLICATES items)
    list(LENGTH items distinct_count)
    if(count EQUAL distinct_count)
        set(${result} FALSE PARENT_SCOPE)
    else()
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()

# Keeps a record of each listing of each call given, for the checks that
# look listings up one by one, which run only where a whole-list test found
# something to look at: bmp_byte_table_record:<listing> holds the
# listing's picture and the first call that makes it, and
# bmp_byte_table_named:<file name> the listings of that name. Each call is
# given once: every check but the shadow check indexes only before it
# stops the configuration, and the shadow check comes last.
function(_bmp_byte_table_index)
    foreach(call IN LISTS ARGN)
        get_target_property(listings ${call} bmp_byte_table_listings)
        get_target_property(paths ${call} bmp_byte_table_paths)
        get_target_property(names ${call} bmp_byte_table_names)
        foreach(listing path name IN ZIP_LISTS listings paths names)
            get_property(known GLOBAL PROPERTY "bmp_byte_table_record:${listing}" SET)
            if(NOT known)
                set_property(GLOBAL PROPERTY "bmp_byte_table_record:${listing}" "${path}" ${call})
                set_property(GLOBAL APPEND PROPERTY "bmp_byte_table_named:${name}" "${listing}")
            endif()
        endforeach()
    endforeach()
endfunction()

# Reads the record of listing (_bmp_byte_table_index) into
# <prefix>_picture, <prefix>_target, <prefix>_call (the call that makes it)
# and <prefix>_called_in (that call, as the messages name it).
function(_bmp_byte_table_listing_record listing prefix)
    get_property(record GLOBAL PROPERTY "bmp_byte_table_record:${listing}")
    list(GET record 0 picture)
    list(GET record 1 call)
    get_target_property(target ${call} bmp_byte_table_target)
    get_target_property(called_in ${call} bmp_byte_table_called_in)
    set(${prefix}_picture "${picture}" PARENT_SCOPE)
    set(${prefix}_target "${target}" PARENT_SCOPE)
    set(${prefix}_called_in "${called_in}" PARENT_SCOPE)
    set(${prefix}_call "${call}" PARENT_SCOPE)
endfunction()

# Sets result to path made absolute from folder, as get_filename_component
# does, but for a leading '~', which it would take for the home folder:
# here it is a folder's name, as in the whole-list paths and as CMake takes
# a source's path.
function(_bmp_byte_table_absolute path folder result)
    if(path MATCHES "^~")
        set(path "./${path}")
    endif()
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${folder}")
    set(${result} "${path}" PARENT_SCOPE)
endfunction()

# For a picture of call that is not there as given, or is a folder: stops
# the configuration for a folder; otherwise sets result to the path where
# it is to be made, as CMake takes a relative source (in the calling source
# folder if a custom command there makes it, else in the calling binary
# folder), and keeps it for _bmp_byte_table_pictures_are_made to look for
# once every custom command is known.
function(_bmp_byte_table_picture_to_find call given result)
    # CMake reads a backslash as a folder's end: a file whose name holds
    # one is not where the path points.
    if(NOT CMAKE_HOST_WIN32 AND given MATCHES "\\\\" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${given}")
        get_target_property(target ${call} bmp_byte_table_target)
        message(FATAL_ERROR "bmp_byte_table_add_listings: the picture ${given} for ${target} holds a '\\', which "
                            "CMake takes for a folder's end; rename it")
    endif()
    _bmp_byte_table_absolute("${given}" ${CMAKE_CURRENT_SOURCE_DIR} picture)
    if(IS_DIRECTORY "${picture}")
        get_target_property(target ${call} bmp_byte_table_target)
        message(FATAL_ERROR "bmp_byte_table_add_listings: the picture ${picture} for ${target} is a folder; name the "
                            "pictures in it")
    endif()
    if(NOT IS_ABSOLUTE "${given}")
        get_source_file_property(made_in_source_folder "${picture}" GENERATED)
        if(NOT made_in_source_folder)
            _bmp_byte_table_absolute("${given}" ${CMAKE_CURRENT_BINARY_DIR} picture)
        endif()
    endif()
    set_property(TARGET ${call} APPEND PROPERTY bmp_byte_table_pictures_to_find "${given}" "${picture}")
    set_property(TARGET ${call} PROPERTY "bmp_byte_table_made_at:${given}" "${picture}")
    set(${result} "${picture}" PARENT_SCOPE)
endfunction()

# Stops the configuration where a listing would be made twice: from two
# pictures of one file name in a call, or by two calls into one folder (for
# one target or two). CMake takes a second command for one output without
# a word. The whole list at once: 10,000 pictures cost a few list
# operations, unless one listing is made twice.
function(_bmp_byte_table_no_listing_twice)
    get_property(all_listings GLOBAL PROPERTY bmp_byte_table_listings)
    _bmp_byte_table_repeats(all_listings repeated)
    if(NOT repeated)
        return()
    endif()
    get_property(calls GLOBAL PROPERTY bmp_byte_table_calls)
    # The first listing made twice, in the order of the calls and of their
    # pictures: its record names the first picture that makes it.
    foreach(call IN LISTS calls)
        _bmp_byte_table_index(${call})
        get_target_property(listings ${call} bmp_byte_table_listings)
        get_target_property(paths ${call} bmp_byte_table_paths)
        get_target_property(target ${call} bmp_byte_table_target)
        set(index 0)
        foreach(listing picture IN ZIP_LISTS listings paths)
            _bmp_byte_table_listing_record("${listing}" earlier)
            list(FIND listings "${listing}" first_index)
            if(NOT earlier_call STREQUAL call OR first_index LESS index)
                if(earlier_picture STREQUAL picture)
                    set(what "${picture} is converted twice into ${listing}, for ${earlier_target} and for ${target}.")
                else()
                    string(CONCAT what "${earlier_picture} (for ${earlier_target}) and ${picture} (for ${target}) "
                                  "would both be converted into ${listing}.")
                endif()
                if(earlier_target STREQUAL target)
                    string(CONCAT way_out "A target's sources name a listing by its file name alone, so one "
                                  "target cannot have two of one name: rename one of the pictures.")
                else()
                    string(CONCAT way_out "Leave OUTPUT_DIRECTORY out of one of the calls (each target's "
                                  "listings then go to a folder of their own), or convert the picture in one "
                                  "call and give its listings to the other targets with LISTINGS and "
                                  "LISTINGS_TARGET.")
                endif()
                message(FATAL_ERROR "bmp_byte_table_add_listings: ${what} ${way_out}")
            endif()
            math(EXPR index "${index} + 1")
        endforeach()
    endforeach()
endfunction()

# The checks that need the whole project, and the wiring of each target's
# assembler sources, once at the end of the top folder.
function(_bmp_byte_table_finish)
    set(me bmp_byte_table_add_listings)
    # A listing made twice, or one that shadows another, shares its file
    # name with another listing: where none does, neither check has
    # anything to look at.
    get_property(all_names GLOBAL PROPERTY bmp_byte_table_names)
    _bmp_byte_table_repeats(all_names names_shared)
    if(names_shared)
        _bmp_byte_table_no_listing_twice()
    endif()
    get_property(calls GLOBAL PROPERTY bmp_byte_table_calls)
    set(targets "")
    foreach(call IN LISTS calls)
        get_target_property(target ${call} bmp_byte_table_target)
        get_target_property(called_in ${call} bmp_byte_table_called_in)
        get_target_property(depends ${call} bmp_byte_table_depends)
        list(APPEND targets ${target})
        foreach(dependency IN LISTS depends)
            if(NOT TARGET "${dependency}")
                _bmp_byte_table_keyword_hint("${dependency}" hint)
                message(FATAL_ERROR "${me}: DEPENDS names '${dependency}' in the call for ${target} (in "
                                    "${called_in}), which is not a target.${hint}")
            endif()
        endforeach()
        if(NOT depends)
            _bmp_byte_table_pictures_are_made(${call})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES targets)
    _bmp_byte_table_nothing_replaced()
    if(names_shared)
        _bmp_byte_table_nothing_shadowed()
    endif()
    foreach(target IN LISTS targets)
        get_target_property(target_type ${target} TYPE)
        if(NOT target_type STREQUAL "UTILITY")
            _bmp_byte_table_linked_sources_include_nothing(${target})
            _bmp_byte_table_assembler_sources_follow(${target})
        endif()
    endforeach()
    _bmp_byte_table_includers_follow("${calls}")
    _bmp_byte_table_old_listings_removed()
endfunction()

# A target whose include folders (its own, or a linked target's public
# ones) hold another target's listing folder takes those listings by
# .include too: it waits for that call, and where the generator does not
# follow includes its assembler sources follow the call's stamp, as the
# call's own target's do.
function(_bmp_byte_table_includers_follow calls)
    foreach(call IN LISTS calls)
        get_target_property(folder ${call} bmp_byte_table_directory)
        set_property(GLOBAL APPEND PROPERTY "bmp_byte_table_calls_for_folder:${folder}" ${call})
    endforeach()
    _bmp_byte_table_all_targets(${CMAKE_SOURCE_DIR} all_targets)
    foreach(target IN LISTS all_targets)
        get_target_property(target_type ${target} TYPE)
        if(NOT target_type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(folders ${target} INCLUDE_DIRECTORIES)
        get_target_property(links ${target} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(TARGET "${link}")
                get_target_property(public_folders ${link} INTERFACE_INCLUDE_DIRECTORIES)
                list(APPEND folders ${public_folders})
            endif()
        endforeach()
        # Each folder once: a target's calls that share one add it again each.
        list(REMOVE_DUPLICATES folders)
        set(stamps "")
        foreach(folder IN LISTS folders)
            get_property(folder_calls GLOBAL PROPERTY "bmp_byte_table_calls_for_folder:${folder}")
            foreach(call IN LISTS folder_calls)
                get_target_property(owner ${call} bmp_byte_table_target)
                if(NOT owner STREQUAL target)
                    get_target_property(stamp ${call} bmp_byte_table_stamp)
                    list(APPEND stamps ${stamp})
                    add_dependencies(${target} ${call})
                endif()
            endforeach()
        endforeach()
        if(NOT stamps)
            continue()
        endif()
        _bmp_byte_table_sources_of(${target} sources)
        _bmp_byte_table_sources_follow(${target} "${sources}" "${stamps}")
    endforeach()
endfunction()

# Removes the listings that an earlier configuration's calls made and no
# call makes now (a picture renamed, or taken out of its call): a source
# that still includes one then gets the assembler's "can't open", not the
# old picture's bytes. Only files named in the record of the earlier
# configuration, and that still begin as a listing does, are removed; the
# record is rewritten with this configuration's listings.
function(_bmp_byte_table_old_listings_removed)
    set(record ${CMAKE_BINARY_DIR}/CMakeFiles/bmp_byte_table_listings.txt)
    get_property(current GLOBAL PROPERTY bmp_byte_table_listings)
    string(REPLACE ";" "\n" current_text "${current}")
    set(earlier_text "")
    if(EXISTS "${record}")
        file(READ "${record}" earlier_text)
    endif()
    if(earlier_text STREQUAL "${current_text}\n")
        return()
    endif()
    if(earlier_text)
        string(REGEX REPLACE "^(.*)\n$" "\\1" earlier_text "${earlier_text}")
        string(REPLACE "\n" ";" earlier "${earlier_text}")
        # REMOVE_ITEM looks each item up in a sorted copy: no slower than a
        # sort at 10,000 listings.
        if(current)
            list(REMOVE_ITEM earlier ${current})
        endif()
        foreach(old IN LISTS earlier)
            if(EXISTS "${old}" AND NOT IS_DIRECTORY "${old}")
                file(READ "${old}" beginning LIMIT 32)
                if(beginning MATCHES "^; [0-9]+ sprites?\n")
                    file(REMOVE "${old}")
                endif()
            endif()
        endforeach()
    endif()
    file(WRITE "${record}" "${current_text}\n")
endfunction()

# Sets result to a hint where word reads as a misspelt keyword, or to "".
function(_bmp_byte_table_keyword_hint word result)
    set(keywords TARGET PICTURES OUTPUT_DIRECTORY LISTINGS LISTINGS_TARGET DEPENDS)
    set(hint "")
    string(TOUPPER "${word}" upper)
    if(word MATCHES "^[A-Z][A-Z0-9_]*$" OR upper IN_LIST keywords)
        list(JOIN keywords ", " keyword_list)
        set(hint " '${word}' reads as a misspelt keyword: the keywords are ${keyword_list}, in capitals.")
    endif()
    set(${result} "${hint}" PARENT_SCOPE)
endfunction()

# Stops the configuration for a picture of the call that does not exist and
# that no custom command makes.
function(_bmp_byte_table_pictures_are_made call)
    get_target_property(pictures ${call} bmp_byte_table_pictures_to_find)
    if(NOT pictures)
        return()
    endif()
    get_target_property(target ${call} bmp_byte_table_target)
    get_target_property(called_in ${call} bmp_byte_table_called_in)
    get_target_property(caller_dir ${call} bmp_byte_table_caller_dir)
    while(pictures)
        list(POP_FRONT pictures given picture)
        get_source_file_property(generated "${picture}" DIRECTORY "${caller_dir}" GENERATED)
        if(EXISTS "${picture}" OR generated)
            continue()
        endif()
        _bmp_byte_table_keyword_hint("${given}" hint)
        set(where "${picture}")
        if(NOT IS_ABSOLUTE "${given}")
            set(where "${caller_dir}/${given} or ${picture}")
        endif()
        message(FATAL_ERROR "bmp_byte_table_add_listings: the picture ${given} for ${target} (in ${called_in}) "
                            "is neither at ${where} nor made there by a custom command.${hint} A picture that "
                            "a target of another folder makes needs that target in DEPENDS.")
    endwhile()
endfunction()

# Every target of the project, in every folder.
function(_bmp_byte_table_all_targets folder result)
    get_property(found DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        _bmp_byte_table_all_targets("${subfolder}" below)
        list(APPEND found ${below})
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# The plain sources of target (those named by generator expressions left
# out) as absolute paths, a relative one taken as CMake takes it: in the
# target's source folder, or, where it is not there, a file generated in its
# binary folder.
function(_bmp_byte_table_sources_of target result)
    get_property(sources TARGET ${target} PROPERTY SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(paths "")
    foreach(source IN LISTS sources)
        if(source MATCHES "\\$<")
            continue()
        endif()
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
        list(APPEND paths "${source}")
    endforeach()
    set(${result} ${paths} PARENT_SCOPE)
endfunction()

# Stops the configuration where a listing would replace a file it did not
# make: a source of any target, or a file of the source tree that does not
# begin as a listing does (one from an earlier build may be remade).
function(_bmp_byte_table_nothing_replaced)
    set(me bmp_byte_table_add_listings)
    set(way_out "Leave OUTPUT_DIRECTORY out, or give it a folder in the build folder.")
    get_property(calls GLOBAL PROPERTY bmp_byte_table_calls)
    get_property(all_listings GLOBAL PROPERTY bmp_byte_table_listings)
    _bmp_byte_table_all_targets("${CMAKE_SOURCE_DIR}" all_targets)
    set(all_sources "")
    foreach(owner IN LISTS all_targets)
        _bmp_byte_table_sources_of(${owner} sources)
        list(APPEND all_sources ${sources})
    endforeach()
    # The listings less the sources: as many as before where none is one.
    set(not_sources ${all_listings})
    if(NOT all_sources STREQUAL "")
        list(REMOVE_ITEM not_sources ${all_sources})
    endif()
    list(LENGTH all_listings listing_count)
    list(LENGTH not_sources not_source_count)
    if(NOT listing_count EQUAL not_source_count)
        _bmp_byte_table_index(${calls})
        foreach(owner IN LISTS all_targets)
            _bmp_byte_table_sources_of(${owner} sources)
            foreach(source IN LISTS sources)
                get_property(is_listing GLOBAL PROPERTY "bmp_byte_table_record:${source}" SET)
                if(is_listing)
                    _bmp_byte_table_listing_record("${source}" listing)
                    message(FATAL_ERROR "${me}: ${listing_picture} for ${listing_target} (in ${listing_called_in}) "
                                        "would be converted into ${source}, a source of ${owner}, which the conversion "
                                        "would replace. ${way_out}")
                endif()
            endforeach()
        endforeach()
    endif()
    foreach(call IN LISTS calls)
        get_target_property(output_directory ${call} bmp_byte_table_directory)
        # A build folder inside the source tree is not the source tree.
        string(FIND "${output_directory}/" "${CMAKE_SOURCE_DIR}/" in_source_tree)
        string(FIND "${output_directory}/" "${CMAKE_BINARY_DIR}/" in_build_tree)
        if(NOT in_source_tree EQUAL 0 OR (in_build_tree EQUAL 0 AND NOT CMAKE_BINARY_DIR STREQUAL CMAKE_SOURCE_DIR))
            continue()
        endif()
        get_target_property(listings ${call} bmp_byte_table_listings)
        foreach(listing IN LISTS listings)
            if(EXISTS "${listing}" AND NOT IS_DIRECTORY "${listing}")
                file(READ "${listing}" beginning LIMIT 32)
                if(beginning MATCHES "^; [0-9]+ sprites?\n")
                    continue()
                endif()
            elseif(NOT EXISTS "${listing}")
                continue()
            endif()
            _bmp_byte_table_index(${call})
            _bmp_byte_table_listing_record("${listing}" this)
            message(FATAL_ERROR "${me}: ${this_picture} for ${this_target} (in ${this_called_in}) would be converted into "
                                "${listing}, a file of the source tree that is not a listing, which the conversion "
                                "would replace. ${way_out}")
        endforeach()
    endforeach()
endfunction()

# Stops the configuration where a target's .include could reach another
# listing of that file name than its own: one that a folder its assembler
# runs in (its binary folder under makefiles, the top of the build under
# Ninja), which GNU as searches before any include folder, reaches by the
# name that reaches its own through an include folder ("ship.s", or
# "gfx/ship.s" for listings in gfx folders), or one in another of its own
# listing folders.
function(_bmp_byte_table_nothing_shadowed)
    # Only a file name that two listings share can shadow (the finish calls
    # this only where some do): those names, each once.
    get_property(all_names GLOBAL PROPERTY bmp_byte_table_names)
    list(SORT all_names)
    set(shared "")
    set(previous "")
    foreach(name IN LISTS all_names)
        if(name STREQUAL previous)
            list(APPEND shared "${name}")
        endif()
        set(previous "${name}")
    endforeach()
    list(REMOVE_DUPLICATES shared)
    get_property(calls GLOBAL PROPERTY bmp_byte_table_calls)
    _bmp_byte_table_index(${calls})
    foreach(name IN LISTS shared)
        get_property(listings GLOBAL PROPERTY "bmp_byte_table_named:${name}")
        foreach(own IN LISTS listings)
            _bmp_byte_table_nothing_shadows("${own}" "${listings}")
        endforeach()
    endforeach()
endfunction()

# Stops the configuration where one of others, listings of the same file
# name as own, would be taken in place of own by its target's sources.
function(_bmp_byte_table_nothing_shadows own others)
    _bmp_byte_table_listing_record("${own}" own)
    set(target ${own_target})
    get_target_property(target_type ${target} TYPE)
    if(target_type STREQUAL "UTILITY")
        return()
    endif()
    get_filename_component(name "${own}" NAME)
    get_target_property(target_binary_dir ${target} BINARY_DIR)
    # The folders GNU as runs in for target: the top of the build (Ninja)
    # and the target's binary folder (makefiles).
    set(running_dirs "${CMAKE_BINARY_DIR}" "${target_binary_dir}")
    foreach(other IN LISTS others)
        _bmp_byte_table_listing_record("${other}" other)
        # The same picture makes the same bytes, whichever is found.
        if(other STREQUAL own OR other_picture STREQUAL own_picture)
            continue()
        endif()
        if(other_target STREQUAL target)
            message(FATAL_ERROR "bmp_byte_table_add_listings: ${target} has two listings named ${name}, "
                                "${own} (of ${own_picture}, in ${own_called_in}) and ${other} (of "
                                "${other_picture}, in ${other_called_in}); its sources name a listing by "
                                "its file name alone, so one would never be reached. Rename one of the "
                                "pictures.")
        endif()
        # The name a source gives reaches the other listing where it is the
        # other's path from a folder GNU as runs in, and the own listing's
        # path ends with it (an include folder above the own listing):
        # "ship.s" for one in that folder itself, "gfx/ship.s" for one in a
        # gfx folder of it beside an include folder's gfx.
        foreach(running_dir IN LISTS running_dirs)
            string(FIND "${other}" "${running_dir}/" at)
            if(NOT at EQUAL 0)
                continue()
            endif()
            string(LENGTH "${running_dir}/" prefix_length)
            string(SUBSTRING "${other}" ${prefix_length} -1 included)
            string(LENGTH "/${included}" included_length)
            string(LENGTH "${own}" own_length)
            math(EXPR tail_at "${own_length} - ${included_length}")
            # The last "/<included>" in own is its tail where own ends so.
            string(FIND "${own}" "/${included}" at REVERSE)
            if(at LESS 0 OR NOT at EQUAL tail_at)
                continue()
            endif()
            message(FATAL_ERROR "bmp_byte_table_add_listings: ${target}'s sources would take "
                                "${included} from ${other} (of ${other_picture}, for ${other_target} "
                                "in ${other_called_in}), not their own ${own} (of ${own_picture}, in "
                                "${own_called_in}): GNU as looks for an .include in the folder it runs "
                                "in, ${running_dir}, before any include folder. Leave OUTPUT_DIRECTORY "
                                "out of the call for ${other_target}, or give it a folder that no "
                                "assembler runs in, such as ${running_dir}/${other_target}_listings.")
        endforeach()
    endforeach()
endfunction()

# The assembler sources among sources (absolute paths) of target, in
# result, and their languages in result_languages.
function(_bmp_byte_table_assembler_sources target sources result)
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    set(found "")
    set(found_languages "")
    foreach(source IN LISTS sources)
        get_source_file_property(language "${source}" TARGET_DIRECTORY ${target} LANGUAGE)
        get_filename_component(extension "${source}" LAST_EXT)
        if(NOT language AND extension MATCHES "^\\.(s|S)$" AND "ASM" IN_LIST languages)
            set(language ASM)
        endif()
        # A source without a language is not assembled.
        if(NOT language MATCHES "^ASM")
            continue()
        endif()
        list(APPEND found "${source}")
        list(APPEND found_languages "${language}")
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
    set(${result}_languages ${found_languages} PARENT_SCOPE)
endfunction()

# Stops the configuration where a library that target links, or whose
# objects it takes ($<TARGET_OBJECTS:...>), has an assembler source that
# includes one of target's listings: that source is assembled in the
# library, which neither finds the listing nor is reassembled when it
# changes, unless the library has its own call for it.
function(_bmp_byte_table_linked_sources_include_nothing target)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(sources ${target} SOURCES)
    set(libraries ${links})
    string(REGEX MATCHALL "\\$<TARGET_OBJECTS:[^>]+>" object_references "${sources}")
    foreach(reference IN LISTS object_references)
        string(REGEX REPLACE "^\\$<TARGET_OBJECTS:(.+)>$" "\\1" library "${reference}")
        list(APPEND libraries "${library}")
    endforeach()
    foreach(library IN LISTS libraries)
        if(NOT TARGET "${library}")
            continue()
        endif()
        get_target_property(aliased ${library} ALIASED_TARGET)
        if(aliased)
            set(library ${aliased})
        endif()
        get_target_property(imported ${library} IMPORTED)
        get_target_property(library_type ${library} TYPE)
        if(imported OR library_type STREQUAL "INTERFACE_LIBRARY" OR library STREQUAL target)
            continue()
        endif()
        _bmp_byte_table_sources_of(${library} library_sources)
        _bmp_byte_table_assembler_sources(${library} "${library_sources}" assembler_sources)
        foreach(source IN LISTS assembler_sources)
            if(NOT EXISTS "${source}")
                continue()
            endif()
            file(STRINGS "${source}" includes REGEX "^[ \t]*\\.include[ \t]+\"[^\"]+\"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[ \t]*\\.include[ \t]+\"([^\"]+)\".*$" "\\1" included "${line}")
                _bmp_byte_table_listing_in("${target}" "${included}" listing)
                _bmp_byte_table_listing_in("${library}" "${included}" own_listing)
                if(listing AND NOT own_listing)
                    message(FATAL_ERROR "bmp_byte_table_add_listings: ${source} of ${library} includes "
                                        "\"${included}\", a listing converted for ${target}, but ${library}'s "
                                        "sources are assembled in ${library}, which neither finds the listing "
                                        "nor follows it. Call bmp_byte_table_add_listings with TARGET ${library} "
                                        "for that picture in place of ${target}.")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# Sets result to the listing of target's calls that .include "<included>"
# would name, or to "".
function(_bmp_byte_table_listing_in target included result)
    set(found "")
    get_property(calls TARGET ${target} PROPERTY bmp_byte_table_listing_targets)
    foreach(call IN LISTS calls)
        get_target_property(output_directory ${call} bmp_byte_table_directory)
        get_target_property(listings ${call} bmp_byte_table_listings)
        if("${output_directory}/${included}" IN_LIST listings)
            set(found "${output_directory}/${included}")
        endif()
    endforeach()
    set(${result} "${found}" PARENT_SCOPE)
endfunction()

# Makes every assembler source of target, and of the INTERFACE_SOURCES of
# the libraries it links, follow its listings where the generator and the
# assembler do not track .include themselves, and hands the listings'
# folders to the assembler behind a GCC driver (avr-gcc, say): the driver
# gives its -I folders to the preprocessor only, so .include would not find
# a listing there, where #include in a .S source would.
function(_bmp_byte_table_assembler_sources_follow target)
    get_property(calls TARGET ${target} PROPERTY bmp_byte_table_listing_targets)
    set(stamps "")
    set(driver_options "")
    foreach(call IN LISTS calls)
        get_target_property(stamp ${call} bmp_byte_table_stamp)
        get_target_property(output_directory ${call} bmp_byte_table_directory)
        list(APPEND stamps ${stamp})
        # -Xassembler hands its next argument over whole, commas and spaces
        # included, where -Wa, would split it at each comma.
        string(REPLACE "\\" "\\\\" quoted "${output_directory}")
        string(REPLACE "\"" "\\\"" quoted "${quoted}")
        list(APPEND driver_options "SHELL:-Xassembler \"-I${quoted}\"")
    endforeach()
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    foreach(language IN LISTS languages)
        # GNU as itself says so on --version; a GCC driver is GNU as well.
        if(language MATCHES "^ASM" AND CMAKE_${language}_COMPILER_ID STREQUAL "GNU"
           AND NOT CMAKE_${language}_COMPILER_ID_VENDOR_MATCH STREQUAL "GNU assembler")
            foreach(option IN LISTS driver_options)
                target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:${language}>:${option}>")
            endforeach()
        endif()
    endforeach()

    get_target_property(sources ${target} SOURCES)
    _bmp_byte_table_sources_of(${target} plain_sources)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
        if(TARGET "${link}")
            get_target_property(interface_sources ${link} INTERFACE_SOURCES)
            foreach(source IN LISTS interface_sources)
                if(IS_ABSOLUTE "${source}")
                    list(APPEND plain_sources "${source}")
                endif()
            endforeach()
        endif()
    endforeach()
    # Whatever file a generator expression names, the generator may follow
    # its includes itself.
    _bmp_byte_table_tracks_includes(${target} ASM generator_follows_asm)
    if(NOT generator_follows_asm)
        foreach(source IN LISTS sources)
            # Said of the ones that name an assembler source.
            if(source MATCHES "\\$<" AND source MATCHES "\\.(s|S|asm|nasm)([^A-Za-z0-9_]|$)")
                message(WARNING "bmp_byte_table_add_listings: ${target}'s source ${source} is named by a generator "
                                "expression, whose file is known only when the build is generated, so it is not "
                                "reassembled when a listing changes. Name the file plainly, or give it the "
                                "listings (LISTINGS) as OBJECT_DEPENDS yourself.")
            endif()
        endforeach()
    endif()
    _bmp_byte_table_sources_follow(${target} "${plain_sources}" "${stamps}")
endfunction()

# The assembler sources of target among sources follow the stamps, where
# the generator does not follow their includes itself: Ninja reads the
# dependency file that GNU as writes (--MD), which names the listings each
# source includes, and nothing else is needed.
function(_bmp_byte_table_sources_follow target sources stamps)
    _bmp_byte_table_assembler_sources(${target} "${sources}" assembler_sources)
    foreach(source language IN ZIP_LISTS assembler_sources assembler_sources_languages)
        _bmp_byte_table_tracks_includes(${target} "${language}" tracked)
        if(NOT tracked)
            set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${stamps})
        endif()
    endforeach()
endfunction()

# Sets result to true where the generator reads the dependency files that
# the assembler of language writes, and they name what .include takes in:
# Ninja with GNU as itself (not a compiler driver, whose files name only
# what the preprocessor read).
# CMake 3.25 writes the dependency file's path quoted where the target's
# binary folder has a space, and Ninja then reads no dependencies at all
# (CMake 4.3.1 does not; the versions between were not tried, and are
# taken as 3.25).
function(_bmp_byte_table_tracks_includes target language result)
    set(tracked FALSE)
    get_target_property(binary_dir ${target} BINARY_DIR)
    if(CMAKE_GENERATOR MATCHES "^Ninja" AND CMAKE_${language}_COMPILER_ID_VENDOR_MATCH STREQUAL "GNU assembler"
       AND CMAKE_DEPFILE_FLAGS_${language} AND NOT (CMAKE_VERSION VERSION_LESS 4.0 AND binary_dir MATCHES " "))
        set(tracked TRUE)
    endif()
    set(${result} ${tracked} PARENT_SCOPE)
endfunction()

cmake_policy(POP)
