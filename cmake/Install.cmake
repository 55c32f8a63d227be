# Installs the library, its headers, a CMake package, a pkg-config file, the licence and the
# changelog, so hosts can find_package(QuellmoorCommon).
include(CMakePackageConfigHelpers)

set(QUELLMOOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuellmoorCommon)
# The licence goes where Debian looks for it, under its name there.
if(WIN32)
    set(QUELLMOOR_DOC_DIR .)
    set(QUELLMOOR_LICENSE_NAME LICENSE)
else()
    set(QUELLMOOR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quellmoorcommon)
    set(QUELLMOOR_LICENSE_NAME copyright)
endif()

set(QUELLMOOR_HEADER_SETS
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILE_SET generated DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(NOT WIN32)
    set(QUELLMOOR_SAL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/QuellmoorCommon/math/sal)
    list(APPEND QUELLMOOR_HEADER_SETS FILE_SET sal DESTINATION ${QUELLMOOR_SAL_DIR})
endif()

install(TARGETS QuellmoorCommon
    EXPORT QuellmoorCommonTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ${QUELLMOOR_HEADER_SETS})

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
set(QUELLMOOR_PC_CFLAGS "-I\${includedir}")
if(NOT WIN32)
    string(APPEND QUELLMOOR_PC_CFLAGS " -I\${includedir}/QuellmoorCommon/math/sal")
endif()
if(QUELLMOOR_SCALAR_MATH)
    string(APPEND QUELLMOOR_PC_CFLAGS " -DQUELLMOOR_SCALAR_MATH")
endif()
file(RELATIVE_PATH QUELLMOOR_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" QUELLMOOR_PC_TO_PREFIX "${QUELLMOOR_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuellmoorCommon.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommon.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommon.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${QUELLMOOR_DOC_DIR}
    RENAME ${QUELLMOOR_LICENSE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${QUELLMOOR_DOC_DIR})
