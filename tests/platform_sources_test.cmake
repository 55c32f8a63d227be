# The platform files a list of platforms picks, in a folder of empty stand-ins under WORK_DIR:
# the first platform with a file wins, and a stem that none has fails the configure (with
# GENERATOR) naming the files it looked for.
cmake_minimum_required(VERSION 3.12)  # list(TRANSFORM), file(TOUCH)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/PlatformSources.cmake)

set(folder ${WORK_DIR}/platform_sources)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
foreach(file IN ITEMS clock_macos.cpp clock_posix.cpp log_posix.cpp report_win32.cpp)
    file(TOUCH ${folder}/${file})
endforeach()

# stem | platforms, most particular first | the file picked, "-" for none
set(cases
    "clock|macos,posix|clock_macos.cpp"
    "log|macos,posix|log_posix.cpp"
    "clock|posix,macos|clock_posix.cpp"
    "clock|posix|clock_posix.cpp"
    "report|macos,posix|-"
    "report|linux,win32|report_win32.cpp"
    "log|win32|-")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 stem)
    list(GET fields 1 platforms)
    list(GET fields 2 expected)
    string(REPLACE "," ";" platforms "${platforms}")
    quellmoor_platform_file(picked ${folder} ${stem} "${platforms}")
    if(expected STREQUAL "-")
        set(expected "")
    else()
        set(expected ${folder}/${expected})
    endif()
    if(NOT picked STREQUAL expected)
        message(SEND_ERROR "${stem} for ${platforms}: picked '${picked}', expected '${expected}'")
    endif()
endforeach()

# The function a folder's CMakeLists calls, in a project of its own: the sources it adds, and the
# configure failing for a stem without a file.
# target_sources on a custom target needs 3.20.
file(WRITE ${folder}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(platform_sources LANGUAGES NONE)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/PlatformSources.cmake)
set(QUELLMOOR_PLATFORMS macos posix)
add_custom_target(pieces)
foreach(stem IN LISTS STEMS)
    quellmoor_platform_sources(pieces \${stem})
endforeach()
quellmoor_platform_sources(pieces report win32)
get_target_property(sources pieces SOURCES)
file(WRITE \${CMAKE_BINARY_DIR}/sources.txt \"\${sources}\")
")

function(configure_pieces stems out_status out_output)
    file(REMOVE_RECURSE ${folder}/build)
    execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${folder} -B ${folder}/build
                "-DSTEMS=${stems}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out_status} ${status} PARENT_SCOPE)
    set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

configure_pieces("clock;log" status output)
if(NOT status EQUAL 0)
    message(SEND_ERROR "configure with clock and log failed:\n${output}")
else()
    file(READ ${folder}/build/sources.txt sources)
    set(expected "${folder}/clock_macos.cpp;${folder}/log_posix.cpp;${folder}/report_win32.cpp")
    if(NOT sources STREQUAL expected)
        message(SEND_ERROR "sources added: '${sources}', expected '${expected}'")
    endif()
endif()

configure_pieces("clock;shm" status output)
string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
set(expected "shm has no implementation for macos, posix: ${folder} has none of shm_macos.cpp, shm_posix.cpp")
if(status EQUAL 0)
    message(SEND_ERROR "configure with a stem no platform has succeeded")
elseif(NOT output MATCHES "shm has no implementation")
    message(SEND_ERROR "configure failed without naming the missing files:\n${output}")
else()
    string(FIND "${output}" "${expected}" at)
    if(at LESS 0)
        message(SEND_ERROR "expected '${expected}' in:\n${output}")
    endif()
endif()

file(REMOVE_RECURSE ${folder})
