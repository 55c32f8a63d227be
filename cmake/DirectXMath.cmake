# Sets QUELLMOOR_WITH_DIRECTXMATH from QUELLMOOR_DIRECTXMATH and says at configure which
# DirectXMath the build uses.
string(TOUPPER "${QUELLMOOR_DIRECTXMATH}" quellmoor_directxmath_choice)
if(NOT quellmoor_directxmath_choice MATCHES "^(AUTO|ON|OFF)$")
    message(FATAL_ERROR "QUELLMOOR_DIRECTXMATH is '${QUELLMOOR_DIRECTXMATH}': use AUTO, ON or OFF")
endif()

set(QUELLMOOR_WITH_DIRECTXMATH FALSE)
if(NOT quellmoor_directxmath_choice STREQUAL "OFF")
    find_package(directxmath CONFIG QUIET)
    if(directxmath_FOUND)
        set(QUELLMOOR_WITH_DIRECTXMATH TRUE)
    elseif(quellmoor_directxmath_choice STREQUAL "ON")
        message(FATAL_ERROR "QUELLMOOR_DIRECTXMATH is ON, but no directxmath CMake package "
            "(directxmath-config.cmake) was found. Looked in CMAKE_PREFIX_PATH "
            "'${CMAKE_PREFIX_PATH}', directxmath_DIR '${directxmath_DIR}' and the system's "
            "prefixes. Install DirectXMath there (the directxmath preset looks in "
            "build/dxm-prefix: cmake -S path/to/DirectXMath -B build/dxm -DBUILD_TESTING=OFF && "
            "cmake --install build/dxm --prefix build/dxm-prefix), or set "
            "QUELLMOOR_DIRECTXMATH=AUTO or OFF for the library's own layer.")
    endif()
endif()

if(QUELLMOOR_WITH_DIRECTXMATH)
    message(STATUS "QuellmoorCommon: math on the real DirectXMath ${directxmath_VERSION} "
        "(${directxmath_DIR})")
else()
    message(STATUS "QuellmoorCommon: math on the library's own DirectXMath layer "
        "(QUELLMOOR_DIRECTXMATH=${quellmoor_directxmath_choice})")
endif()
