# Installs the library, its headers and a CMake package, so hosts can find_package(QuellmoorCommon).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUELLMOOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuellmoorCommon)

install(TARGETS QuellmoorCommon
    EXPORT QuellmoorCommonTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT QuellmoorCommonTargets
    NAMESPACE QuellmoorCommon::
    DESTINATION ${QUELLMOOR_CMAKE_DIR})

configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/QuellmoorCommonConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommonConfig.cmake
    INSTALL_DESTINATION ${QUELLMOOR_CMAKE_DIR})
write_basic_package_version_file(
    ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommonConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommonConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommonConfigVersion.cmake
    DESTINATION ${QUELLMOOR_CMAKE_DIR})

# pkg-config, for hosts that do not use CMake; found relative to itself, so it moves with the tree.
set(QUELLMOOR_PC_DEFINES "")
if(QUELLMOOR_SCALAR_MATH)
    string(APPEND QUELLMOOR_PC_DEFINES " -DQUELLMOOR_SCALAR_MATH")
endif()
file(RELATIVE_PATH QUELLMOOR_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" QUELLMOOR_PC_TO_PREFIX "${QUELLMOOR_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuellmoorCommon.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommon.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommon.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CPack: a .deb on Linux, a .zip on Windows, each holding everything cmake --install puts down.
set(CPACK_PACKAGE_NAME QuellmoorCommon)
set(CPACK_PACKAGE_VENDOR "QuellmoorCommon developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Transform math, clock, scope profiler and shared memory block for host programs")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QuellmoorCommon developers <quellmoor@localhost>")
set(CPACK_STRIP_FILES OFF)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME QuellmoorCommon-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_PACKAGE_NAME quellmoorcommon)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
    # The package holds the library that qmtool needs, so only the system's libraries count.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()
include(CPack)
