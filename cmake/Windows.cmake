# Windows builds: every program beside the DLL and the MinGW C++ runtime it shares with its hosts,
# and, when cross-compiling, Wine to run the tests.

# Paths that Windows programs under Wine read: the root of the build machine is drive Z:.
function(quellmoor_program_path out path)
    if(CMAKE_CROSSCOMPILING AND WIN32 AND IS_ABSOLUTE "${path}")
        set(path "Z:${path}")
    endif()
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

if(NOT WIN32)
    return()
endif()

include(GNUInstallDirs)

# Windows finds a program's DLLs in the program's own folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
# QuellmoorCommon.dll, as Windows hosts know it; MinGW's import library keeps its lib prefix.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

if(MINGW)
    # The C++ runtime is linked dynamically, so one copy of the standard library serves the DLL
    # and its hosts; its DLLs go beside the binaries and into the package.
    set(QUELLMOOR_RUNTIME_DLLS "")
    foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
        endif()
        get_filename_component(path "${path}" REALPATH)
        list(APPEND QUELLMOOR_RUNTIME_DLLS "${path}")
    endforeach()
    file(COPY ${QUELLMOOR_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    set(QUELLMOOR_RUNTIME_COPIES "")
    foreach(path IN LISTS QUELLMOOR_RUNTIME_DLLS)
        get_filename_component(dll "${path}" NAME)
        set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll})
        # Debian's runtime DLLs carry their debug information (libstdc++ is 20 MB of it).
        if(CMAKE_STRIP)
            execute_process(COMMAND ${CMAKE_STRIP} --strip-debug ${copy})
        endif()
        list(APPEND QUELLMOOR_RUNTIME_COPIES ${copy})
    endforeach()
    if(QUELLMOOR_INSTALL)
        install(FILES ${QUELLMOOR_RUNTIME_COPIES} DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT runtime)
    endif()
endif()

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(QUELLMOOR_WINE wine)
    if(QUELLMOOR_WINE)
        # The copy in the build tree keeps its Wine prefix beside itself: one fresh prefix a build.
        file(COPY ${PROJECT_SOURCE_DIR}/scripts/wine-run DESTINATION ${PROJECT_BINARY_DIR}
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            ${PROJECT_SOURCE_DIR}/scripts/wine-run)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
    endif()
endif()

if(CMAKE_CROSSCOMPILING AND NOT CLI11_DIR)
    # CLI11 is header-only, so Debian's copy serves a Windows build too; the package is rebuilt
    # here so that its headers come without the rest of the build machine's /usr/include.
    find_path(QUELLMOOR_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(QUELLMOOR_CLI11_INCLUDE)
        set(cli11_package ${PROJECT_BINARY_DIR}/cross-packages/CLI11)
        file(MAKE_DIRECTORY ${cli11_package}/include)
        file(CREATE_LINK ${QUELLMOOR_CLI11_INCLUDE}/CLI ${cli11_package}/include/CLI SYMBOLIC)
        file(WRITE ${cli11_package}/CLI11Config.cmake [=[
if(NOT TARGET CLI11::CLI11)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/include")
endif()
]=])
        set(CLI11_DIR ${cli11_package} CACHE PATH "CLI11 package for the cross build")
    endif()
endif()
