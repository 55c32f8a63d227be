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
expect_run(STATUS 2 STDERR "gave more than 8 bytes, exactly 8 needed" ARGS write ${name} ${mutex} 8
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
expect_run(STATUS 2 STDERR "got '.5'" ARGS read ${name} ${mutex} +5)
expect_run(STATUS 2 STDERR "got ' 5'" ARGS read ${name} ${mutex} " 5")
expect_run(STATUS 2 STDERR "cannot read" ARGS write ${name} ${mutex} 16 --file "${work}/missing")
expect_run(STATUS 2 ARGS read ${name} ${mutex} 16 --raw --hex)
expect_run(STATUS 2 ARGS read ${name} ${mutex} 16 --raw --json)

# Input is read up to SIZE + 1 bytes, never to its end.
expect_run(STATUS 2 STDERR "stdin gave more than 16 bytes" INPUT /dev/zero
    ARGS write ${name} ${mutex} 16)
expect_run(STATUS 2 STDERR "cannot read ${work}: it is a directory"
    ARGS write ${name} ${mutex} 16 --file "${work}" --pad)

# SIZE left out: the object's own.
expect_run(STATUS 0 STDOUT "^0123456789abcdef$" ARGS read ${name} ${mutex} --raw)
expect_run(STATUS 0 STDOUT "wrote 16 bytes" ARGS write ${name} ${mutex} --file "${work}/exact.txt")
expect_run(STATUS 2 STDERR "SIZE is needed: shared memory object /${name}-none does not exist"
    ARGS read ${name}-none ${mutex})
expect_no_object("${name}-none")

# --json: the names, the size and the bytes in hex.
expect_run(STATUS 0
    STDOUT "\"name\": \"${name}\", \"mutex\": \"${mutex}\", \"size\": 16, \"bytes\": \"30313233343536373839616263646566\""
    ARGS read ${name} ${mutex} --json)

# What stands under a name is said plainly.
file(MAKE_DIRECTORY "/dev/shm/${name}-dir")
expect_run(STATUS 2
    STDERR "cannot open shared memory object /${name}-dir: it is a directory, not a shared memory object"
    ARGS read ${name}-dir ${mutex} 16)
file(REMOVE_RECURSE "/dev/shm/${name}-dir")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
    expect_run(STATUS 0 STDOUT "wrote" INPUT "${work}/exact.txt" ARGS write ${name}-theirs ${mutex} 16)
    execute_process(COMMAND chown 65534 "/dev/shm/${name}-theirs")
    expect_run(STATUS 2
        STDERR "access denied to shared memory object /${name}-theirs: it belongs to .*uid 65534"
        ARGS read ${name}-theirs ${mutex} 16)
    file(REMOVE "/dev/shm/${name}-theirs")
    # A mutex name another user took first: refused, naming the owner, and nothing made.
    file(WRITE "/dev/shm/qm-mutex.${mutex}-theirs" "")
    execute_process(COMMAND chown 65534 "/dev/shm/qm-mutex.${mutex}-theirs")
    expect_run(STATUS 2
        STDERR "access denied to mutex object /qm-mutex.${mutex}-theirs: it belongs to .*uid 65534"
        INPUT "${work}/exact.txt" ARGS write ${name}-new ${mutex}-theirs 16)
    expect_no_object("${name}-new")
    # The demo's child meets such a block as refused, not as one that copies nothing.
    expect_run(STATUS 2 STDERR "cannot open shared memory object /${name}-new"
        ARGS answer ${name}-new ${mutex}-theirs)
    expect_no_object("${name}-new")
    file(REMOVE "/dev/shm/qm-mutex.${mutex}-theirs")
else()
    message(STATUS "skipped another user's object: handing one over needs root")
endif()

# A mutex object with a whole header over bytes that are no mutex: every guarded copy would copy
# nothing, so read and write refuse it; and a half-made one, whose ready word is 0.
set(spoiled "/dev/shm/qm-mutex.${mutex}-spoiled")
execute_process(COMMAND sh -c "printf 'QMMX8\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000' > '${spoiled}' && head -c 40 /dev/zero | tr '\\000' '\\253' >> '${spoiled}'")
expect_run(STATUS 2
    STDERR "the mutex in mutex object /qm-mutex.${mutex}-spoiled cannot be taken: its bytes are not a working mutex"
    ARGS read ${name} ${mutex}-spoiled 16)
expect_run(STATUS 2 STDERR "cannot be taken" INPUT "${work}/exact.txt"
    ARGS write ${name} ${mutex}-spoiled 16)
execute_process(COMMAND sh -c "printf 'QMMX8\\000\\000\\000' > '${spoiled}' && head -c 48 /dev/zero >> '${spoiled}'")
expect_run(STATUS 2 STDERR "mutex object /qm-mutex.${mutex}-spoiled: it is half-made"
    ARGS read ${name} ${mutex}-spoiled 16)
file(REMOVE "${spoiled}")

# The demo's child answers only a message that arrived.
expect_run(STATUS 0 ARGS read ${name}-silent ${mutex} 64 --create)
expect_run(STATUS 2 STDERR "/${name}-silent held no message to answer"
    ARGS answer ${name}-silent ${mutex})
file(REMOVE "/dev/shm/${name}-silent")

# --timeout: a free mutex is taken as without it; a lock word holding a thread id that no thread
# has, the rest of the mutex object whole, is a mutex held for good: exit status 3.
expect_run(STATUS 0 STDOUT "^0123456789abcdef$" ARGS read ${name} ${mutex} 16 --raw --timeout 1000)
expect_run(STATUS 0 STDOUT "wrote 16" ARGS write ${name} ${mutex} 16 --file "${work}/exact.txt"
    --timeout 0)
expect_run(STATUS 0 ARGS read ${name} ${mutex}-held 16 --create)
execute_process(COMMAND sh -c "printf '\\377\\377\\377\\077' | dd of='/dev/shm/qm-mutex.${mutex}-held' bs=1 seek=16 conv=notrunc status=none")
expect_run(STATUS 3 STDERR "mutex object /qm-mutex.${mutex}-held stayed held for 200 ms"
    ARGS read ${name} ${mutex}-held 16 --timeout 200)
expect_run(STATUS 3 STDERR "stayed held for 100 ms" INPUT "${work}/exact.txt"
    ARGS write ${name} ${mutex}-held 16 --timeout 100)
expect_run(STATUS 3 STDERR "stayed held for 150 ms" ARGS watch ${name} ${mutex}-held 16 --timeout 150)
expect_run(STATUS 2 STDERR "--timeout" ARGS read ${name} ${mutex} 16 --timeout -5)
file(REMOVE "/dev/shm/qm-mutex.${mutex}-held")

# With standard output closed, nothing the tool writes there lands in the shared object.
execute_process(COMMAND sh -c "'${QMTOOL}' shm read ${name} ${mutex} 16 >&-")
file(SIZE "/dev/shm/${name}" size)
if(NOT size EQUAL 16)
    message(SEND_ERROR "with stdout closed, shm read grew the object to ${size} bytes")
endif()

# watch looks every --interval ms and draws only what changed: a short watch of still bytes draws
# once and takes little processor time (a worker copying without pause would take all of it).
find_program(BASH bash)
find_program(TIMEOUT timeout)
if(BASH AND TIMEOUT)
    execute_process(COMMAND ${BASH} -c
        "TIMEFORMAT='%U %S'; { time '${TIMEOUT}' -s INT 2 '${QMTOOL}' shm watch ${name} ${mutex} 16 --interval 20 > '${work}/watch.txt'; } 2>&1"
        OUTPUT_VARIABLE times OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCHALL "[0-9.]+" seconds "${times}")
    list(LENGTH seconds count)
    if(NOT count EQUAL 2)
        message(SEND_ERROR "shm watch: cannot read its processor time from '${times}'")
    else()
        list(GET seconds 0 user)
        list(GET seconds 1 system)
        string(REGEX REPLACE "\\." "" user_ms "${user}")
        string(REGEX REPLACE "\\." "" system_ms "${system}")
        math(EXPR milliseconds "${user_ms} + ${system_ms}")  # bash prints three decimals
        if(milliseconds GREATER 500)
            message(SEND_ERROR "shm watch took ${user} s user and ${system} s system in 2 s")
        endif()
    endif()
    file(READ "${work}/watch.txt" drawn)
    string(REGEX MATCHALL ", view " views "${drawn}")
    list(LENGTH views view_count)
    if(NOT view_count EQUAL 1)
        message(SEND_ERROR "shm watch drew ${view_count} views of bytes that did not change:\n${drawn}")
    endif()
else()
    message(STATUS "skipped the watch's processor time: no bash or timeout")
endif()
expect_run(STATUS 2 STDERR "--interval" ARGS watch ${name} ${mutex} 16 --interval 0)

# A /dev/shm without room for the block: the open fails, with the reason (SIGBUS otherwise).
find_program(UNSHARE unshare)
if(UNSHARE AND uid STREQUAL "0")
    execute_process(COMMAND ${UNSHARE} -m sh -c
        "mount --make-rprivate / && mount -t tmpfs -o size=1m tmpfs /dev/shm || exit 99; head -c 4194304 /dev/zero | '${QMTOOL}' shm write ${name} ${mutex} 4194304; echo \"status $? left $(ls /dev/shm | wc -l)\""
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE confined)
    if(confined EQUAL 99)
        message(STATUS "skipped the full /dev/shm: cannot mount a tmpfs here")
    elseif(NOT out MATCHES "status 2 left 0" OR
           NOT err MATCHES "cannot open shared memory object /${name}: no room for its 4194304 bytes")
        message(SEND_ERROR "shm write without room: ${out} ${err}")
    endif()
    # An object whose pages all lie past the block's bytes, and room for the bytes but not for
    # the mutex object: each refused with its reason, nothing new left behind.
    execute_process(COMMAND ${UNSHARE} -m sh -c
        "mount --make-rprivate / && mount -t tmpfs -o size=8m tmpfs /dev/shm || exit 99; truncate -s 32M /dev/shm/${name} && fallocate -o 28M -l 4M /dev/shm/${name} && '${QMTOOL}' shm read ${name} ${mutex} 1 --create > /dev/null && head -c 4194304 /dev/zero | '${QMTOOL}' shm write ${name} ${mutex} 4194304; echo \"holey $?\"; rm /dev/shm/*; head -c 8388608 /dev/zero | '${QMTOOL}' shm write ${name} ${mutex} 8388608; echo \"mutex $? left $(ls /dev/shm | wc -l)\""
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE confined)
    if(confined EQUAL 99)
        message(STATUS "skipped the holey object: cannot mount a tmpfs here")
    elseif(NOT out MATCHES "holey 2\nmutex 2 left 0" OR
           NOT err MATCHES "/${name}: no room for its 4194304 bytes: .* has 4[0-9]+ bytes free\n.*/${name}: no room for its mutex object beside its 8388608 bytes")
        message(SEND_ERROR "shm write over a holey object or without room for the mutex: ${out} ${err}")
    endif()
else()
    message(STATUS "skipped the full /dev/shm: mounting a tmpfs needs root and unshare")
endif()

# Remove takes both objects away; a second remove finds nothing.
expect_run(STATUS 0 STDOUT "removed" ARGS remove ${name} ${mutex})
expect_no_object("${name}")
expect_no_object("qm-mutex.${mutex}")
expect_run(STATUS 2 STDERR "/${name} does not exist; mutex object /qm-mutex.${mutex} does not exist"
    ARGS remove ${name} ${mutex})

file(REMOVE_RECURSE "${work}")
