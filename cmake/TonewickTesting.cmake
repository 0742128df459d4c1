# tonewick_add_test(<name>
#     [EXECUTABLE <target>]   the program the test runs; test_<name> by default
#     [SOURCES <file>...]     build that program from these
#     [LIBRARIES <target>...] and link it with these
#     [ARGS <arg>...]         its command line
#     [LABELS <label>...]
#     [TIMEOUT <seconds>]     60 by default
#     [ENVIRONMENT <NAME=value>...])
#
# One test with its program and properties, wired the same way for every
# target: cross-built, CTest runs the program under the toolchain's emulator,
# and the test joins the private Wine prefix (tests/wine). Built with the
# sanitizers, a test with one of TONEWICK_SANITIZED_LABELS is labelled
# "sanitized" as well, and its program is built by the target sanitized_tests
# (the asan presets).
function(tonewick_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXECUTABLE;TIMEOUT" "SOURCES;LIBRARIES;ARGS;LABELS;ENVIRONMENT")
    if(NOT arg_EXECUTABLE)
        set(arg_EXECUTABLE test_${name})
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 60)
    endif()
    if(arg_SOURCES)
        add_executable(${arg_EXECUTABLE} ${arg_SOURCES})
        target_link_libraries(${arg_EXECUTABLE} PRIVATE ${arg_LIBRARIES})
    endif()
    if(TONEWICK_SANITIZE)
        foreach(label IN LISTS arg_LABELS)
            if(label IN_LIST TONEWICK_SANITIZED_LABELS)
                list(APPEND arg_LABELS sanitized)
                add_dependencies(sanitized_tests ${arg_EXECUTABLE})
                break()
            endif()
        endforeach()
    endif()
    add_test(NAME ${name} COMMAND ${arg_EXECUTABLE} ${arg_ARGS})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    if(arg_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
    endif()
    if(arg_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    if(CMAKE_CROSSCOMPILING AND COMMAND tonewick_use_wine)
        tonewick_use_wine(${name})
    endif()
endfunction()

# The suites run again built with the sanitizers: the unit, widget,
# sound-facility, hostile-file and soak tests.
set(TONEWICK_SANITIZED_LABELS unit widget pictures alsa hostile soak)
if(TONEWICK_SANITIZE)
    add_custom_target(sanitized_tests)
endif()
