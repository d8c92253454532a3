#!/usr/bin/python3
"""Benchmarks of the Python package tovrakel, beside the tool, printing figures.

    /usr/bin/python3 bench/python_bench.py [--build DIR] [--runs N] [--work DIR]

Uses DIR/tovrakel and the module in DIR/python (default: build). Makes its
inputs once in --work (default DIR/python-bench): seeded random bytes of 256
MiB and 1 GiB, and a 5 GiB sparse file holding 64 MiB of them in four
places. Every figure is the median of N runs (default 5), the commands
compared run interleaved, each a whole process (the Python ones' start-up,
with NumPy's import, included):

- tovrakel.report(path, file) of 256 MiB into /dev/null against the tool
  writing the same report to /dev/null (goal: within 1.1x);
- a narrow tovrakel.scan (int, 1233 < v < 1235) of 256 MiB against the tool's
  narrow report, on one thread and on every core (goal: within 1.2x);
- a narrow scan of 1 GiB on every core against threads=1 (goal: at least
  0.4x the core count faster);
- the peak resident memory of scan on the 5 GiB sparse file, beyond the
  interpreter's with tovrakel imported and beyond the result arrays (goal:
  at most 32 MiB), for a path and for a bytes source of 1 GiB (beyond it).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1 << 20


def make_random(path, size, seed):
    import numpy as np

    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    rng = np.random.default_rng(seed)
    with open(path, "wb") as f:
        for _ in range(size // (64 * MIB)):
            f.write(rng.integers(0, 256, 64 * MIB, dtype=np.uint8).tobytes())


def make_sparse(path, size, random_source):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open(random_source, "rb") as r:
        block = r.read(16 * MIB)
    with open(path, "wb") as f:
        f.truncate(size)
        for place in (0, 2**32 - 8 * MIB, 3 << 30, size - 16 * MIB):
            f.seek(place)
            f.write(block)


def timed(command, env):
    started = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def interleaved(commands, runs, env):
    """Median whole-process seconds of each command, the runs of all interleaved."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            times[name].append(timed(command, env))
    return {name: statistics.median(t) for name, t in times.items()}


def python(code, *args):
    return [sys.executable, "-c", code] + [str(a) for a in args]


REPORT = "import sys, tovrakel\nwith open('/dev/null', 'wb') as f: tovrakel.report(sys.argv[1], f)"
NARROW = (
    "import sys, tovrakel\n"
    "t = None if sys.argv[2] == 'all' else int(sys.argv[2])\n"
    "tovrakel.scan(sys.argv[1], int=True, min=1233, max=1235, threads=t)"
)
# Peak resident memory of a scan beyond the interpreter's with tovrakel
# imported, and the bytes of the result arrays, as JSON.
MEMORY = """
import json, sys
import numpy, tovrakel
def peak():
    # The high-water mark of this process's own memory (getrusage's would
    # start from the parent's, which it keeps across exec).
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
source = sys.argv[1]
if sys.argv[2] == "bytes":
    with open(source, "rb") as f:
        source = f.read(int(sys.argv[3]))
before = peak()
finds = tovrakel.scan(source, threads=None if sys.argv[4] == "all" else int(sys.argv[4]))
after = peak()
arrays = sum(getattr(finds, s).nbytes for s in ("int", "float", "double", "string"))
print(json.dumps({"before": before, "after": after, "arrays": arrays,
                  "finds": sum(len(getattr(finds, s)) for s in ("int", "float", "double", "string"))}))
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tool = os.path.join(build, "tovrakel")
    work = args.work or os.path.join(build, "python-bench")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    sys.path.insert(0, os.path.join(build, "python"))
    import tovrakel

    cores = tovrakel._tovrakel.cores()
    small = os.path.join(work, "random-256m.bin")
    large = os.path.join(work, "random-1g.bin")
    sparse = os.path.join(work, "sparse-5g.bin")
    make_random(small, 256 * MIB, 1)
    make_random(large, 1024 * MIB, 2)
    make_sparse(sparse, 5 << 30, small)
    print("tovrakel %s, %d cores, medians of %d interleaved whole-process runs" % (tovrakel.__version__, cores, args.runs))

    length = str(256 * MIB)
    t = interleaved({"alone": python("import tovrakel"), "numpy": python("import tovrakel, numpy")}, args.runs, env)
    print("start-up of the interpreter with tovrakel imported: %.3f s, with NumPy too (as a scan's arrays "
          "need): %.3f s; in every Python figure below but the in-process ones" % (t["alone"], t["numpy"]))

    def in_process(call, *a, **kw):
        times = []
        for _ in range(args.runs):
            started = time.perf_counter()
            call(*a, **kw)
            times.append(time.perf_counter() - started)
        return statistics.median(times)

    t = interleaved(
        {"tool": [tool, "-length", length, small], "python": python(REPORT, small)}, args.runs, env
    )
    print("report of 256 MiB into /dev/null: tool %.3f s, tovrakel.report %.3f s: %.2fx the tool (goal <= 1.10x)"
          % (t["tool"], t["python"], t["python"] / t["tool"]))
    with open(os.devnull, "wb") as null:
        for threads in (1, None):
            s = in_process(tovrakel.report, small, null, threads=threads)
            print("  in-process, threads=%s: %.3f s, %.2fx the tool's whole run" % (threads, s, s / t["tool"]))

    t = interleaved(
        {
            "tool": [tool, "-length", length, "-int", "-min", "1233", "-max", "1235", small],
            "one": python(NARROW, small, 1),
            "all": python(NARROW, small, "all"),
        },
        args.runs,
        env,
    )
    print("narrow scan of 256 MiB: tool's report %.3f s, tovrakel.scan threads=1 %.3f s (%.2fx), "
          "every core %.3f s (%.2fx) (goal <= 1.20x)"
          % (t["tool"], t["one"], t["one"] / t["tool"], t["all"], t["all"] / t["tool"]))
    for threads in (1, None):
        s = in_process(tovrakel.scan, small, int=True, min=1233, max=1235, threads=threads)
        print("  in-process, threads=%s: %.3f s, %.2fx the tool's whole run" % (threads, s, s / t["tool"]))

    t = interleaved({"one": python(NARROW, large, 1), "all": python(NARROW, large, "all")}, args.runs, env)
    print("narrow scan of 1 GiB: threads=1 %.3f s, every core %.3f s: %.1fx faster on %d cores (goal >= %.1fx)"
          % (t["one"], t["all"], t["one"] / t["all"], cores, 0.4 * cores))
    # The same in-process, without start-up, the runs interleaved.
    times = {1: [], None: []}
    for _ in range(args.runs):
        for threads in times:
            started = time.perf_counter()
            tovrakel.scan(large, int=True, min=1233, max=1235, threads=threads)
            times[threads].append(time.perf_counter() - started)
    one, every = statistics.median(times[1]), statistics.median(times[None])
    print("  in-process: threads=1 %.3f s (%.2f GB/s), every core %.3f s (%.2f GB/s): %.1fx faster"
          % (one, 2**30 / one / 1e9, every, 2**30 / every / 1e9, one / every))

    # The library's read buffers and batches of finds on threads stay within
    # 4 MiB and 16 MiB whatever their count: one thread shows what is the
    # package's own.
    for kind, size, threads in (("path", 0, "all"), ("path", 0, 1), ("bytes", 1 << 30, "all")):
        out = subprocess.run(python(MEMORY, sparse, kind, size, threads), env=env, check=True,
                             stdout=subprocess.PIPE).stdout
        m = json.loads(out)
        beyond = m["after"] - m["before"] - m["arrays"]
        print("memory of scan, %s source (%s), threads=%s: peak %.1f MiB beyond the interpreter's, arrays %.1f MiB "
              "(%d finds): %.1f MiB beyond the arrays (goal <= 32 MiB)"
              % (kind, "5 GiB sparse file" if kind == "path" else "1 GiB bytes read before", threads,
                 (m["after"] - m["before"]) / MIB, m["arrays"] / MIB, m["finds"], beyond / MIB))


if __name__ == "__main__":
    main()
