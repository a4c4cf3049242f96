# oskaren_install_gzipped(<file> <destination>): installs <file> as <file>.gz, as Debian wants
# manual pages and changelogs. -n keeps name and time stamp out of the archive, so the package
# comes out the same from the same sources.
find_program(OSKAREN_GZIP gzip REQUIRED)

function(oskaren_install_gzipped source destination)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
               OUTPUT_VARIABLE input)
    cmake_path(GET input FILENAME name)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/gzipped)
    set(output ${folder}/${name}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${OSKAREN_GZIP} -9nc ${input} > ${output}
        DEPENDS ${input}
        COMMENT "Compressing ${name}"
        VERBATIM)
    # Named after the source's place in the tree, so that two folders may gzip files of one name.
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${input})
    string(MAKE_C_IDENTIFIER "gzip_${relative}" target)
    add_custom_target(${target} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${destination})
endfunction()
