# The wiring of the assembler sources that include a call's listings, so
# that they are reassembled when a listing changes, under each generator
# and assembler: the call's own target's, and those of the targets whose
# include folders hold its listings. Included by
# bmp_byte_tableListings.cmake, whose policies hold.

# Sets result to the include folders of target, its own and the public
# ones of the targets it links, each once and spelt as a listing folder is
# (a generator expression's BUILD_INTERFACE part, no step or trailing '/').
function(_bmp_byte_table_include_folders target result)
    get_target_property(given ${target} INCLUDE_DIRECTORIES)
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
        if(TARGET "${link}")
            get_target_property(public_folders ${link} INTERFACE_INCLUDE_DIRECTORIES)
            list(APPEND given ${public_folders})
        endif()
    endforeach()
    set(folders "")
    foreach(folder IN LISTS given)
        string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" folder "${folder}")
        if(IS_ABSOLUTE "${folder}")
            get_filename_component(folder "${folder}" ABSOLUTE)
            list(APPEND folders "${folder}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(${result} ${folders} PARENT_SCOPE)
endfunction()

# A target whose include folders (its own, or a linked target's public
# ones) hold another target's listing folder takes those listings by
# .include too: it waits for that call, a GCC driver of its hands the
# folder to the assembler, and where the generator does not follow
# includes its assembler sources follow the call's stamp, as the call's
# own target's do.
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
        _bmp_byte_table_include_folders(${target} folders)
        set(stamps "")
        set(listing_folders "")
        foreach(folder IN LISTS folders)
            get_property(folder_calls GLOBAL PROPERTY "bmp_byte_table_calls_for_folder:${folder}")
            foreach(call IN LISTS folder_calls)
                get_target_property(owner ${call} bmp_byte_table_target)
                if(NOT owner STREQUAL target)
                    get_target_property(stamp ${call} bmp_byte_table_stamp)
                    list(APPEND stamps ${stamp})
                    list(APPEND listing_folders "${folder}")
                    add_dependencies(${target} ${call})
                endif()
            endforeach()
        endforeach()
        if(NOT stamps)
            continue()
        endif()
        _bmp_byte_table_driver_folders(${target} "${listing_folders}")
        _bmp_byte_table_sources_of(${target} sources)
        _bmp_byte_table_sources_follow(${target} "${sources}" "${stamps}")
    endforeach()
endfunction()

# Hands each of folders to the assembler behind target's GCC drivers
# (avr-gcc, say), which give their -I folders to the preprocessor only, so
# that .include finds a listing there, as #include in a .S source would.
function(_bmp_byte_table_driver_folders target folders)
    set(driver_options "")
    foreach(folder IN LISTS folders)
        # -Xassembler hands its next argument over whole, commas and spaces
        # included, where -Wa, would split it at each comma. A '"' is the
        # one character to escape: CMake's paths hold no backslash (it reads
        # one as a folder's end).
        string(REPLACE "\"" "\\\"" quoted "${folder}")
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

# Makes every assembler source of target, and of the INTERFACE_SOURCES of
# the libraries it links, follow its listings where the generator and the
# assembler do not track .include themselves, and hands the listings'
# folders to the assembler behind a GCC driver (avr-gcc, say): the driver
# gives its -I folders to the preprocessor only, so .include would not find
# a listing there, where #include in a .S source would.
function(_bmp_byte_table_assembler_sources_follow target)
    get_property(calls TARGET ${target} PROPERTY bmp_byte_table_listing_targets)
    set(stamps "")
    set(output_directories "")
    foreach(call IN LISTS calls)
        get_target_property(stamp ${call} bmp_byte_table_stamp)
        get_target_property(output_directory ${call} bmp_byte_table_directory)
        list(APPEND stamps ${stamp})
        list(APPEND output_directories "${output_directory}")
    endforeach()
    _bmp_byte_table_driver_folders(${target} "${output_directories}")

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
# GNU as itself (not a compiler driver, whose files name only what the
# preprocessor read), under Ninja, or under makefiles where the target's
# folder has make read them (_bmp_byte_table_read_dependency_files).
# CMake 3.25 writes the dependency file's path quoted where the target's
# binary folder has a space, and Ninja then reads no dependencies at all
# (CMake 4.3.1 does not; the versions between were not tried, and are
# taken as 3.25).
function(_bmp_byte_table_tracks_includes target language result)
    set(tracked FALSE)
    get_target_property(binary_dir ${target} BINARY_DIR)
    if(CMAKE_${language}_COMPILER_ID_VENDOR_MATCH STREQUAL "GNU assembler" AND CMAKE_DEPFILE_FLAGS_${language})
        if(CMAKE_GENERATOR MATCHES "^Ninja" AND NOT (CMAKE_VERSION VERSION_LESS 4.0 AND binary_dir MATCHES " "))
            set(tracked TRUE)
        elseif(CMAKE_GENERATOR MATCHES "Makefiles")
            get_target_property(source_dir ${target} SOURCE_DIR)
            get_directory_property(format DIRECTORY "${source_dir}" DEFINITION CMAKE_${language}_DEPFILE_FORMAT)
            get_directory_property(read DIRECTORY "${source_dir}" DEFINITION CMAKE_${language}_DEPENDS_USE_COMPILER)
            if(format STREQUAL "gcc" AND read)
                set(tracked TRUE)
            endif()
        endif()
    endif()
    set(${result} ${tracked} PARENT_SCOPE)
endfunction()

# Has make read the dependency file that GNU as itself writes of each
# source (--MD, which CMake passes it, and which Ninja reads already), so
# that a source follows every file it .includes however it names it: sets
# CMAKE_<LANG>_DEPFILE_FORMAT to gcc and CMAKE_<LANG>_DEPENDS_USE_COMPILER
# to TRUE, as CMake sets them for C, C++ and NASM, for each enabled ASM
# language whose compiler is GNU as and that the project has not set them
# for, in the scope the macro runs in, or, given PARENT_SCOPE, its parent.
# Nothing else changes: other assemblers keep CMake's own scan, and the
# macro leaves no variable of its own behind.
macro(_bmp_byte_table_read_dependency_files)
    get_property(_bmp_byte_table_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    foreach(_bmp_byte_table_language IN LISTS _bmp_byte_table_languages)
        if(_bmp_byte_table_language MATCHES "^ASM"
           AND CMAKE_${_bmp_byte_table_language}_COMPILER_ID_VENDOR_MATCH STREQUAL "GNU assembler"
           AND CMAKE_DEPFILE_FLAGS_${_bmp_byte_table_language}
           AND NOT DEFINED CMAKE_${_bmp_byte_table_language}_DEPFILE_FORMAT
           AND NOT DEFINED CMAKE_${_bmp_byte_table_language}_DEPENDS_USE_COMPILER)
            set(CMAKE_${_bmp_byte_table_language}_DEPFILE_FORMAT gcc ${ARGN})
            set(CMAKE_${_bmp_byte_table_language}_DEPENDS_USE_COMPILER TRUE ${ARGN})
        endif()
    endforeach()
    unset(_bmp_byte_table_language)
    unset(_bmp_byte_table_languages)
endmacro()
