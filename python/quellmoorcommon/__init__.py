"""A Python peer of QuellmoorCommon's shared memory block (Linux, glibc)."""

from ._objects import BlockError
from .shared_memory import MutexUnusable, SharedBlock

__all__ = ["BlockError", "MutexUnusable", "SharedBlock"]
__version__ = "1.4.1"
