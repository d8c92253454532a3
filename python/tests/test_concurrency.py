"""The scan on threads, with the GIL released, and stopped by Ctrl-C."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest
from conftest import write_sparse

import tovrakel


def test_threads_give_the_same_finds(sparse_5g):
    path, _ = sparse_5g
    options = {"int": True, "string": True, "min": 1233, "max": 1235}
    whole = tovrakel.scan(path, **options)
    for threads in (1, 2, 3, 16):
        result = tovrakel.scan(path, threads=threads, **options)
        assert result.int.tolist() == whole.int.tolist()
        assert result.string.tolist() == whole.string.tolist()


@pytest.mark.parametrize("call", [tovrakel.scan, tovrakel.report])
def test_other_python_threads_run_during_a_scan(sparse_5g, call):
    path, _ = sparse_5g
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        started = time.monotonic()
        call(path, int=True, min=1233, max=1235, threads=1)
        ended = time.monotonic()
    finally:
        done.set()
        counter.join()
    assert ended - started > 0.3, "the scan was too quick to tell"
    during = [t for t in ticks if started + 0.1 < t < ended - 0.1]
    # About one tick a millisecond while the GIL is free; none while it is held.
    assert len(during) > (ended - started - 0.2) * 100


# A child that scans a huge sparse file, says when it started, and is sent SIGINT.
CHILD = textwrap.dedent(
    """
    import mmap, os, sys, time
    import numpy, tovrakel
    kind, path = sys.argv[1], sys.argv[2]
    source = path
    if kind == "buffer":
        f = open(path, "rb")
        source = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    call = tovrakel.report if kind == "report" else tovrakel.scan
    threads = len(os.listdir("/proc/self/task"))
    print("scanning", flush=True)
    try:
        call(source, int=True, min=1233, max=1235, threads=2)
    except KeyboardInterrupt:
        # Nothing left behind: the scan's threads are gone.
        print("interrupted", len(os.listdir("/proc/self/task")) - threads, flush=True)
        raise
    print("finished", flush=True)
    """
)


@pytest.fixture(scope="module")
def huge_sparse(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("huge") / "huge.bin")
    write_sparse(path, 1 << 40, [])
    return path


@pytest.mark.parametrize("kind", ["path", "buffer", "report"])
def test_ctrl_c_stops_a_long_scan(huge_sparse, kind):
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, kind, huge_sparse],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=dict(os.environ),
    )
    try:
        assert child.stdout.readline() == b"scanning\n"
        time.sleep(0.5)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=10)
        stopped = time.monotonic() - sent
    finally:
        child.kill()
        child.wait()
    assert out == b"interrupted 0\n"
    assert b"KeyboardInterrupt" in err
    assert child.returncode != 0
    # One call of the library, whose progress calls look for Ctrl-C
    # although nothing is found.
    assert stopped < 1.5, "took %.2f s to stop" % stopped
