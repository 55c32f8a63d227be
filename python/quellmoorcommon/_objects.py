"""A block's two named objects under /dev/shm, made and met as the library makes and meets them."""

import errno
import os
import stat
import time

from . import _libc

SHM_DIRECTORY = "/dev/shm"
MUTEX_OBJECT_PREFIX = "qm-mutex."
_NAME_MAX = 255

# How long an opener waits for a creator that makes an object in place to finish it.
CREATOR_GRACE = 0.5
_CREATOR_POLL = 0.001


class BlockError(OSError):
    """A block's objects cannot be made or used; the message says why."""


def _name_problem(name, prefix_length):
    if not isinstance(name, str) or name == "":
        return "the name is empty"
    if "/" in name:
        return "the name holds a '/'"
    if name in (".", ".."):
        return "the name is '.' or '..'"
    if "\0" in name:
        return "the name holds a NUL"
    if len(os.fsencode(name)) + prefix_length > _NAME_MAX:
        return "the name is too long"
    return None


def shared_name_problem(name):
    problem = _name_problem(name, 0)
    if problem is None and name.startswith(MUTEX_OBJECT_PREFIX):
        problem = "names starting with 'qm-mutex.' belong to mutexes"
    return problem


def mutex_name_problem(name):
    return _name_problem(name, len(MUTEX_OBJECT_PREFIX))


def pid_namespace_tag():
    """The tag of this process's PID namespace the library stamps into a mutex object: the inode
    of /proc/self/ns/pid folded to 16 bits, never 0; 0 when it cannot be read."""
    try:
        folded = os.stat("/proc/self/ns/pid").st_ino
    except OSError:
        return 0
    folded ^= folded >> 32
    folded ^= folded >> 16
    return (folded & 0xFFFF) or 1


def _check_ours(descriptor, path):
    """Any user may create names under /dev/shm: only a regular file of this user is a peer's."""
    status = os.fstat(descriptor)
    if not stat.S_ISREG(status.st_mode):
        raise BlockError(errno.EACCES, f"{path} is not a regular file")
    if status.st_uid != os.geteuid():
        raise BlockError(errno.EACCES, f"{path} belongs to another user (uid {status.st_uid})")


def open_existing(path):
    """The existing object under `path` when it is this user's; None when there is none."""
    try:
        descriptor = os.open(path, os.O_RDWR | os.O_NOFOLLOW | os.O_CLOEXEC)
    except FileNotFoundError:
        return None
    except OSError as error:
        raise BlockError(error.errno, f"cannot open {path}: {error.strerror}") from None
    try:
        _check_ours(descriptor, path)
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor


def settled_size(descriptor):
    """The object's size, after waiting a little for a creator in place to size it."""
    deadline = time.monotonic() + CREATOR_GRACE
    size = os.fstat(descriptor).st_size
    while size == 0 and time.monotonic() < deadline:
        time.sleep(_CREATOR_POLL)
        size = os.fstat(descriptor).st_size
    return size


def make_unnamed(size):
    """An unnamed object of `size` reserved zero bytes in /dev/shm, or None where the system
    cannot make one (no O_TMPFILE)."""
    if not hasattr(os, "O_TMPFILE"):
        return None
    try:
        descriptor = os.open(SHM_DIRECTORY, os.O_TMPFILE | os.O_RDWR | os.O_CLOEXEC, 0o600)
    except OSError as error:
        if error.errno in (errno.EOPNOTSUPP, errno.EISDIR, errno.EINVAL, errno.ENOENT):
            return None
        raise BlockError(error.errno, f"cannot make an object: {error.strerror}") from None
    try:
        _libc.reserve(descriptor, size, growing=True)
    except OSError as error:
        os.close(descriptor)
        raise BlockError(error.errno, str(error)) from None
    return descriptor


PUBLISHED, NAME_TAKEN, NO_PROC = "published", "name taken", "no /proc"


def link_into_place(descriptor, name):
    """Gives the unnamed object its name unless another process published the name first.
    linkat must follow /proc/self/fd/N (AT_SYMLINK_FOLLOW): plain os.link(src, dst) calls link(),
    which links the /proc entry itself and fails with EXDEV. A directory descriptor makes
    os.link call linkat, with AT_SYMLINK_FOLLOW as follow_symlinks=True asks."""
    try:
        fd_directory = os.open("/proc/self/fd", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except FileNotFoundError:
        return NO_PROC
    try:
        os.link(str(descriptor), os.path.join(SHM_DIRECTORY, name),
                src_dir_fd=fd_directory, follow_symlinks=True)
        return PUBLISHED
    except FileExistsError:
        return NAME_TAKEN
    except FileNotFoundError:
        return NO_PROC
    except OSError as error:
        raise BlockError(error.errno, f"cannot name the object {name}: {error.strerror}") from None
    finally:
        os.close(fd_directory)


def create_in_place(path, size):
    """The way without O_TMPFILE: O_EXCL under the name, then sized; None when the name exists."""
    try:
        descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW
                             | os.O_CLOEXEC, 0o600)
    except FileExistsError:
        return None
    except OSError as error:
        raise BlockError(error.errno, f"cannot create {path}: {error.strerror}") from None
    try:
        _libc.reserve(descriptor, size, growing=True)
    except OSError as error:
        os.close(descriptor)
        os.unlink(path)
        raise BlockError(error.errno, str(error)) from None
    return descriptor


def open_or_create(name, size, build=None):
    """The descriptor of the object `name`, whole: met when it exists, otherwise made unnamed,
    built by `build(descriptor)` and then named (or made in place under O_EXCL where that cannot
    be done). Returns (descriptor, created)."""
    path = os.path.join(SHM_DIRECTORY, name)
    for _ in range(3):
        descriptor = open_existing(path)
        if descriptor is not None:
            return descriptor, False
        descriptor = make_unnamed(size)
        if descriptor is not None:
            try:
                if build is not None:
                    build(descriptor)
                publication = link_into_place(descriptor, name)
            except BaseException:
                os.close(descriptor)
                raise
            if publication == PUBLISHED:
                return descriptor, True
            os.close(descriptor)
            if publication == NAME_TAKEN:
                continue  # meet the other process's object
        descriptor = create_in_place(path, size)
        if descriptor is None:
            continue  # created by another process meanwhile
        try:
            if build is not None:
                build(descriptor)
        except BaseException:
            os.close(descriptor)
            os.unlink(path)  # leave no half-made object to block the name
            raise
        return descriptor, True
    raise BlockError(errno.EAGAIN, f"{path} keeps appearing and vanishing")
