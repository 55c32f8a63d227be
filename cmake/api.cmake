# The library's exported API, listed once: the linker map and both export checks read it.

# Free functions, by name: every overload is exported.
set(QUELLMOOR_API_FUNCTIONS
    M34ToXMMATRIX XMMATRIXToM34 M34ToQuaternion
    RotateMatrix UnRotateMatrix
    EulerXYZToM34 M34ToEulerXYZ IdentifyM34
    YPRXYZToM34 M34ToYPRXYZ
    QMPROFILE_SAVE QMPROFILE_CLEAR)

# Classes and namespaces whose every member is exported.
set(QUELLMOOR_API_SCOPES SystemTime Debug QMProfileScope QMProfileScopeData QMSharedMemory)

# The members a host calls, by name up to the parameter list; each must be exported.
set(QUELLMOOR_API_MEMBERS
    SystemTime::Init SystemTime::GetBaseTicks SystemTime::GetInTicks SystemTime::GetInSeconds
    Debug::Log
    QMProfileScope::QMProfileScope QMProfileScope::~QMProfileScope
    QMProfileScopeData::QMProfileScopeData
    QMSharedMemory::QMSharedMemory QMSharedMemory::IsInitialized QMSharedMemory::Read
    QMSharedMemory::Write QMSharedMemory::ReadUnsafe QMSharedMemory::WriteUnsafe
    QMSharedMemory::ThreadRead QMSharedMemory::ThreadWrite QMSharedMemory::LockMutex
    QMSharedMemory::UnlockMutex QMSharedMemory::WaitMutex QMSharedMemory::FreeMutex
    QMSharedMemory::Destroy)

# Overloads that share a name with another, by the start of their demangled parameter lists
# (square brackets written as angle brackets, as the checks read them); each must be exported.
set(QUELLMOOR_API_OVERLOADS
    "M34ToYPRXYZ(float*, "             # the batch decompositions
    "M34ToEulerXYZ(float (*) <3>, ")

# Demangled names, one a line, as a list. Square brackets of array parameters would hold list
# separators together, so they are written as angle brackets, as the checks below read them.
function(quellmoor_demangled_lines_as_list text out)
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    list(FILTER lines EXCLUDE REGEX "^$")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# A regular expression that a demangled exported name matches when it belongs to the API.
function(quellmoor_api_pattern out)
    set(alternatives ${QUELLMOOR_API_FUNCTIONS})
    foreach(scope IN LISTS QUELLMOOR_API_SCOPES)
        list(APPEND alternatives "${scope}::")
    endforeach()
    list(JOIN alternatives "|" joined)
    set(${out} "^(${joined})" PARENT_SCOPE)
endfunction()

# The entry of this file that exports a demangled name: the class or namespace of a member (in
# QUELLMOOR_API_SCOPES), else the function's own name (in QUELLMOOR_API_FUNCTIONS).
function(quellmoor_api_entry name out_entry out_list)
    if(name MATCHES "^(vtable|typeinfo|typeinfo name) for (.+)$")
        set(name "${CMAKE_MATCH_2}::")  # a class's own data
    endif()
    string(REGEX REPLACE "\\(.*" "" name "${name}")
    if(name MATCHES "^([^:]+)::")
        set(${out_entry} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        set(${out_list} QUELLMOOR_API_SCOPES PARENT_SCOPE)
    else()
        set(${out_entry} "${name}" PARENT_SCOPE)
        set(${out_list} QUELLMOOR_API_FUNCTIONS PARENT_SCOPE)
    endif()
endfunction()

# Fails the script for every name of `names` (demangled, each marked QUELLMOOR_API) that this
# file does not list, saying what to add.
function(quellmoor_check_api_listed names)
    quellmoor_api_pattern(api)
    set(unlisted "")
    foreach(name IN LISTS names)
        if(NOT name MATCHES "${api}")
            quellmoor_api_entry("${name}" entry list)
            # Array bounds as the demangler writes them.
            string(REGEX REPLACE "<([0-9]*)>" "[\\1]" shown "${name}")
            string(APPEND unlisted "${shown} is marked QUELLMOOR_API, but cmake/api.cmake does "
                "not list it: add ${entry} to cmake/api.cmake (${list}), or take QUELLMOOR_API "
                "off it.\n")
        endif()
    endforeach()
    if(unlisted)
        message(FATAL_ERROR "${unlisted}")
    endif()
endfunction()

# Fails the script for every function and member that `names` (demangled, with their parameter
# lists) does not export.
function(quellmoor_check_api_exported names)
    set(starts "")
    foreach(operation IN LISTS QUELLMOOR_API_FUNCTIONS QUELLMOOR_API_MEMBERS)
        list(APPEND starts "${operation}(")
    endforeach()
    foreach(start IN LISTS starts QUELLMOOR_API_OVERLOADS)
        set(found FALSE)
        foreach(name IN LISTS names)
            string(FIND "${name}" "${start}" at)
            if(at EQUAL 0)
                set(found TRUE)
                break()
            endif()
        endforeach()
        if(NOT found)
            message(SEND_ERROR "API not exported: ${start}...")
        endif()
    endforeach()
endfunction()

# The GNU linker's version script: the API global, everything else local.
function(quellmoor_write_version_script path)
    set(patterns "")
    foreach(function IN LISTS QUELLMOOR_API_FUNCTIONS)
        string(APPEND patterns "      ${function}*;\n")
    endforeach()
    foreach(scope IN LISTS QUELLMOOR_API_SCOPES)
        string(APPEND patterns "      ${scope}::*;\n")
    endforeach()
    file(CONFIGURE OUTPUT "${path}" CONTENT
"/* Made from cmake/api.cmake: the shared object exports the library's API and nothing else. */
{
  global:
    extern \"C++\" {
${patterns}    };
  local:
    *;
};
")
endfunction()
