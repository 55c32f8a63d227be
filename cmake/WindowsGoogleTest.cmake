# GoogleTest for a Windows cross build: Debian ships it compiled for the build machine only, so the
# sources of its package in /usr/src/googletest are built here with the test suite.
set(QUELLMOOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
set(gtest_root ${QUELLMOOR_GOOGLETEST_SOURCE}/googletest)
if(NOT EXISTS ${gtest_root}/src/gtest.cc)
    message(FATAL_ERROR "No GoogleTest sources in ${QUELLMOOR_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()

# Each source file on its own rather than gtest-all.cc, which includes them all and was the
# slowest file of the whole build; gtest.cc alone is two thirds of it.
file(GLOB gtest_sources ${gtest_root}/src/gtest*.cc)
list(REMOVE_ITEM gtest_sources ${gtest_root}/src/gtest-all.cc ${gtest_root}/src/gtest_main.cc)
add_library(gtest STATIC EXCLUDE_FROM_ALL ${gtest_sources})
target_include_directories(gtest SYSTEM PUBLIC ${gtest_root}/include)
target_include_directories(gtest PRIVATE ${gtest_root})
# MinGW's threads are Windows threads to GoogleTest, as its own build decides for them.
target_compile_definitions(gtest PUBLIC GTEST_HAS_PTHREAD=0)
add_library(gtest_main STATIC EXCLUDE_FROM_ALL ${gtest_root}/src/gtest_main.cc)
target_link_libraries(gtest_main PUBLIC gtest)

# The targets that find_package(GTest) gives elsewhere.
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
