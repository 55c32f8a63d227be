# An allocation that fails inside a command ends qmtool with its message and exit status 2,
# not an abort: a 1 GB block's buffer under a 256 MiB address-space limit.

include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)

set(QMTOOL_LEADING_ARGS -c "ulimit -v 262144 && exec \"$0\" \"$@\"" ${QMTOOL})
set(QMTOOL sh)
string(RANDOM LENGTH 12 ALPHABET abcdefghijklmnopqrstuvwxyz suffix)
set(block "qmtool-out-of-memory-${suffix}")
expect_run(STATUS 2 STDERR "^qmtool: std::bad_alloc\n$"
    ARGS shm read ${block} ${block}-mutex 1000000000 --create)
# The buffer is allocated before the objects are made: none is left behind.
expect_run(STATUS 2 STDERR "does not exist.* does not exist"
    ARGS shm remove ${block} ${block}-mutex)
