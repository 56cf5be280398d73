# Reads cmake/machines.txt, the table of the Linux machines the program is
# built for.
#
#   bmp_byte_table_machine(<column> <value> <prefix>)
#
# finds the first line whose <column> (triple, processor, qemu, cpu, archive
# or debian) is <value>, and sets <prefix>_found to TRUE and
# <prefix>_<column> to each of its fields ("" for a "-"); without such a
# line, <prefix>_found is FALSE.
function(bmp_byte_table_machine column value prefix)
    set(columns triple processor qemu cpu archive debian)
    list(FIND columns "${column}" key)
    if(key LESS 0)
        message(FATAL_ERROR "bmp_byte_table_machine: '${column}' is not a column of machines.txt; they are ${columns}")
    endif()
    file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machines.txt" lines REGEX "^[^#]")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
        list(LENGTH fields count)
        if(NOT count EQUAL 6)
            message(FATAL_ERROR "machines.txt: '${line}' has ${count} fields, not the 6 its columns ask for")
        endif()
        list(GET fields ${key} field)
        if(field STREQUAL value)
            foreach(name IN LISTS columns)
                list(POP_FRONT fields field)
                if(field STREQUAL "-")
                    set(field "")
                endif()
                set(${prefix}_${name} "${field}" PARENT_SCOPE)
            endforeach()
            set(${prefix}_found TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${prefix}_found FALSE PARENT_SCOPE)
endfunction()
