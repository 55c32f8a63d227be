# Runs the reference data's generator and checks that the committed file is what it writes.
get_filename_component(folder "${WRITTEN}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${WRITER} ${WRITTEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the generator failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${WRITTEN}
    RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "${COMMITTED} is not what the generator writes (${WRITTEN}); "
        "build the target reference_vectors and commit its file")
endif()
