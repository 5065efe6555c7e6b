# Run by CTest before the tests: lists the test suites of one GoogleTest program and adds one CTest
# test per suite (<program>:<suite>), which runs the suite's tests in one process. Starting a
# sanitizer-built program costs a good part of a second; one start per suite instead of one per test
# keeps that cost out of the run while failures still name their suite.
#
# Set by the file that includes this one: KVO_SUITES_PROGRAM (path), KVO_SUITES_NAME (prefix),
# KVO_SUITES_ENVIRONMENT (list), KVO_SUITES_TIMEOUT (seconds per suite) and KVO_SUITES_COST (how
# long a suite is known to take, so CTest starts it early; 0 when not known),
# KVO_SUITES_SUITE_COSTS (Suite=seconds entries that override it for single suites) and
# KVO_SUITES_SUITE_LOCKS (Suite=lock entries: a resource lock for single suites).

execute_process(COMMAND "${KVO_SUITES_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listing_status
                TIMEOUT 60)
if(NOT listing_status EQUAL 0)
    # The program cannot even list its tests: one test that fails and shows why.
    add_test("${KVO_SUITES_NAME}:list" "${KVO_SUITES_PROGRAM}" --gtest_list_tests)
    set_tests_properties("${KVO_SUITES_NAME}:list" PROPERTIES ENVIRONMENT "${KVO_SUITES_ENVIRONMENT}")
    return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # Suite lines start in the first column and end with "." (a typed or parameterised suite may
    # carry a comment after it); test lines are indented.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
        set(suite "${CMAKE_MATCH_1}")
        set(cost "${KVO_SUITES_COST}")
        foreach(entry IN LISTS KVO_SUITES_SUITE_COSTS)
            if(entry MATCHES "^${suite}=([0-9]+)$")
                set(cost "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        add_test("${KVO_SUITES_NAME}:${suite}" "${KVO_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
        set_tests_properties("${KVO_SUITES_NAME}:${suite}" PROPERTIES
            ENVIRONMENT "${KVO_SUITES_ENVIRONMENT}" TIMEOUT "${KVO_SUITES_TIMEOUT}"
            COST "${cost}")
        foreach(entry IN LISTS KVO_SUITES_SUITE_LOCKS)
            if(entry MATCHES "^${suite}=(.+)$")
                set_tests_properties("${KVO_SUITES_NAME}:${suite}" PROPERTIES RESOURCE_LOCK "${CMAKE_MATCH_1}")
            endif()
        endforeach()
    endif()
endforeach()
