"""The Python peer against C++ hosts: either side creating, round trips both ways, a holder
killed on either side, the waiter hand-off, and the objects both refuse.

Run by CTest with QUELLMOOR_PEER_HOST (python_peer_host) and QUELLMOOR_SHM_PEER (shm_peer) set
and the package on PYTHONPATH.
"""

import itertools
import os
import selectors
import shutil
import signal
import subprocess
import sys
import time
import unittest

import quellmoorcommon
from quellmoorcommon import BlockError, SharedBlock, _libc, _mutex_object

HOST = os.environ.get("QUELLMOOR_PEER_HOST")
SHM_PEER = os.environ.get("QUELLMOOR_SHM_PEER")
SHM = "/dev/shm"
ROUND_TRIPS = 1000
MOST_TIME = 60.0  # seconds for any one exchange, far beyond a sanitizer build's need
PAYLOAD = 8
ASKED, ANSWERED = 1, 2

_counter = itertools.count()


class Process:
    """A child whose stdout is read line by line; killed when the test ends."""

    def __init__(self, *arguments):
        self.child = subprocess.Popen(list(arguments), stdout=subprocess.PIPE,
                                      stdin=subprocess.PIPE)
        self._selector = selectors.DefaultSelector()
        self._selector.register(self.child.stdout, selectors.EVENT_READ)
        self._pending = b""

    def line(self, timeout=MOST_TIME):
        """The next line without its newline; empty when the child ended or said nothing."""
        give_up = time.monotonic() + timeout
        while b"\n" not in self._pending:
            left = give_up - time.monotonic()
            if left <= 0 or not self._selector.select(left):
                return ""
            chunk = os.read(self.child.stdout.fileno(), 4096)
            if not chunk:
                return ""
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode()

    def stop(self):
        """Ends the child's standard input: a worker stops there."""
        if not self.child.stdin.closed:
            self.child.stdin.close()

    def kill(self):
        if self.child.poll() is None:
            self.child.send_signal(signal.SIGKILL)
        self.child.wait()

    def finish(self, timeout=MOST_TIME):
        return self.child.wait(timeout)

    def close(self):
        self.stop()
        self.kill()
        self._selector.close()
        self.child.stdout.close()


class PeerTest(unittest.TestCase):
    def setUp(self):
        if not HOST or not SHM_PEER:
            self.skipTest("QUELLMOOR_PEER_HOST and QUELLMOOR_SHM_PEER name the C++ programs")
        stem = f"qmpy-{os.getpid()}-{next(_counter)}"
        self.shared, self.mutex = stem + "-shm", stem + "-mutex"
        self.addCleanup(self._remove_objects, self.shared, self.mutex)

    @staticmethod
    def _remove_objects(shared, mutex):
        for name in (shared, "qm-mutex." + mutex):
            try:
                os.unlink(os.path.join(SHM, name))
            except FileNotFoundError:
                pass

    def start(self, *arguments):
        process = Process(*arguments)
        self.addCleanup(process.close)
        return process

    def host(self, job, size, number):
        return self.start(HOST, job, self.shared, self.mutex, str(size), str(number))

    def shm_peer(self, job, size, number):
        return self.start(SHM_PEER, job, self.shared, self.mutex, str(size), str(number))

    def block(self, size):
        block = SharedBlock(self.shared, self.mutex, size)
        self.addCleanup(block.close)
        return block

    def objects_exist(self):
        return [os.path.exists(os.path.join(SHM, name))
                for name in (self.shared, "qm-mutex." + self.mutex)]

    def open_both(self, size, python_creates, job, number):
        """The Python block and the C++ host doing `job`, whichever opened first creating."""
        self.assertEqual(self.objects_exist(), [False, False])
        if python_creates:
            block = self.block(size)
            self.assertEqual(self.objects_exist(), [True, True])
            host = self.host(job, size, number)
            self.assertEqual(host.line(), "ready")
        else:
            host = self.host(job, size, number)
            self.assertEqual(host.line(), "ready")
            self.assertEqual(self.objects_exist(), [True, True])
            block = self.block(size)
        return block, host


class Version(unittest.TestCase):
    def test_the_package_carries_the_projects_version(self):
        expected = os.environ.get("QUELLMOOR_PROJECT_VERSION")
        if not expected:
            self.skipTest("QUELLMOOR_PROJECT_VERSION names the project's version")
        self.assertEqual(quellmoorcommon.__version__, expected)


class MutexValues(PeerTest):
    def test_the_attribute_values_found_at_run_time_are_the_c_headers(self):
        host = self.start(HOST, "values")
        self.assertEqual(host.line(), f"pshared {_libc.PROCESS_SHARED} robust "
                         f"{_libc.MUTEX_ROBUST} recursive {_libc.MUTEX_RECURSIVE} "
                         f"mutex-size {_libc.MUTEX_SIZE}")
        self.assertEqual(host.finish(), 0)

    def test_the_mutex_object_layout_is_the_librarys(self):
        host = self.start(HOST, "layout")
        m = _mutex_object
        self.assertEqual(host.line(), f"magic {m.MAGIC} ready {m.READY} size-at {m.SIZE_AT} "
                         f"ready-at {m.READY_AT} waiter-at {m.WAITER_AT} pid-namespace-at "
                         f"{m.PID_NAMESPACE_AT} mutex-at {m.WORDS_SIZE} size {m.OBJECT_SIZE} "
                         f"waiter-passed {m.WAITER_PASSED} waiter-single {m.WAITER_SINGLE} "
                         f"waiter-worker-behind {m.WAITER_WORKER_BEHIND} "
                         f"waiter-millisecond-shift {m.WAITER_MILLISECOND_SHIFT} "
                         f"waiter-millisecond-mask {m.WAITER_MILLISECOND_MASK}")
        self.assertEqual(host.finish(), 0)


def ask(block, count):
    """Python asks, the host answers: (answered, wrong) within MOST_TIME."""
    answered = wrong = 0
    give_up = time.monotonic() + MOST_TIME
    for number in range(1, count + 1):
        with block.locked() as view:
            view[0:4] = number.to_bytes(4, sys.byteorder)
            view[4] = ASKED
            view[PAYLOAD:] = bytes((number + i) & 0xFF for i in range(PAYLOAD, len(view)))
        reply = None
        while reply is None and time.monotonic() < give_up:
            with block.locked() as view:
                if view[4] == ANSWERED and int.from_bytes(view[0:4], sys.byteorder) == number:
                    reply = bytes(view[PAYLOAD:])
        if reply is None:
            break
        answered += 1
        wrong += reply != bytes((number + i + 1) & 0xFF for i in range(PAYLOAD, block.size))
    return answered, wrong


def serve(block, count):
    """The host asks, Python answers: read, change and write under one hold of the mutex."""
    served = 0
    give_up = time.monotonic() + MOST_TIME
    while served < count and time.monotonic() < give_up:
        with block.locked() as view:
            if view[4] == ASKED:
                view[PAYLOAD:] = bytes((b + 1) & 0xFF for b in view[PAYLOAD:])
                view[4] = ANSWERED
                served += 1
    return served


class RoundTrips(PeerTest):
    SIZE = 64

    def test_a_thousand_round_trips_either_side_creating_and_asking(self):
        for python_creates in (True, False):
            for python_asks in (True, False):
                with self.subTest(python_creates=python_creates, python_asks=python_asks):
                    self.setUp()
                    block, host = self.open_both(self.SIZE, python_creates,
                                                 "serve" if python_asks else "ask", ROUND_TRIPS)
                    if python_asks:
                        self.assertEqual(ask(block, ROUND_TRIPS), (ROUND_TRIPS, 0))
                        self.assertEqual(host.line(), f"served {ROUND_TRIPS}")
                    else:
                        self.assertEqual(serve(block, ROUND_TRIPS), ROUND_TRIPS)
                        self.assertEqual(host.line(), f"asked {ROUND_TRIPS} wrong 0")
                    self.assertEqual(host.finish(), 0)


HOLD_IN_PYTHON = """
import sys, time
from quellmoorcommon import SharedBlock
block = SharedBlock(sys.argv[1], sys.argv[2], int(sys.argv[3]))
block.lock()
print("held", flush=True)
time.sleep(3600)
"""


class KilledHolder(PeerTest):
    SIZE = 64

    def python_holder(self):
        return self.start(sys.executable, "-c", HOLD_IN_PYTHON, self.shared, self.mutex,
                          str(self.SIZE))

    def test_a_holder_killed_on_either_side_leaves_the_mutex_to_the_other(self):
        for python_creates in (True, False):
            for python_holds in (True, False):
                with self.subTest(python_creates=python_creates, python_holds=python_holds):
                    self.setUp()
                    if python_creates:
                        block = self.block(self.SIZE)
                        block.write(bytes([0x31]) * self.SIZE)
                    else:
                        writer = self.shm_peer("write", self.SIZE, 0x31)
                        self.assertEqual(writer.line(), "written")
                        self.assertEqual(writer.finish(), 0)
                        block = self.block(self.SIZE)
                    holder = self.python_holder() if python_holds else self.shm_peer(
                        "hold", self.SIZE, 0)
                    self.assertEqual(holder.line(), "held")
                    self.assertFalse(block.lock(timeout=0.05), "the holder has it")
                    holder.kill()
                    if python_holds:
                        # The host's Read meets the dead owner, recovers and copies.
                        reader = self.shm_peer("read", self.SIZE, 0)
                        self.assertEqual(reader.line(), "first 49")
                        self.assertEqual(reader.finish(), 0)
                        self.assertTrue(block.lock(timeout=MOST_TIME))
                        self.assertEqual(block.recoveries, 0, "the host recovered it")
                    else:
                        self.assertTrue(block.lock(timeout=MOST_TIME))
                        self.assertEqual(block.recoveries, 1)
                    block.unlock()
                    self.assertEqual(block.read(timeout=MOST_TIME), bytes([0x31]) * self.SIZE)


class WaiterHandOff(PeerTest):
    # How few copies a waiter waits beside a worker is measured in the benchmarks; here a waiter
    # makes a handful of waits, none of them for seconds. The bounds are far beyond what a healthy
    # run needs even under a sanitizer on two busy processors.
    LARGE = 16 << 20
    WAITS = 10
    MOST_SECONDS_PER_WAIT = 5.0
    WAITING_TIME = 30.0
    WORKING_MS = 60000  # past the waiting time: the worker stops when told

    def test_python_beside_a_cpp_worker_is_not_starved(self):
        for compare_exchange in (_mutex_object._compare_exchange, None):
            with self.subTest(compare_and_swap=compare_exchange is not None):
                self.setUp()
                worker = self.host("worker", self.LARGE, self.WORKING_MS)
                self.assertEqual(worker.line(), "ready")
                block = self.block(self.LARGE)
                block._mutex.compare_exchange = compare_exchange
                self.assertEqual(worker.line(), "working")
                worst = 0.0
                waits = 0
                give_up = time.monotonic() + self.WAITING_TIME
                while waits < self.WAITS and time.monotonic() < give_up:
                    start = time.monotonic()
                    self.assertTrue(block.lock(timeout=MOST_TIME))
                    worst = max(worst, time.monotonic() - start)
                    block.unlock()
                    waits += 1
                worker.stop()
                self.assertEqual(waits, self.WAITS, f"worst wait {worst:.3f} s")
                self.assertLessEqual(worst, self.MOST_SECONDS_PER_WAIT, f"{waits} waits")
                self.assertEqual(worker.line(), "done")
                self.assertEqual(worker.finish(), 0)
                self.assertEqual(block._mutex.waiter, 0, "every announcement was withdrawn")

    def test_a_cpp_reader_beside_python_copying_over_and_over_is_not_starved(self):
        import threading

        block = self.block(self.LARGE)
        zeros = bytes(self.LARGE)
        running = True

        def copy_over_and_over():
            while running:
                block.write(zeros)

        copier = threading.Thread(target=copy_over_and_over)
        copier.start()
        try:
            reader = self.shm_peer("time-reads", self.LARGE, self.WAITS)
            line = reader.line()
        finally:
            running = False
            copier.join()
        self.assertNotEqual(line, "stuck", "a read never returned")
        worst, reads = int(line.split()[1]) / 1e6, int(line.split()[3])
        self.assertEqual(reads, self.WAITS, line)
        self.assertLessEqual(worst, self.MOST_SECONDS_PER_WAIT, line)

    def test_a_withdrawal_leaves_a_later_waiters_announcement(self):
        block = self.block(64)
        for compare_exchange in (_mutex_object._compare_exchange, None):
            with self.subTest(compare_and_swap=compare_exchange is not None):
                block._mutex.compare_exchange = compare_exchange
                block._mutex.announce(1234)
                block._mutex.withdraw(1234, 5000)
                self.assertEqual(block._mutex.waiter, 0)
                block._mutex.announce(4321)
                block._mutex.withdraw(1234, 5000)
                self.assertEqual(block._mutex.waiter, 4321)
                # Marked by a worker pass that went first, or by one that waits behind: still
                # this waiter's. The one behind gets the word once this waiter has the mutex.
                behind = _mutex_object.WAITER_WORKER_BEHIND
                for marks, left, remains in ((_mutex_object.WAITER_PASSED, 5000, 0),
                                             (behind, 5000, 5000), (behind, None, 0),
                                             (_mutex_object.WAITER_MARKS, 5000, 5000)):
                    block._mutex.announce(1234 | marks)
                    block._mutex.withdraw(1234, left)
                    self.assertEqual(block._mutex.waiter, remains, (marks, left))
                block._mutex.announce(0)


def mutex_object_bytes(magic=_mutex_object.MAGIC, size=_mutex_object.OBJECT_SIZE, ready=1,
                       tag=None):
    words = (magic.to_bytes(4, "little") + size.to_bytes(4, "little") + ready.to_bytes(4, "little")
             + bytes(2) + (quellmoorcommon._objects.pid_namespace_tag() if tag is None else tag)
             .to_bytes(2, "little"))
    return words + bytes(_libc.MUTEX_SIZE)


class Refusals(PeerTest):
    SIZE = 64

    def make(self, name, content, mode=0o600):
        path = os.path.join(SHM, name)
        with open(path, "wb") as file:
            file.write(content)
        os.chmod(path, mode)
        return path

    def test_bad_names_and_sizes(self):
        long_name = "n" * 256
        for shared, mutex, size in [("", "m", 64), ("a/b", "m", 64), (".", "m", 64),
                                    ("..", "m", 64), (long_name, "m", 64), ("qm-mutex.x", "m", 64),
                                    ("s", "", 64), ("s", "m/x", 64), ("s", "n" * 247, 64),
                                    ("s", "m", 0), ("s", "m", -1), ("s", "m", 1 << 31)]:
            with self.subTest(shared=shared[:12], mutex=mutex[:12], size=size):
                with self.assertRaises(ValueError):
                    SharedBlock(shared, mutex, size)

    def test_a_shared_object_shorter_than_the_block(self):
        self.make(self.shared, bytes(32))
        with self.assertRaisesRegex(BlockError, "holds 32 bytes, fewer than 64"):
            SharedBlock(self.shared, self.mutex, self.SIZE)
        self.assertEqual(os.path.getsize(os.path.join(SHM, self.shared)), 32, "left as it was")

    def test_a_shared_object_that_is_no_regular_file(self):
        os.mkfifo(os.path.join(SHM, self.shared), 0o600)
        with self.assertRaisesRegex(BlockError, "not a regular file"):
            SharedBlock(self.shared, self.mutex, self.SIZE)

    def test_mutex_objects_that_the_host_refuses_too(self):
        tag = quellmoorcommon._objects.pid_namespace_tag()
        cases = [
            ("short", bytes(8), "holds 8 bytes"),
            ("never ready", mutex_object_bytes(ready=0), "never finished"),
            ("wrong magic", mutex_object_bytes(magic=0x12345678), "magic or size"),
            ("wrong size word", mutex_object_bytes(size=48), "magic or size"),
            ("another PID namespace", mutex_object_bytes(tag=(tag ^ 0x5A5A) or 1),
             "another PID namespace"),
        ]
        for what, content, reason in cases:
            with self.subTest(what):
                self.setUp()
                self.make("qm-mutex." + self.mutex, content)
                with self.assertRaisesRegex(BlockError, reason):
                    SharedBlock(self.shared, self.mutex, self.SIZE)
                host = self.host("serve", self.SIZE, 1)
                self.assertEqual(host.line(), "no-mutex")
                self.assertEqual(host.finish(), 3)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give an object to another user")
    def test_objects_of_another_user(self):
        for mutex_object in (False, True):
            with self.subTest(mutex_object=mutex_object):
                self.setUp()
                name = "qm-mutex." + self.mutex if mutex_object else self.shared
                content = mutex_object_bytes() if mutex_object else bytes(self.SIZE)
                os.chown(self.make(name, content), 65534, 65534)
                with self.assertRaisesRegex(BlockError, "belongs to another user"):
                    SharedBlock(self.shared, self.mutex, self.SIZE)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                         "needs root and unshare(1) for a PID namespace")
    def test_a_mutex_object_of_another_pid_namespace_for_real(self):
        self.block(self.SIZE).close()  # made here, stamped with this namespace's tag
        other = self.shm_peer("other-pid-namespace", self.SIZE, 0)
        self.assertEqual(other.line(), "pid 1 mutex no", "the host refuses a Python-made object")
        self.assertEqual(other.finish(), 0)
        script = ("import sys\nfrom quellmoorcommon import SharedBlock, BlockError\n"
                  "try:\n    SharedBlock(sys.argv[1], sys.argv[2], 64)\n    print('opened')\n"
                  "except BlockError as e:\n    print(e)\n")
        python = self.start("unshare", "--pid", "--fork", "--mount-proc", sys.executable, "-c",
                            script, self.shared, self.mutex)
        self.assertIn("another PID namespace", python.line())


if __name__ == "__main__":
    unittest.main(verbosity=2)
