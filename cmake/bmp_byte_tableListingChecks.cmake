# The checks bmp_byte_table_add_listings makes once the top folder is
# configured, when every target, source and custom command is known
# (_bmp_byte_table_finish calls them): each stops the configuration at a
# layout that would build the wrong bytes, and its comment names that
# layout. Included by bmp_byte_tableListings.cmake, whose policies hold.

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
                if(earlier_picture STREQUAL picture AND earlier_target STREQUAL target)
                    set(what "${picture} is given twice for ${target}, spelt one way or two, into ${listing}.")
                elseif(earlier_picture STREQUAL picture)
                    set(what "${picture} is converted twice into ${listing}, for ${earlier_target} and for ${target}.")
                else()
                    string(CONCAT what "${earlier_picture} (for ${earlier_target}) and ${picture} (for ${target}) "
                                  "would both be converted into ${listing}.")
                endif()
                if(earlier_picture STREQUAL picture AND earlier_target STREQUAL target)
                    set(way_out "Give it once: drop the repeat.")
                elseif(earlier_target STREQUAL target)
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
        _bmp_byte_table_assembled_name_shared(all_names assembled_name_shared)
        if(assembled_name_shared)
            _bmp_byte_table_nothing_shadowed()
        endif()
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
    get_target_property(given_pictures ${call} bmp_byte_table_given_to_find)
    # Two lists side by side: a walk that pops the front of one list copies
    # what is left at each step, which made configuring quadratic.
    foreach(given picture IN ZIP_LISTS given_pictures pictures)
        get_source_file_property(generated "${picture}" DIRECTORY "${caller_dir}" GENERATED)
        if(EXISTS "${picture}" OR generated)
            continue()
        endif()
        _bmp_byte_table_keyword_hint("${given}" hint)
        set(where "${picture}")
        if(NOT IS_ABSOLUTE "${given}" OR given MATCHES "^~")
            set(where "${caller_dir}/${given} or ${picture}")
        endif()
        message(FATAL_ERROR "bmp_byte_table_add_listings: the picture ${given} for ${target} (in ${called_in}) "
                            "is neither at ${where} nor made there by a custom command.${hint} A picture that "
                            "a target of another folder makes needs that target in DEPENDS.")
    endforeach()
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

# Sets result to whether a name of a listing that a target with sources
# takes (a call for any other target than a custom one) is one that another
# listing has too: only such a listing can be shadowed. Whole lists: the
# names of the calls for custom targets alone, taken from all the names,
# leave each assembled name once where none is shared.
function(_bmp_byte_table_assembled_name_shared all_names_variable result)
    set(all_names "${${all_names_variable}}")
    get_property(assembled GLOBAL PROPERTY bmp_byte_table_assembled_names)
    set(shared FALSE)
    if(assembled)
        set(others ${all_names})
        list(REMOVE_ITEM others ${assembled})
        list(LENGTH all_names all_count)
        list(LENGTH others others_count)
        list(REMOVE_DUPLICATES assembled)
        list(LENGTH assembled assembled_count)
        math(EXPR occurrences "${all_count} - ${others_count}")
        if(occurrences GREATER assembled_count)
            set(shared TRUE)
        endif()
    endif()
    set(${result} ${shared} PARENT_SCOPE)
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

# Stops the configuration where a library that target links, or whose
# objects it takes ($<TARGET_OBJECTS:...>), has an assembler source that
# includes one of target's listings: that source is assembled in the
# library, which neither finds the listing nor is reassembled when it
# changes, unless the library has its own call for it, or an include folder
# that holds it (then it waits for the listing and follows it as any
# target of such a folder does).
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
        _bmp_byte_table_include_folders(${library} library_folders)
        foreach(source IN LISTS assembler_sources)
            if(NOT EXISTS "${source}")
                continue()
            endif()
            file(STRINGS "${source}" includes REGEX "^[ \t]*\\.include[ \t]+\"[^\"]+\"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[ \t]*\\.include[ \t]+\"([^\"]+)\".*$" "\\1" included "${line}")
                _bmp_byte_table_listing_in("${target}" "${included}" listing)
                _bmp_byte_table_listing_in("${library}" "${included}" own_listing)
                # The include folder that finds it: the listing less the
                # name included ("ship.s", or "gfx/ship.s").
                string(LENGTH "${listing}" listing_length)
                string(LENGTH "/${included}" included_length)
                math(EXPR folder_length "${listing_length} - ${included_length}")
                set(listing_folder "")
                if(folder_length GREATER 0)
                    string(SUBSTRING "${listing}" 0 ${folder_length} listing_folder)
                endif()
                if(listing AND NOT own_listing AND NOT listing_folder IN_LIST library_folders)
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
