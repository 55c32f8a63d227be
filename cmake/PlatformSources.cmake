# Platform code sits in files named after what they do and the platform they do it for:
# clock_posix.cpp, clock_win32.cpp. This build's platforms are named once, here, the most
# particular first: for each stem the first of them with a file wins, so a POSIX-like system
# writes only the files where it differs from POSIX (a macOS build would name `macos;posix`).
if(WIN32)
    set(QUELLMOOR_PLATFORMS win32)
else()
    set(QUELLMOOR_PLATFORMS posix)
endif()

# The path of `folder`/<stem>_<platform>.cpp for the first of `platforms` that has one, or an
# empty string when none has.
function(quellmoor_platform_file out folder stem platforms)
    foreach(platform IN LISTS platforms)
        set(source ${folder}/${stem}_${platform}.cpp)
        if(EXISTS ${source})
            set(${out} ${source} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# Adds <stem>_<platform>.cpp from the calling folder to the target, for this build's platforms or
# for those named after the stem (a test that wants POSIX's behaviour everywhere).
function(quellmoor_platform_sources target stem)
    set(platforms ${QUELLMOOR_PLATFORMS})
    if(ARGC GREATER 2)
        set(platforms ${ARGN})
    endif()
    quellmoor_platform_file(source ${CMAKE_CURRENT_SOURCE_DIR} ${stem} "${platforms}")
    if(source STREQUAL "")
        list(TRANSFORM platforms PREPEND ${stem}_ OUTPUT_VARIABLE names)
        list(TRANSFORM names APPEND .cpp)
        list(JOIN names ", " names)
        list(JOIN platforms ", " platforms)
        message(FATAL_ERROR "${stem} has no implementation for ${platforms}: "
            "${CMAKE_CURRENT_SOURCE_DIR} has none of ${names}")
    endif()
    target_sources(${target} PRIVATE ${source})
endfunction()
