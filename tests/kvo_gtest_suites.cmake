# Run by CTest before the tests: lists the test suites of one GoogleTest program and adds CTest tests
# that run them. Starting a sanitizer-built program costs a good part of a second, more than most
# suites take: a suite known to be long, or under a lock, is a test of its own (<program>:<suite>);
# the others run up to KVO_SUITES_BATCH at a time in one process (<program>:<suite>+<suite>+...), so
# a failure still names its suite, and `ctest -R <suite>` still finds it.
#
# Set by the file that includes this one: KVO_SUITES_PROGRAM (path), KVO_SUITES_NAME (prefix),
# KVO_SUITES_ENVIRONMENT (list), KVO_SUITES_TIMEOUT (seconds per suite) and KVO_SUITES_COST (how
# long a suite is known to take, so CTest starts it early; 0 when not known),
# KVO_SUITES_SUITE_COSTS (Suite=seconds entries that override it for single suites) and
# KVO_SUITES_SUITE_LOCKS (Suite=lock entries: a resource lock for single suites) and
# KVO_SUITES_BATCH (how many of the other suites one process runs).

execute_process(COMMAND "${KVO_SUITES_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listing_status
                TIMEOUT 60)
if(NOT listing_status EQUAL 0)
    # The program cannot even list its tests: one test that fails and shows why.
    add_test("${KVO_SUITES_NAME}:list" "${KVO_SUITES_PROGRAM}" --gtest_list_tests)
    set_tests_properties("${KVO_SUITES_NAME}:list" PROPERTIES ENVIRONMENT "${KVO_SUITES_ENVIRONMENT}")
    return()
endif()

# Adds one CTest test that runs the given suites.
function(kvo_add_suites_test suites cost)
    list(JOIN suites "+" name)
    list(TRANSFORM suites APPEND ".*" OUTPUT_VARIABLE patterns)
    list(JOIN patterns ":" filter)
    add_test("${KVO_SUITES_NAME}:${name}" "${KVO_SUITES_PROGRAM}" "--gtest_filter=${filter}")
    set_tests_properties("${KVO_SUITES_NAME}:${name}" PROPERTIES
        ENVIRONMENT "${KVO_SUITES_ENVIRONMENT}" TIMEOUT "${KVO_SUITES_TIMEOUT}" COST "${cost}")
endfunction()

string(REPLACE "\n" ";" lines "${listing}")
set(batch)
foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with "." (a typed or parameterised suite may
    # carry a comment after it); test lines are indented.
    if(NOT line MATCHES "^([A-Za-z0-9_/]+)\\.")
        continue()
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(cost "${KVO_SUITES_COST}")
    foreach(entry IN LISTS KVO_SUITES_SUITE_COSTS)
        if(entry MATCHES "^${suite}=([0-9]+)$")
            set(cost "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(lock)
    foreach(entry IN LISTS KVO_SUITES_SUITE_LOCKS)
        if(entry MATCHES "^${suite}=(.+)$")
            set(lock "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(cost GREATER 0 OR lock)
        kvo_add_suites_test("${suite}" "${cost}")
        if(lock)
            set_tests_properties("${KVO_SUITES_NAME}:${suite}" PROPERTIES RESOURCE_LOCK "${lock}")
        endif()
        continue()
    endif()
    list(APPEND batch "${suite}")
    list(LENGTH batch size)
    if(NOT size LESS KVO_SUITES_BATCH)
        kvo_add_suites_test("${batch}" 0)
        set(batch)
    endif()
endforeach()
if(batch)
    kvo_add_suites_test("${batch}" 0)
endif()
