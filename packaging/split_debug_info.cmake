# Run by CPack on the staged files before it packs them. Each ELF file's debug information goes
# into CPACK_OSKAREN_DEBUG_ROOT as usr/lib/debug/.build-id/xx/yyyy.debug, named by build id as
# a dbgsym package lays it out, where gdb finds it wherever the program was unpacked; the packed
# file is stripped as Debian's strip does it (unneeded symbols and the compiler's .comment).
#
# CPack's own dbgsym package is not used: CMake 3.25 lists build-tree paths in its md5sums.
file(REMOVE_RECURSE "${CPACK_OSKAREN_DEBUG_ROOT}")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    execute_process(COMMAND "${CPACK_OSKAREN_READELF}" --notes "${file}"
                    OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
    if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
        message(FATAL_ERROR "${file} has no build id to find its debug information by")
    endif()
    set(debug_file
        "${CPACK_OSKAREN_DEBUG_ROOT}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
    get_filename_component(debug_folder "${debug_file}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_folder}")
    execute_process(COMMAND "${CPACK_OSKAREN_OBJCOPY}" --only-keep-debug "${file}" "${debug_file}"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CPACK_OSKAREN_OBJCOPY}" --strip-unneeded
                            --remove-section=.comment "--add-gnu-debuglink=${debug_file}"
                            "${file}"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
