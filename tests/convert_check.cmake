# Converts one picture of tests/data with the built program and compares
# what the run leaves with what the folder says: for NAME.bmp with a NAME.s,
# status 0, nothing printed and exactly that listing; with a NAME.message,
# status 1, exactly that message on standard output (@INPUT@ standing for
# the path given) and no output file.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DPICTURE=... -DWORK_DIR=... -P convert_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(output ${WORK_DIR}/out.s)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${PICTURE} ${output}
    RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE printed_on_stderr)

string(REGEX REPLACE "\\.bmp$" "" stem "${PICTURE}")
set(failures "")
if(NOT printed_on_stderr STREQUAL "")
    string(APPEND failures "printed on standard error: ${printed_on_stderr}\n")
endif()
if(EXISTS ${stem}.s)
    if(NOT status STREQUAL "0" OR NOT printed STREQUAL "")
        string(APPEND failures "status ${status}, printed '${printed}' (expected 0 and nothing)\n")
    endif()
    # Compared as hexadecimal, so that every byte counts, line feeds too.
    file(READ ${stem}.s expected HEX)
    if(EXISTS ${output})
        file(READ ${output} listing HEX)
    else()
        set(listing "(no output file)")
    endif()
    if(NOT listing STREQUAL expected)
        string(APPEND failures "the listing differs from ${stem}.s\n")
    endif()
else()
    file(READ ${stem}.message expected)
    string(REPLACE "@INPUT@" "${PICTURE}" expected "${expected}")
    if(NOT status STREQUAL "1" OR NOT printed STREQUAL expected)
        string(APPEND failures "status ${status}, printed '${printed}' (expected 1 and '${expected}')\n")
    endif()
    if(EXISTS ${output})
        string(APPEND failures "a refused picture created the output\n")
    endif()
endif()
if(NOT failures STREQUAL "")
    message(FATAL_ERROR "${PICTURE}:\n${failures}")
endif()
