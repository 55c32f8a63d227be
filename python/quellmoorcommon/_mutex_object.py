"""The block's mutex object: 16 bytes of words, then a process-shared, robust, recursive mutex.

    offset 0   u32  magic 0x584D4D51 ("QMMX")
    offset 4   u32  the object's size, 16 + sizeof(pthread_mutex_t)
    offset 8   u32  ready word, 1 once the mutex is set up
    offset 12  u16  waiter word, 0 when none waits: bits 3-15 the CLOCK_MONOTONIC millisecond
                    mod 8192 of the last announced wait, bit 1 set for a single acquisition
                    (clear for a C++ worker's pass); on a single acquisition's, bit 0 set once
                    a worker pass went first and bit 2 set while a worker waits behind it
    offset 14  u16  PID namespace tag of the creator, 0 when unknown
    offset 16       pthread_mutex_t
"""

import ctypes
import ctypes.util
import errno
import os
import time

from . import _libc
from ._objects import CREATOR_GRACE, BlockError, pid_namespace_tag, settled_size

MAGIC = 0x584D4D51
READY = 1
# Offsets of the words; the mutex follows them.
SIZE_AT = 4
READY_AT = 8
WAITER_AT = 12
PID_NAMESPACE_AT = 14
WORDS_SIZE = 16
# The waiter word's parts.
WAITER_PASSED = 1
WAITER_SINGLE = 2
WAITER_WORKER_BEHIND = 4
WAITER_MILLISECOND_SHIFT = 3
WAITER_MILLISECOND_MASK = 0x1FFF
# The marks that others set on a single acquisition's announcement.
WAITER_MARKS = WAITER_PASSED | WAITER_WORKER_BEHIND
OBJECT_SIZE = WORDS_SIZE + _libc.MUTEX_SIZE if _libc.MUTEX_SIZE else None


def _load_compare_exchange():
    """GCC's libatomic compare-and-swap on two bytes, the one the library's withdrawal uses, or
    None where libatomic is not installed."""
    name = ctypes.util.find_library("atomic")
    if name is None:
        return None
    try:
        function = ctypes.CDLL(name).__atomic_compare_exchange_2
    except (OSError, AttributeError):
        return None
    function.restype = ctypes.c_bool
    function.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint16, ctypes.c_int,
                         ctypes.c_int]
    return function


_compare_exchange = _load_compare_exchange()


class MutexObject:
    """A mapped mutex object; the words are read and written through ctypes at fixed offsets."""

    def __init__(self, address):
        self.address = address
        self.mutex = address + WORDS_SIZE
        self._magic = ctypes.c_uint32.from_address(address)
        self._size = ctypes.c_uint32.from_address(address + SIZE_AT)
        self._ready = ctypes.c_uint32.from_address(address + READY_AT)
        self._waiter = ctypes.c_uint16.from_address(address + WAITER_AT)
        self._pid_namespace = ctypes.c_uint16.from_address(address + PID_NAMESPACE_AT)
        # glibc keeps a robust mutex's futex word first: the owner's thread id in the low 30
        # bits, 0 when free (a holder that died leaves only the flags above them).
        self._lock_word = ctypes.c_uint32.from_address(self.mutex)
        # Which withdrawal the waiter hand-off uses; the tests set it to try the other.
        self.compare_exchange = _compare_exchange

    def set_up(self):
        """Builds a new object: the mutex, then magic, size, tag, and the ready word last."""
        _libc.init_mutex(self.mutex)
        self._magic.value = MAGIC
        self._size.value = OBJECT_SIZE
        self._pid_namespace.value = pid_namespace_tag()
        self._ready.value = READY

    def problem(self, deadline):
        """Why this object, made by another process, cannot be used, or None."""
        while self._ready.value != READY:
            if time.monotonic() >= deadline:
                return "was never finished (its ready word is not 1)"
            time.sleep(0.001)
        if self._magic.value != MAGIC or self._size.value != OBJECT_SIZE:
            return "is not a block's mutex object (magic or size)"
        theirs, ours = self._pid_namespace.value, pid_namespace_tag()
        if theirs != 0 and ours != 0 and theirs != ours:
            return "was made in another PID namespace"
        return None

    @property
    def waiter(self):
        return self._waiter.value

    def announce(self, tag):
        self._waiter.value = tag

    def holds(self, tag):
        """Whether the waiter word is this waiter's `tag`, with or without the marks."""
        return self._waiter.value & ~WAITER_MARKS == tag

    def withdraw(self, tag, left_for_worker):
        """Takes this waiter's `tag` (with or without the marks) out of the waiter word: 0, or
        `left_for_worker` when the word carries the worker-behind mark, so that the worker that
        waited behind this acquisition has the next turn. Pass None when the wait gave up."""
        if self.compare_exchange is not None:
            for marks in (0, WAITER_PASSED, WAITER_WORKER_BEHIND, WAITER_MARKS):
                expected = ctypes.c_uint16(tag | marks)
                left = left_for_worker if marks & WAITER_WORKER_BEHIND and left_for_worker else 0
                if self.compare_exchange(self.address + WAITER_AT, ctypes.byref(expected), left,
                                         0, 0):
                    return
        elif self.holds(tag):
            # Without a compare-and-swap another waiter's announcement, stored between this
            # load and the store, is erased; it renews it within one wait slice.
            behind = self._waiter.value & WAITER_WORKER_BEHIND
            self._waiter.value = left_for_worker if behind and left_for_worker else 0

    def looks_free(self):
        return self._lock_word.value & 0x3FFFFFFF == 0


def open_mutex_object(descriptor, path, created):
    """Maps the mutex object; a new one is set up, an existing one checked. Closes the
    descriptor."""
    try:
        deadline = time.monotonic() + CREATOR_GRACE
        if not created:
            size = settled_size(descriptor)
            if size != OBJECT_SIZE:
                raise BlockError(errno.EINVAL, f"{path} holds {size} bytes, not the "
                                 f"{OBJECT_SIZE} of a block's mutex object")
        _libc.reserve(descriptor, OBJECT_SIZE, growing=False)
        address = _libc.map_shared(descriptor, OBJECT_SIZE)
    finally:
        os.close(descriptor)
    mutex_object = MutexObject(address)
    if not created:
        problem = mutex_object.problem(deadline)
        if problem is not None:
            _libc.unmap(address, OBJECT_SIZE)
            raise BlockError(errno.EINVAL, f"the mutex object {path} {problem}")
    return mutex_object


def build_mutex_object(descriptor):
    """Sets up a new, still unnamed (or just created in place) mutex object."""
    address = _libc.map_shared(descriptor, OBJECT_SIZE)
    try:
        MutexObject(address).set_up()
    finally:
        _libc.unmap(address, OBJECT_SIZE)
