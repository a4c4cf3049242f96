# oskaren_install_gzipped(<file> <destination> <component>): installs <file> as <file>.gz, as
# Debian wants manual pages and changelogs, with the package of <component>. -n keeps name and
# time stamp out of the archive, so the package comes out the same from the same sources.
find_program(OSKAREN_GZIP gzip REQUIRED)

function(oskaren_install_gzipped source destination component)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
               OUTPUT_VARIABLE input)
    cmake_path(GET input FILENAME name)
    # Placed and named after the source's place in the tree, so that two sources of one name
    # (each package's changelog) stay apart.
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${input})
    cmake_path(GET relative PARENT_PATH relative_folder)
    set(folder ${PROJECT_BINARY_DIR}/gzipped/${relative_folder})
    set(output ${folder}/${name}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${OSKAREN_GZIP} -9nc ${input} > ${output}
        DEPENDS ${input}
        COMMENT "Compressing ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "gzip_${relative}" target)
    add_custom_target(${target} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
endfunction()
