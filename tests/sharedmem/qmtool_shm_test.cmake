# qmtool shm against real objects: what it writes and reads back, that read and remove create
# nothing, and one clear stderr line with status 2 for each kind of failure.
string(RANDOM LENGTH 10 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 stem)
set(name "qmtest-tool-${stem}")
set(mutex "qmtest-tool-${stem}-mutex")
set(work "${CMAKE_CURRENT_BINARY_DIR}/qmtool_shm_${stem}")
file(MAKE_DIRECTORY "${work}")

include(${CMAKE_CURRENT_LIST_DIR}/../tools/expect_run.cmake)
set(QMTOOL_LEADING_ARGS shm)

function(expect_no_object path)
    if(EXISTS "/dev/shm/${path}")
        message(SEND_ERROR "/dev/shm/${path} was created")
    endif()
endfunction()

file(WRITE "${work}/hello.txt" "hello block")
file(WRITE "${work}/exact.txt" "0123456789abcdef")

# Nothing there yet: read, watch and remove say so and create nothing.
expect_run(STATUS 2 STDERR "/${name} does not exist" ARGS read ${name} ${mutex} 16)
expect_run(STATUS 2 STDERR "/${name} does not exist" ARGS watch ${name} ${mutex} 16)
expect_run(STATUS 2 STDERR "does not exist" ARGS remove ${name} ${mutex})
expect_no_object("${name}")
expect_no_object("qm-mutex.${mutex}")

# Write, then read back as a hexdump and as raw bytes.
expect_run(STATUS 2 STDERR "gave 11 bytes, exactly 16 needed .--pad" INPUT "${work}/hello.txt"
    ARGS write ${name} ${mutex} 16)
expect_run(STATUS 2 STDERR "gave 16 bytes, exactly 8 needed" ARGS write ${name} ${mutex} 8
    --file "${work}/exact.txt")
expect_run(STATUS 0 STDOUT "wrote 16 bytes" INPUT "${work}/hello.txt"
    ARGS write ${name} ${mutex} 16 --pad)
expect_run(STATUS 0 STDOUT "00000000  68 65 6c 6c 6f 20 62 6c 6f 63 6b 00 00 00 00 00  .hello block"
    ARGS read ${name} ${mutex} 16)
expect_run(STATUS 0 STDOUT "wrote 16 bytes" ARGS write ${name} ${mutex} 16
    --file "${work}/exact.txt")
expect_run(STATUS 0 STDOUT "^0123456789abcdef$" ARGS read ${name} ${mutex} 16 --raw)
expect_run(STATUS 0 STDOUT "^0123$" ARGS read ${name} ${mutex} 4 --raw)

# The object is there but not as asked.
expect_run(STATUS 2 STDERR "is too small: 16 bytes, 32 asked for" ARGS read ${name} ${mutex} 32)
expect_run(STATUS 2 STDERR "is too small" INPUT "${work}/hello.txt"
    ARGS write ${name} ${mutex} 32 --pad)
expect_run(STATUS 2 STDERR "mutex object /qm-mutex.${name}-other does not exist"
    ARGS read ${name} ${name}-other 16)
expect_run(STATUS 0 STDOUT "^0123456789abcdef$" ARGS read ${name} ${name}-other 16 --unsafe --raw)
expect_no_object("qm-mutex.${name}-other")

# Bad names and sizes.
expect_run(STATUS 2 STDERR "bad name .*holds a '/'" ARGS read ${name}/inner ${mutex} 16)
expect_run(STATUS 2 STDERR "bad name .*holds a '/'" ARGS read ${name} ${mutex}/inner 16)
expect_run(STATUS 2 STDERR "bad name .*belong to mutexes" ARGS read qm-mutex.${name} ${mutex} 16)
expect_run(STATUS 2 STDERR "SIZE must be a whole number of bytes from 1 to 2147483647, got '0'"
    ARGS read ${name} ${mutex} 0)
expect_run(STATUS 2 STDERR "got '-4'" ARGS read ${name} ${mutex} -4)
expect_run(STATUS 2 STDERR "got '12x'" ARGS read ${name} ${mutex} 12x)
expect_run(STATUS 2 STDERR "got '99999999999'" ARGS read ${name} ${mutex} 99999999999)
expect_run(STATUS 2 STDERR "cannot read" ARGS write ${name} ${mutex} 16 --file "${work}/missing")
expect_run(STATUS 2 ARGS read ${name} ${mutex} 16 --raw --hex)

# Remove takes both objects away; a second remove finds nothing.
expect_run(STATUS 0 STDOUT "removed" ARGS remove ${name} ${mutex})
expect_no_object("${name}")
expect_no_object("qm-mutex.${mutex}")
expect_run(STATUS 2 STDERR "/${name} does not exist; mutex object /qm-mutex.${mutex} does not exist"
    ARGS remove ${name} ${mutex})

file(REMOVE_RECURSE "${work}")
