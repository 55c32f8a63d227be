"""The C calls a peer needs and Python's os module lacks, through ctypes on glibc."""

import ctypes
import ctypes.util
import errno
import os
import platform
import time

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)

# glibc's sizeof(pthread_mutex_t): it cannot be asked at run time, and the mutex object's layout
# depends on it (the object is 16 bytes of words and then the mutex).
_MUTEX_SIZES = {"x86_64": 40, "aarch64": 48}
MUTEX_SIZE = _MUTEX_SIZES.get(platform.machine())

# Large and aligned enough for any platform's pthread_mutexattr_t (4 bytes on glibc).
_ATTRIBUTES_BUFFER = ctypes.c_uint64 * 8


class _Timespec(ctypes.Structure):
    _fields_ = [("tv_sec", ctypes.c_long), ("tv_nsec", ctypes.c_long)]


def _function(name, result, *arguments):
    function = getattr(_libc, name)
    function.restype = result
    function.argtypes = list(arguments)
    return function


_void_p = ctypes.c_void_p
_int = ctypes.c_int
_mutexattr_init = _function("pthread_mutexattr_init", _int, _void_p)
_mutexattr_destroy = _function("pthread_mutexattr_destroy", _int, _void_p)
_mutexattr_getpshared = _function("pthread_mutexattr_getpshared", _int, _void_p, _void_p)
_mutexattr_setpshared = _function("pthread_mutexattr_setpshared", _int, _void_p, _int)
_mutexattr_getrobust = _function("pthread_mutexattr_getrobust", _int, _void_p, _void_p)
_mutexattr_setrobust = _function("pthread_mutexattr_setrobust", _int, _void_p, _int)
_mutexattr_settype = _function("pthread_mutexattr_settype", _int, _void_p, _int)
_mutex_init = _function("pthread_mutex_init", _int, _void_p, _void_p)
_mutex_destroy = _function("pthread_mutex_destroy", _int, _void_p)
_mutex_trylock = _function("pthread_mutex_trylock", _int, _void_p)
_mutex_unlock = _function("pthread_mutex_unlock", _int, _void_p)
_mutex_consistent = _function("pthread_mutex_consistent", _int, _void_p)
try:  # glibc 2.30 and later: a deadline on the monotonic clock
    _mutex_clocklock = _function("pthread_mutex_clocklock", _int, _void_p, _int, _void_p)
    _LOCK_CLOCK = time.CLOCK_MONOTONIC
except AttributeError:
    _mutex_clocklock = None
    _mutex_timedlock = _function("pthread_mutex_timedlock", _int, _void_p, _void_p)
    _LOCK_CLOCK = time.CLOCK_REALTIME
_mmap = _function("mmap", _void_p, _void_p, ctypes.c_size_t, _int, _int, _int, ctypes.c_long)
_munmap = _function("munmap", _int, _void_p, ctypes.c_size_t)
_fallocate = _function("fallocate", _int, _int, _int, ctypes.c_long, ctypes.c_long)

_MAP_FAILED = ctypes.c_void_p(-1).value
_FALLOC_FL_KEEP_SIZE = 1


def _os_error(code, what):
    return OSError(code, f"{what}: {os.strerror(code)}")


def _other_accepted_value(attributes, get, set_):
    """The one value besides the default that `set_` accepts: PTHREAD_PROCESS_SHARED for the
    pshared attribute (default PRIVATE), PTHREAD_MUTEX_ROBUST for robustness (default STALLED)."""
    default = ctypes.c_int()
    if get(attributes, ctypes.byref(default)) != 0:
        raise OSError("pthread_mutexattr_get* failed")
    accepted = [v for v in range(8) if v != default.value and set_(attributes, v) == 0]
    set_(attributes, default.value)
    if len(accepted) != 1:
        raise OSError(f"cannot tell the pthread attribute value apart: {accepted}")
    return accepted[0]


def _recursive_type(attributes):
    """The mutex type under which a second trylock on the owning thread succeeds: recursive.
    A normal, error-checking or adaptive mutex answers EBUSY."""
    found = []
    for candidate in range(8):
        if _mutexattr_settype(attributes, candidate) != 0:
            continue
        mutex = _ATTRIBUTES_BUFFER()
        if _mutex_init(mutex, attributes) != 0:
            continue
        if _mutex_trylock(mutex) == 0:
            if _mutex_trylock(mutex) == 0:
                found.append(candidate)
                _mutex_unlock(mutex)
            _mutex_unlock(mutex)
        _mutex_destroy(mutex)
    _mutexattr_settype(attributes, 0)
    if len(found) != 1:
        raise OSError(f"cannot tell the recursive mutex type apart: {found}")
    return found[0]


def _attribute_values():
    attributes = _ATTRIBUTES_BUFFER()
    if _mutexattr_init(attributes) != 0:
        raise OSError("pthread_mutexattr_init failed")
    try:
        return (
            _other_accepted_value(attributes, _mutexattr_getpshared, _mutexattr_setpshared),
            _other_accepted_value(attributes, _mutexattr_getrobust, _mutexattr_setrobust),
            _recursive_type(attributes),
        )
    finally:
        _mutexattr_destroy(attributes)


# glibc's PTHREAD_PROCESS_SHARED, PTHREAD_MUTEX_ROBUST and PTHREAD_MUTEX_RECURSIVE, as the
# library's own calls behave (1, 1 and 1 on glibc).
PROCESS_SHARED, MUTEX_ROBUST, MUTEX_RECURSIVE = _attribute_values()


def init_mutex(address):
    """Sets up a process-shared, robust, recursive mutex at `address`."""
    attributes = _ATTRIBUTES_BUFFER()
    if _mutexattr_init(attributes) != 0:
        raise OSError("pthread_mutexattr_init failed")
    try:
        for result in (
            _mutexattr_setpshared(attributes, PROCESS_SHARED),
            _mutexattr_setrobust(attributes, MUTEX_ROBUST),
            _mutexattr_settype(attributes, MUTEX_RECURSIVE),
            _mutex_init(address, attributes),
        ):
            if result != 0:
                raise _os_error(result, "cannot set up the mutex")
    finally:
        _mutexattr_destroy(attributes)


def lock_until(address, deadline):
    """pthread_mutex_clocklock until `deadline`, seconds on time.monotonic()'s clock (a deadline
    in the past takes the mutex only if it is free). Returns the pthread result: 0, EOWNERDEAD,
    ETIMEDOUT, ENOTRECOVERABLE..."""
    if _mutex_clocklock is not None:
        seconds = max(deadline, 0.0)
    else:
        seconds = max(time.clock_gettime(time.CLOCK_REALTIME) + deadline - time.monotonic(), 0.0)
    whole = int(seconds)
    limit = _Timespec(whole, min(int((seconds - whole) * 1e9), 999_999_999))
    if _mutex_clocklock is not None:
        return _mutex_clocklock(address, _LOCK_CLOCK, ctypes.byref(limit))
    return _mutex_timedlock(address, ctypes.byref(limit))


def lock_if_free(address):
    """The mutex if no thread holds it, else ETIMEDOUT. A deadline long past rather than
    pthread_mutex_trylock: glibc's trylock answers ENOTRECOVERABLE for an unrecoverable robust
    mutex yet leaves it locked by the caller, and every other process would wait for good."""
    limit = _Timespec(0, 0)
    if _mutex_clocklock is not None:
        return _mutex_clocklock(address, _LOCK_CLOCK, ctypes.byref(limit))
    return _mutex_timedlock(address, ctypes.byref(limit))


def unlock(address):
    return _mutex_unlock(address)


def make_consistent(address):
    return _mutex_consistent(address)


def map_shared(descriptor, size):
    """The address of `size` bytes of the object, mapped read-write and shared."""
    import mmap

    address = _mmap(None, size, mmap.PROT_READ | mmap.PROT_WRITE, mmap.MAP_SHARED, descriptor, 0)
    if address is None or address == _MAP_FAILED:
        raise _os_error(ctypes.get_errno(), "cannot map the mutex object")
    return address


def unmap(address, size):
    _munmap(address, size)


def reserve(descriptor, size, growing):
    """Gives the first `size` bytes pages of their own (tmpfs's ftruncate reserves none, and a
    touch of a page without room is SIGBUS); `growing` also sets the object's size."""
    mode = 0 if growing else _FALLOC_FL_KEEP_SIZE
    while _fallocate(descriptor, mode, 0, size) != 0:
        code = ctypes.get_errno()
        if code == errno.EINTR:
            continue
        if code in (errno.EOPNOTSUPP, errno.ENOSYS):
            if growing:
                os.ftruncate(descriptor, size)
            return
        raise _os_error(code, "no room for the object's bytes")
