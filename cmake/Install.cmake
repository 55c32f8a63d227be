# Installs the library, its headers, a CMake package, a pkg-config file, the licence and the
# changelog, so hosts can find_package(QuellmoorCommon).
include(CMakePackageConfigHelpers)

set(QUELLMOOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuellmoorCommon)

# What is installed falls into the parts Debian splits a C++ library into; each component is one
# .deb, named as Debian names it, and keeps its licence and changelogs in its own doc folder.
#   runtime: the shared library with its SONAME link (the DLL and its C++ runtime on Windows)
#   dev:     headers, CMake package, pkg-config file, the unversioned link, the import library
#   qmtool:  the tool (installed from tools/, whose install rules take this default component)
set(QUELLMOOR_RUNTIME_PACKAGE libquellmoorcommon${PROJECT_VERSION_MAJOR})
set(QUELLMOOR_DEV_PACKAGE libquellmoorcommon-dev)
set(QUELLMOOR_TOOL_PACKAGE qmtool)

# The licence goes where Debian looks for it, under its name there: one doc folder per package.
# Windows has one archive, so one licence at its top.
function(quellmoor_install_package_docs component package)
    if(WIN32)
        return()
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} RENAME copyright
        COMPONENT ${component})
endfunction()

# The install's include paths, for the CMake package and the pkg-config file: the headers' folder,
# and off Windows the folder of the empty sal.h (see QuellmoorCommon/math).
set(QUELLMOOR_SAL_FOLDER QuellmoorCommon/math/sal)
target_include_directories(QuellmoorCommon PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(NOT WIN32)
    target_include_directories(QuellmoorCommon
        PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${QUELLMOOR_SAL_FOLDER}>)
endif()

install(TARGETS QuellmoorCommon
    EXPORT QuellmoorCommonTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)

# The headers the library's folders list (quellmoor_public_headers), each in its own folder.
get_target_property(quellmoor_headers QuellmoorCommon QUELLMOOR_PUBLIC_HEADERS)
get_target_property(quellmoor_header_folders QuellmoorCommon QUELLMOOR_PUBLIC_HEADER_FOLDERS)
list(LENGTH quellmoor_headers quellmoor_header_count)
math(EXPR quellmoor_last_header "${quellmoor_header_count} - 1")
foreach(index RANGE ${quellmoor_last_header})
    list(GET quellmoor_headers ${index} header)
    list(GET quellmoor_header_folders ${index} folder)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder} COMPONENT dev)
endforeach()

install(EXPORT QuellmoorCommonTargets
    NAMESPACE QuellmoorCommon::
    DESTINATION ${QUELLMOOR_CMAKE_DIR}
    COMPONENT dev)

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
    DESTINATION ${QUELLMOOR_CMAKE_DIR}
    COMPONENT dev)

# pkg-config, for hosts that do not use CMake; found relative to itself, so it moves with the tree.
set(QUELLMOOR_PC_CFLAGS "-I\${includedir}")
if(NOT WIN32)
    string(APPEND QUELLMOOR_PC_CFLAGS " -I\${includedir}/${QUELLMOOR_SAL_FOLDER}")
endif()
if(QUELLMOOR_SCALAR_MATH)
    string(APPEND QUELLMOOR_PC_CFLAGS " -DQUELLMOOR_SCALAR_MATH")
endif()
file(RELATIVE_PATH QUELLMOOR_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" QUELLMOOR_PC_TO_PREFIX "${QUELLMOOR_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuellmoorCommon.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommon.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuellmoorCommon.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)

quellmoor_install_package_docs(runtime ${QUELLMOOR_RUNTIME_PACKAGE})
quellmoor_install_package_docs(dev ${QUELLMOOR_DEV_PACKAGE})
if(TARGET quellmoor_qmtool)
    quellmoor_install_package_docs(qmtool ${QUELLMOOR_TOOL_PACKAGE})
endif()
# The project's changelog, with the library.
if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION . COMPONENT runtime)
else()
    install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUELLMOOR_RUNTIME_PACKAGE}
        COMPONENT runtime)
endif()
