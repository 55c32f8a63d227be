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
