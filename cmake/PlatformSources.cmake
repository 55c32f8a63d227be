# Platform code sits in files named after what they do and the platform they do it for:
# clock_posix.cpp, clock_win32.cpp. This build's platform is named once, here; a third platform
# adds its name below and one file per stem.
if(WIN32)
    set(QUELLMOOR_PLATFORM win32)
else()
    set(QUELLMOOR_PLATFORM posix)
endif()

# Adds <stem>_<platform>.cpp from the calling folder to the target: this build's platform, or the
# one named as a third argument (a test that wants POSIX's behaviour everywhere).
function(quellmoor_platform_sources target stem)
    set(platform ${QUELLMOOR_PLATFORM})
    if(ARGC GREATER 2)
        set(platform ${ARGV2})
    endif()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${stem}_${platform}.cpp)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${stem} has no ${platform} implementation: ${source} is missing")
    endif()
    target_sources(${target} PRIVATE ${source})
endfunction()

# Makes the calling folder's detail/<platform>/ headers visible to the target, so its platform
# header is included by the same name on every platform.
function(quellmoor_platform_headers target)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/detail/${QUELLMOOR_PLATFORM})
    if(NOT IS_DIRECTORY ${folder})
        message(FATAL_ERROR "${folder} is missing")
    endif()
    target_include_directories(${target} PRIVATE ${folder})
endfunction()
