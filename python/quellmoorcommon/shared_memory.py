"""SharedBlock: a peer of a QMSharedMemory block, meeting it under the same two names."""

import contextlib
import errno
import logging
import mmap
import os
import sys
import time

from . import _libc
from ._mutex_object import (OBJECT_SIZE, WAITER_MARKS, WAITER_MILLISECOND_MASK,
                            WAITER_MILLISECOND_SHIFT, WAITER_SINGLE, WAITER_WORKER_BEHIND,
                            build_mutex_object, open_mutex_object)
from ._objects import (MUTEX_OBJECT_PREFIX, SHM_DIRECTORY, BlockError, mutex_name_problem,
                       open_or_create, settled_size, shared_name_problem)

_log = logging.getLogger("quellmoorcommon")

# A waiter renews its announcement at least this often, so one older than _FRESH_MS is stale.
_WAIT_SLICE = 0.004
_FRESH_MS = 10
# The longest a lock yields to announced waiters: the announcement can shorten another
# thread's wait, never lengthen this one's beyond the mutex being held.
_MOST_YIELDING = 0.002


class MutexUnusable(BlockError):
    """The mutex cannot be taken (unrecoverable, or bytes that are no mutex)."""


def _millisecond():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1_000_000 & WAITER_MILLISECOND_MASK


def _announcement():
    """The waiter word for a wait that begins now: the millisecond, and a single acquisition's
    bit (every lock of this peer is one), so never 0."""
    return _millisecond() << WAITER_MILLISECOND_SHIFT | WAITER_SINGLE


def _worker_announcement():
    """A worker's waiter word for now, as a single acquisition leaves it for the worker that
    waited behind it (never 0: the millisecond 0 is stored as 1)."""
    return (_millisecond() or 1) << WAITER_MILLISECOND_SHIFT


def _is_fresh(word):
    age = (_millisecond() - (word >> WAITER_MILLISECOND_SHIFT)) & WAITER_MILLISECOND_MASK
    return word != 0 and age <= _FRESH_MS


class SharedBlock:
    """The bytes of a host's QMSharedMemory(shared_name, mutex_name, ..., size) and its mutex.

    Opens both objects, creating them as the library does when they are missing, or refuses
    with BlockError (another user's object, not a regular file, shorter than `size`, a mutex
    object not a block's or of another PID namespace). The mutex is a thread's, as in C++: the
    thread that locks it unlocks it, and it is recursive.
    """

    def __init__(self, shared_name, mutex_name, size):
        for name, problem in ((shared_name, shared_name_problem(shared_name)),
                              (mutex_name, mutex_name_problem(mutex_name))):
            if problem is not None:
                raise ValueError(f"{name!r}: {problem}")
        if not isinstance(size, int) or size <= 0 or size > 0x7FFFFFFF:
            raise ValueError(f"the size must be from 1 to 2147483647 bytes, not {size!r}")
        if OBJECT_SIZE is None:
            raise BlockError(errno.ENOSYS, "the mutex layout of this processor is not known")
        self.shared_name, self.mutex_name, self.size = shared_name, mutex_name, size
        self.recoveries = 0  # mutexes taken over from a holder that died
        self._bytes = self._open_bytes()
        try:
            self._mutex = self._open_mutex()
        except BaseException:
            self._bytes.close()
            raise

    def _open_bytes(self):
        path = os.path.join(SHM_DIRECTORY, self.shared_name)
        descriptor, created = open_or_create(self.shared_name, self.size)
        try:
            if not created:
                # Mapping past the end would turn the first touch into SIGBUS.
                have = settled_size(descriptor)
                if have < self.size:
                    raise BlockError(errno.EINVAL,
                                     f"{path} holds {have} bytes, fewer than {self.size}")
                _libc.reserve(descriptor, self.size, growing=False)
            options = {"trackfd": False} if sys.version_info >= (3, 13) else {}
            return mmap.mmap(descriptor, self.size, mmap.MAP_SHARED,
                             mmap.PROT_READ | mmap.PROT_WRITE, **options)
        except OSError as error:
            if isinstance(error, BlockError):
                raise
            raise BlockError(error.errno, f"cannot use {path}: {error.strerror or error}") from None
        finally:
            os.close(descriptor)

    def _open_mutex(self):
        name = MUTEX_OBJECT_PREFIX + self.mutex_name
        descriptor, created = open_or_create(name, OBJECT_SIZE, build_mutex_object)
        return open_mutex_object(descriptor, os.path.join(SHM_DIRECTORY, name), created)

    # The mutex.

    def lock(self, timeout=None):
        """Takes the mutex for the calling thread; True once it has it, False when `timeout`
        seconds (None: no limit) ran out. A mutex whose holder died is made consistent, given
        back and waited for again (counted in `recoveries`: the bytes may be torn)."""
        mutex = self._mutex_address()
        deadline = None if timeout is None else time.monotonic() + max(timeout, 0.0)
        while True:
            self._let_a_waiter_go_first(deadline)
            result = _libc.lock_if_free(mutex)
            if result == errno.ETIMEDOUT:
                result = self._wait_as_announced_waiter(deadline)
            if result == 0:
                return True
            if result == errno.ETIMEDOUT:
                return False
            if result != errno.EOWNERDEAD:
                raise MutexUnusable(result, f"the mutex of {self.shared_name} cannot be taken: "
                                    f"{os.strerror(result)}")
            _libc.make_consistent(mutex)
            _libc.unlock(mutex)
            self.recoveries += 1
            _log.warning("The mutex of %s was held by a thread that ended; it is free again, "
                         "and the bytes may be torn", self.shared_name)

    def unlock(self):
        """Gives up one level of the calling thread's hold; RuntimeError when it holds none."""
        result = _libc.unlock(self._mutex_address())
        if result != 0:
            raise RuntimeError(f"the mutex of {self.shared_name} is not held by this thread")

    def _let_a_waiter_go_first(self, deadline):
        """A wait announced a moment ago while the mutex is free: that waiter has been woken to
        take it; yield until it has, for a little while at most."""
        if self._mutex.waiter == 0:
            return
        give_up = time.monotonic() + _MOST_YIELDING
        if deadline is not None:
            give_up = min(give_up, deadline)
        while True:
            announced = self._mutex.waiter
            if announced == 0 or not _is_fresh(announced) or not self._mutex.looks_free():
                return
            if time.monotonic() >= give_up:
                return
            os.sched_yield()

    def _wait_as_announced_waiter(self, deadline):
        """Waits in slices, announcing the wait before each, and withdraws the announcement once
        it has the mutex or gives up."""
        tag = None
        while True:
            current = self._mutex.waiter
            if tag is not None and current & ~WAITER_MARKS == tag:
                # A renewal keeps the marks: the turn stays this one's, and the worker behind.
                marks = current & WAITER_MARKS
            else:
                # Taking the word from a waiting worker's announcement: that worker is behind.
                worker = current != 0 and not current & WAITER_SINGLE and _is_fresh(current)
                marks = WAITER_WORKER_BEHIND if worker else 0
            tag = _announcement()
            self._mutex.announce(tag | marks)
            now = time.monotonic()
            end = now + _WAIT_SLICE if deadline is None else min(now + _WAIT_SLICE, deadline)
            result = _libc.lock_until(self._mutex.mutex, end)
            if result == errno.ETIMEDOUT and (deadline is None or time.monotonic() < deadline):
                continue
            acquired = result in (0, errno.EOWNERDEAD)
            self._mutex.withdraw(tag, _worker_announcement() if acquired else None)
            return result

    @contextlib.contextmanager
    def locked(self, timeout=None):
        """Holds the mutex for the block of a `with`, giving the shared bytes as a memoryview
        that is released when it ends. TimeoutError when the mutex cannot be had in time."""
        if not self.lock(timeout):
            raise TimeoutError(f"the mutex of {self.shared_name} is held by another thread")
        try:
            with memoryview(self._bytes) as view:
                yield view
        finally:
            self.unlock()

    # The bytes.

    def read(self, timeout=None):
        """A copy of all the bytes, taken under the mutex."""
        with self.locked(timeout) as view:
            return bytes(view)

    def write(self, data, timeout=None):
        """Replaces all the bytes under the mutex; `data` holds exactly `size` bytes."""
        data = memoryview(data).cast("B")
        if len(data) != self.size:
            raise ValueError(f"the block holds {self.size} bytes, not {len(data)}")
        with self.locked(timeout) as view:
            view[:] = data

    def close(self):
        """Unmaps both objects; the named objects stay for the host. No thread may be using the
        block or hold its mutex. BufferError, and nothing closed, while views of the bytes are
        kept."""
        self._bytes.close()
        if self._mutex is not None:
            _libc.unmap(self._mutex.address, OBJECT_SIZE)
            self._mutex = None

    def _mutex_address(self):
        if self._mutex is None:
            raise ValueError("the block is closed")
        return self._mutex.mutex

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
