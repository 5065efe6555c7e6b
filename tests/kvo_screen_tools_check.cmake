# Runs the two screen tools as a reviewer starts them (CTest: kvo_screen_tools): each lists its shots
# when asked, and takes every listed name and the remote page's scene names, while a name it does
# not know ends it with exit code 1, named, before anything is written.
#
#   cmake -DREMOTE_SCREENS=<kvo_remote_screens> -DHOST_SCREENS=<kvo_host_screens> -DOUT=<folder>
#         -P kvo_screen_tools_check.cmake

cmake_minimum_required(VERSION 3.25)

function(kvo_check_fail message)
    message(FATAL_ERROR "screen tools: ${message}")
endfunction()

# The listing of each tool: one name a line, among them the names a reviewer asks for.
function(kvo_check_listing tool)
    execute_process(COMMAND "${tool}" --list OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                    RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0)
        kvo_check_fail("${tool} --list ended with ${status}: ${errors}")
    endif()
    string(REPLACE "\n" ";" names "${listing}")
    foreach(expected IN LISTS ARGN)
        if(NOT expected IN_LIST names)
            kvo_check_fail("${tool} --list does not name ${expected}:\n${listing}")
        endif()
    endforeach()
endfunction()

file(REMOVE_RECURSE "${OUT}")

# Names the tool does not know, beside names of the page's scenes that it does: exit code 1 before
# anything is written, naming only the unknown ones. (Rendering a scene takes seconds: review runs
# do that, not this check.)
execute_process(COMMAND "${REMOTE_SCREENS}" "${OUT}" page-player-track-error-390x844 player-track-error
                        switch-hosts-390x844 page-player-track-error-1x1 nonsense
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 1 OR NOT errors MATCHES "unknown shot: page-player-track-error-1x1, nonsense\n")
    kvo_check_fail("the unknown shots ended with ${status}: ${errors}")
endif()
if(EXISTS "${OUT}")
    kvo_check_fail("unknown shots wrote ${OUT}")
endif()
execute_process(COMMAND "${HOST_SCREENS}" "${OUT}" desktop-1920x1080 nonsense
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 1 OR NOT errors MATCHES "unknown shot: nonsense\n" OR EXISTS "${OUT}")
    kvo_check_fail("the host screens' unknown shot ended with ${status}: ${errors}")
endif()

kvo_check_listing("${REMOTE_SCREENS}" switch-searching-390x844 scanner-1180x820 page-connect-740x360
                  page-player-track-error-390x844 page-control-center-pellar-1180x820)
kvo_check_listing("${HOST_SCREENS}" desktop-1920x1080 upright-600x900)
