# CPack: on Linux Debian's split of a C++ library into .debs, one per install component
# (cmake/Install.cmake names them); on Windows one .zip with everything cmake --install puts down.
set(CPACK_PACKAGE_NAME QuellmoorCommon)
set(CPACK_PACKAGE_VENDOR "The QuellmoorCommon authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The QuellmoorCommon authors <quellmoorcommon@example.org>")
if(WIN32)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
        "Transform math, clock, scope profiler and shared memory block for host programs")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME QuellmoorCommon-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_STRIP_FILES OFF)
    include(CPack)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qmtool's library is in another package of this build: dpkg-shlibdeps finds it in the build tree,
# and the tool's dependency on it is written below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/QuellmoorCommon)
set(QUELLMOOR_RUNTIME_DEPENDENCY "${QUELLMOOR_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")

# One component a package.
set(CPACK_COMPONENTS_ALL runtime dev python)
if(TARGET quellmoor_qmtool)
    list(APPEND CPACK_COMPONENTS_ALL qmtool)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QUELLMOOR_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION [=[
transform math, clock, scope profiler and shared memory for C++ hosts
A shared library for C++ host programs: transform math on 3x4 float
matrices that matches DirectXMath bit for bit, a process-wide
high-resolution clock, a scope profiler that appends to a report file,
and a fixed-size buffer exchanged with another process through named
shared memory under a named mutex.
.
This package holds the shared library.]=])
# Its shlibs file lets packages built against it depend on this version or a later one (only the
# runtime package holds a shared object).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg's ldconfig trigger refreshes the linker's cache; the package has no maintainer scripts.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
# CPack writes postinst and postrm scripts that call ldconfig into a package holding a library in
# /usr/lib; the trigger does their job, so they are taken out of the built package.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/drop_ldconfig_scripts.cmake)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${QUELLMOOR_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${QUELLMOOR_RUNTIME_DEPENDENCY})
set(CPACK_DEBIAN_DEV_DESCRIPTION [=[
development files of QuellmoorCommon
The headers, the CMake package (find_package(QuellmoorCommon)), the
pkg-config file and the link to the shared library, for building C++
host programs against QuellmoorCommon: transform math that matches
DirectXMath bit for bit, a clock, a scope profiler and a shared memory
block.]=])

set(CPACK_DEBIAN_QMTOOL_PACKAGE_NAME ${QUELLMOOR_TOOL_PACKAGE})
set(CPACK_DEBIAN_QMTOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_QMTOOL_PACKAGE_DEPENDS ${QUELLMOOR_RUNTIME_DEPENDENCY})
set(CPACK_DEBIAN_QMTOOL_DESCRIPTION [=[
command line tool of QuellmoorCommon
qmtool composes and decomposes transforms (Euler sequences, yaw, pitch
and roll, quaternions), reads the library's clock, summarises the scope
profiler's report files as tables, JSON or SVG charts, and reads,
writes, watches or removes a shared memory block.]=])

# The Python peer, pure Python, where Debian's python3 finds modules of every version. Only this
# package installs it: a prefix install of the library leaves Python's paths alone.
set(QUELLMOOR_PYTHON_PACKAGE python3-quellmoorcommon)
set(QUELLMOOR_PYTHON_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUELLMOOR_PYTHON_PACKAGE})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/quellmoorcommon
    DESTINATION lib/python3/dist-packages COMPONENT python EXCLUDE_FROM_ALL
    FILES_MATCHING PATTERN "*.py")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${QUELLMOOR_PYTHON_DOC_DIR} RENAME copyright COMPONENT python EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/python/README.md
    DESTINATION ${QUELLMOOR_PYTHON_DOC_DIR} COMPONENT python EXCLUDE_FROM_ALL)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${QUELLMOOR_PYTHON_PACKAGE})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
# ctypes calls glibc's robust process-shared mutex (a deadline on the monotonic clock through
# pthread_mutex_clocklock from 2.30) and, where installed, libatomic's compare-and-swap for the
# waiter hand-off.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9), libc6 (>= 2.30)")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS libatomic1)
# Byte-compiled at install and cleaned at removal, as Debian's python3 packages are.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/python3/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/python3/prerm)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION [=[
Python peer of QuellmoorCommon's shared memory block
A pure Python module (standard library and ctypes) that meets a C++
host's QuellmoorCommon shared memory block under the same two names:
it opens or creates the block and its robust pthread mutex, reads and
writes the bytes under the mutex and recovers a mutex whose holder
died.]=])

# A native package's changelog.gz in Debian's format, in every package's doc folder beside the
# licence. The date is that of the version.
set(QUELLMOOR_DEBIAN_CHANGELOG_DATE "Wed, 23 Dec 2026 12:00:00 +0000")
# Each points at the CHANGELOG.md a package has at hand: the runtime's, which the library's other
# packages depend on, or the Python peer's own, as it depends on none of them.
set(debian_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
set(QUELLMOOR_CHANGELOG_PACKAGE ${QUELLMOOR_RUNTIME_PACKAGE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian_changelog} @ONLY)
set(python_debian_changelog ${PROJECT_BINARY_DIR}/debian/python3/changelog)
set(QUELLMOOR_CHANGELOG_PACKAGE ${QUELLMOOR_PYTHON_PACKAGE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${python_debian_changelog} @ONLY)
# The tool's manual page.
set(qmtool_manual ${PROJECT_BINARY_DIR}/debian/qmtool.1)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/qmtool.1 ${qmtool_manual} @ONLY)
foreach(file IN ITEMS ${debian_changelog} ${python_debian_changelog} ${qmtool_manual})
    execute_process(COMMAND gzip -9 -n -f -k ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${file}")
    endif()
endforeach()
install(FILES ${debian_changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUELLMOOR_RUNTIME_PACKAGE} COMPONENT runtime)
install(FILES ${debian_changelog}.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUELLMOOR_DEV_PACKAGE} COMPONENT dev)
install(FILES ${python_debian_changelog}.gz ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${QUELLMOOR_PYTHON_DOC_DIR} COMPONENT python EXCLUDE_FROM_ALL)
if(TARGET quellmoor_qmtool)
    install(FILES ${debian_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUELLMOOR_TOOL_PACKAGE} COMPONENT qmtool)
    install(FILES ${qmtool_manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT qmtool)
endif()

# The .debs' library dependencies within this build (CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
# and their scripts without ldconfig (CPACK_POST_BUILD_SCRIPTS) need CPack of CMake 3.20; an older
# CMake installs the same files but writes no package configuration.
if(CMAKE_VERSION VERSION_LESS 3.20)
    message(STATUS "QuellmoorCommon: no .deb packages with CMake ${CMAKE_VERSION}: they need 3.20")
    return()
endif()
include(CPack)
