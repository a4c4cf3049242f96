# oskaren_add_fuzz_targets(LIBRARY <library> NAMES <name>...): a libFuzzer target fuzz_<name> from
# fuzz_<name>.cpp for each name, linking <library> and the tests' shared support. The targets
# instrument themselves, whatever the build's own flags.
function(oskaren_add_fuzz_targets)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "LIBRARY" "NAMES")
    foreach(name ${arg_NAMES})
        add_executable(fuzz_${name} fuzz_${name}.cpp)
        target_link_libraries(fuzz_${name} PRIVATE ${arg_LIBRARY} oskaren_test_support)
        target_compile_options(fuzz_${name} PRIVATE
            -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    endforeach()
endfunction()
