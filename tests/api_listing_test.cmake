# What the export checks tell a contributor who marks a name QUELLMOOR_API and leaves it out of
# cmake/api.cmake: the entry to add and the list it goes in, and a failure that says so, over
# names as the checks read them (array bounds in angle brackets). Scratch files go in WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/api.cmake)

# demangled name | entry | list
set(cases
    "M34ToAxisAngle(float const (&) <3><4>)|M34ToAxisAngle|QUELLMOOR_API_FUNCTIONS"
    "QMClock::QMClock(int)|QMClock|QUELLMOOR_API_SCOPES"
    "QMClock::~QMClock()|QMClock|QUELLMOOR_API_SCOPES"
    "vtable for QMClock|QMClock|QUELLMOOR_API_SCOPES"
    "Timing::Lap(unsigned long long)|Timing|QUELLMOOR_API_SCOPES")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 expected_entry)
    list(GET fields 2 expected_list)
    quellmoor_api_entry("${name}" entry list)
    if(NOT entry STREQUAL expected_entry OR NOT list STREQUAL expected_list)
        message(SEND_ERROR "${name}: '${entry}' in ${list}, expected '${expected_entry}' in "
            "${expected_list}")
    endif()
endforeach()

# The check over a list of names, in a script of its own: it fails the script on an unlisted name.
function(check_listed names out_status out_output)
    set(script ${WORK_DIR}/api_listing_check.cmake)
    file(WRITE ${script} "include(${CMAKE_CURRENT_LIST_DIR}/../cmake/api.cmake)
quellmoor_check_api_listed(\"${names}\")
")
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${script}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(REMOVE ${script})
    string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
    set(${out_status} ${status} PARENT_SCOPE)
    set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(listed "M34ToQuaternion(float const (&) <3><4>)" "Debug::Log(char const*, ...)"
    "M34ToEulerXYZ(float (*) <3>, float*, float*, float*, float const (*) <3><4>, unsigned long)")
check_listed("${listed}" status output)
if(NOT status EQUAL 0)
    message(SEND_ERROR "names the API lists failed the check: ${output}")
endif()

check_listed("${listed};M34ToAxisAngle(float const (&) <3><4>);QMClock::QMClock(int)"
    status output)
foreach(expected IN ITEMS
        "M34ToAxisAngle(float const (&) [3][4]) is marked QUELLMOOR_API, but cmake/api.cmake does not list it: add M34ToAxisAngle to cmake/api.cmake (QUELLMOOR_API_FUNCTIONS)"
        "add QMClock to cmake/api.cmake (QUELLMOOR_API_SCOPES)")
    string(FIND "${output}" "${expected}" at)
    if(status EQUAL 0 OR at LESS 0)
        message(SEND_ERROR "expected a failure saying '${expected}', got ${status}: ${output}")
    endif()
endforeach()
string(FIND "${output}" "M34ToQuaternion" at)
if(NOT at LESS 0)
    message(SEND_ERROR "a listed name was reported: ${output}")
endif()
