# Installed documents, and `cpack -G DEB` in the build folder, which makes
# bmp-byte-table_VERSION_ARCH.deb (Debian package names cannot hold
# underscores).

# The changelog, kept in Debian's format so that the package can carry it as
# it is: its newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^bmp-byte-table \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "CHANGELOG begins with '${changelog_head}': its newest entry must be version ${PROJECT_VERSION}")
endif()

# When the package was made, as its archives record it: the time of the
# newest CHANGELOG entry, unless SOURCE_DATE_EPOCH says otherwise when cpack
# runs, as Debian's own tools take it. Two builds of one commit then make
# the same package, byte for byte, wherever and whenever they run.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
set(date_pattern "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
if(NOT changelog_trailer MATCHES "  [A-Z][a-z][a-z], ${date_pattern}")
    message(FATAL_ERROR "CHANGELOG: the newest entry's trailer '${changelog_trailer}' holds no date as Debian writes it")
endif()
set(day ${CMAKE_MATCH_1})
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND month_names ${CMAKE_MATCH_2} month)
if(month LESS 0)
    message(FATAL_ERROR "CHANGELOG: '${CMAKE_MATCH_2}' in '${changelog_trailer}' is not a month")
endif()
math(EXPR month "${month} + 1")
set(year ${CMAKE_MATCH_3})
math(EXPR time_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
math(EXPR zone_offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
# Days since 1970-01-01 of a date in the Gregorian calendar, counted in
# years that begin in March so that February's length comes last.
if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
else()
    math(EXPR month "${month} - 3")
endif()
math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${day_of_year} - 719468")
math(EXPR changelog_epoch "${days} * 86400 + ${time_of_day} - ${zone_offset}")

# The licence as Debian's machine-readable copyright file states it, made
# from LICENSE so that the text has one source: every line indented, empty
# lines written " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
list(REMOVE_AT licence_lines 0 1 2 3)  # "MIT License", the notice, and the empty lines around it
set(licence_text "")
foreach(line IN LISTS licence_lines)
    if(line STREQUAL "")
        string(APPEND licence_text " .\n")
    else()
        string(APPEND licence_text " ${line}\n")
    endif()
endforeach()
set(copyright_file ${PROJECT_BINARY_DIR}/copyright)
file(WRITE ${copyright_file}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: bmp_byte_table
Upstream-Contact: bmp_byte_table maintainers <maintainers@users.noreply.c-seed-e7bd0c04.example>

Files: *
Copyright: 2026 bmp_byte_table maintainers
License: Expat

License: Expat
${licence_text}")

# The changelog and the manual page are installed compressed as Debian has
# them (gzip -9n: no name or time stamp, so the same bytes on every build);
# man finds the compressed page as well. Windows has no man and opens no
# .gz file: there they stay plain text.
find_program(GZIP gzip)
set(manual_page ${PROJECT_SOURCE_DIR}/man/bmp_byte_table.1)
if(GZIP AND NOT WIN32)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/bmp_byte_table.1.gz
        COMMAND ${GZIP} -9n -c ${manual_page} > ${PROJECT_BINARY_DIR}/bmp_byte_table.1.gz
        DEPENDS ${manual_page} VERBATIM)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
        COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/CHANGELOG > ${PROJECT_BINARY_DIR}/changelog.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG VERBATIM)
    add_custom_target(compressed_documents ALL
        DEPENDS ${PROJECT_BINARY_DIR}/bmp_byte_table.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
    install(FILES ${PROJECT_BINARY_DIR}/bmp_byte_table.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
    install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog)
endif()
install(FILES ${copyright_file} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A static program in a Debian package is an error to lintian, and a
# static PIE (no interpreter, loaded as a shared object is) looks to it
# like a library without one; this one is static on purpose, so that the
# package installs on every release.
if(bmp_byte_table_links_statically)
    set(lintian_tag statically-linked-binary)
    if("-static-pie" IN_LIST CMAKE_CXX_LINK_OPTIONS_PIE)
        set(lintian_tag shared-library-lacks-prerequisites)
    endif()
    file(WRITE ${PROJECT_BINARY_DIR}/lintian-overrides
"# Linked statically on purpose (a static PIE where it can be): the package
# then installs and runs on every release of Debian, Ubuntu and Raspberry
# Pi OS, whatever its C library.
bmp-byte-table: ${lintian_tag} [usr/bin/bmp_byte_table]
")
    install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME bmp-byte-table)
endif()

# The README with what it links to, in the same places beside it, so that
# every link of the installed README works.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/examples/digits.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# A project that builds this one inside its own makes its own packages.
if(NOT PROJECT_IS_TOP_LEVEL)
    return()
endif()
set(CPACK_PACKAGE_NAME bmp-byte-table)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "bmp_byte_table maintainers <maintainers@users.noreply.c-seed-e7bd0c04.example>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The synopsis is the Description field's first line; CPack indents the long
# text below it, one space per line, as apt shows it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn 1-bit BMP pictures into assembler .byte tables")
set(CPACK_PACKAGE_DESCRIPTION
"bmp_byte_table reads a monochrome BMP file, such as a sheet of sprites or the
glyphs of a character set, and writes assembler source with one .byte value
for every 8-pixel cell of every pixel row, for programs on 8-bit computers,
consoles and microcontrollers.")
# The run-time dependencies are read off the built program by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Cross-built, the package is for the target's Debian architecture, not the
# build machine's that dpkg reports: that of the machine's line of
# machines.txt, which this project's toolchain files have read already
# (cross_debian), or else the line of the processor.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The line's first architecture, where it names more than one.
    if(DEFINED cross_debian)
        string(REGEX REPLACE ",.*" "" CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${cross_debian}")
    else()
        include(${CMAKE_CURRENT_LIST_DIR}/Machines.cmake)
        bmp_byte_table_machine(processor "${CMAKE_SYSTEM_PROCESSOR}" target)
        if(target_found)
            string(REGEX REPLACE ",.*" "" CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${target_debian}")
        else()
            set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
        endif()
    endif()
endif()
set(CPACK_STRIP_FILES ON)
# Read by cpack when it runs, so that a SOURCE_DATE_EPOCH set then wins.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package_time.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${changelog_epoch})
endif()
")
include(CPack)
