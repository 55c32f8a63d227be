# CPack: a .deb on Linux, a .zip on Windows, each holding everything cmake --install puts down.
set(CPACK_PACKAGE_NAME QuellmoorCommon)
set(CPACK_PACKAGE_VENDOR "The QuellmoorCommon authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Transform math, clock, scope profiler and shared memory block for host programs")
set(CPACK_PACKAGE_DESCRIPTION [=[
A shared library for C++ host programs: transform math on 3x4 float
matrices that matches DirectXMath bit for bit, a process-wide
high-resolution clock, a scope profiler that appends to a report file,
and a fixed-size buffer exchanged with another process through named
shared memory under a named mutex; with its headers, CMake and
pkg-config files, and the qmtool command.]=])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The QuellmoorCommon authors <quellmoorcommon@example.org>")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME QuellmoorCommon-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_STRIP_FILES OFF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_PACKAGE_NAME quellmoorcommon)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
    set(CPACK_STRIP_FILES ON)
    # The package holds the library that qmtool needs, so only the system's libraries count.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)

    # A native package's changelog.gz in Debian's format, beside CHANGELOG.md. The date is that
    # of the version.
    set(QUELLMOOR_DEBIAN_CHANGELOG_DATE "Wed, 23 Dec 2026 12:00:00 +0000")
    set(debian_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian_changelog} @ONLY)
    execute_process(COMMAND gzip -9 -n -f -k ${debian_changelog} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${debian_changelog}")
    endif()
    install(FILES ${debian_changelog}.gz DESTINATION ${QUELLMOOR_DOC_DIR})
endif()
include(CPack)
