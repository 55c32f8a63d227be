# Fails unless the DLL's export table holds the library's API, all of it and nothing else.
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${DLL}")
endif()
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(mangled "")
set(inTable FALSE)
foreach(line IN LISTS lines)
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
        set(inTable TRUE)
    elseif(inTable AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] ([^ ]+)$")
        list(APPEND mangled "${CMAKE_MATCH_1}")
    elseif(inTable)
        break()
    endif()
endforeach()
list(LENGTH mangled count)
if(count EQUAL 0)
    message(FATAL_ERROR "no exports found in ${DLL}")
endif()
list(JOIN mangled "\n" input)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/dll_exports.txt "${input}\n")
execute_process(COMMAND ${CXXFILT} INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/dll_exports.txt
    OUTPUT_VARIABLE demangled RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed")
endif()
# Square brackets of array parameters would hold list separators together.
string(REPLACE "[" "<" demangled "${demangled}")
string(REPLACE "]" ">" demangled "${demangled}")
string(REPLACE "\n" ";" names "${demangled}")
list(FILTER names EXCLUDE REGEX "^$")

set(api "^(M34ToXMMATRIX|XMMATRIXToM34|M34ToQuaternion|RotateMatrix|UnRotateMatrix|EulerXYZToM34|M34ToEulerXYZ|IdentifyM34|YPRXYZToM34|M34ToYPRXYZ|SystemTime::|Debug::|QMProfileScope::|QMProfileScopeData::|QMPROFILE_SAVE|QMPROFILE_CLEAR|QMSharedMemory::)")
foreach(name IN LISTS names)
    if(NOT name MATCHES "${api}")
        message(SEND_ERROR "exported but not API: ${name}")
    endif()
endforeach()

# Every operation a host calls, by its demangled name up to the parameter list.
set(required
    M34ToXMMATRIX XMMATRIXToM34 M34ToQuaternion RotateMatrix UnRotateMatrix EulerXYZToM34
    M34ToEulerXYZ IdentifyM34 YPRXYZToM34 M34ToYPRXYZ
    SystemTime::Init SystemTime::GetBaseTicks SystemTime::GetInTicks SystemTime::GetInSeconds
    Debug::Log
    QMProfileScope::QMProfileScope QMProfileScope::~QMProfileScope
    QMProfileScopeData::QMProfileScopeData QMPROFILE_SAVE QMPROFILE_CLEAR
    QMSharedMemory::QMSharedMemory QMSharedMemory::IsInitialized QMSharedMemory::Read
    QMSharedMemory::Write QMSharedMemory::ReadUnsafe QMSharedMemory::WriteUnsafe
    QMSharedMemory::ThreadRead QMSharedMemory::ThreadWrite QMSharedMemory::LockMutex
    QMSharedMemory::UnlockMutex QMSharedMemory::WaitMutex QMSharedMemory::FreeMutex
    QMSharedMemory::Destroy)
foreach(operation IN LISTS required)
    set(found FALSE)
    foreach(name IN LISTS names)
        string(FIND "${name}" "${operation}(" at)
        if(at EQUAL 0)
            set(found TRUE)
            break()
        endif()
    endforeach()
    if(NOT found)
        message(SEND_ERROR "API not exported: ${operation}")
    endif()
endforeach()
# Overloads share a name: the batch decompositions by the start of their parameter lists (square
# brackets shown as angle brackets, as above).
foreach(overload "M34ToYPRXYZ(float*, " "M34ToEulerXYZ(float (*) <3>, ")
    set(found FALSE)
    foreach(name IN LISTS names)
        string(FIND "${name}" "${overload}" at)
        if(at EQUAL 0)
            set(found TRUE)
            break()
        endif()
    endforeach()
    if(NOT found)
        message(SEND_ERROR "API not exported: ${overload}...)")
    endif()
endforeach()
message(STATUS "${count} exports, the whole API and nothing else")
