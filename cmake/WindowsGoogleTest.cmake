# GoogleTest for a Windows cross build: Debian ships it compiled for the build machine only, so the
# sources of its package in /usr/src/googletest are built here with the test suite.
set(QUELLMOOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${QUELLMOOR_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QUELLMOOR_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${QUELLMOOR_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The targets that find_package(GTest) gives elsewhere.
foreach(name IN ITEMS gtest gtest_main gmock gmock_main)
    if(TARGET ${name} AND NOT TARGET GTest::${name})
        add_library(GTest::${name} ALIAS ${name})
    endif()
endforeach()
