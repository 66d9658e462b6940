"""Exec Z from Python against the same runs in velmaris-bench.

usage: /usr/bin/python3 bench/python_exec_z.py [BUILD_DIR] [ROUNDS]

Loops of 100 Exec Z runs of the flat default at N = 512 through the module, and BM_ExecZ at
N = 512 (flat) timed by velmaris-bench, in rounds that take turns so that both see the same
machine: with one FFT thread per core in wall time (the target), and with one FFT thread in
CPU time, which a machine shared with other work disturbs less (the run's thread in the
benchmark, the whole process here, the waiting caller included). Prints each round and the
ratios of the medians and of the best rounds per run (on a busy machine the best are the
steadier).
"""
import json
import pathlib
import statistics
import subprocess
import sys
import time

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build/release").resolve()
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sys.path.insert(0, str(build / "python"))
import velmaris  # noqa: E402


def bench_ms(threads):
    """Wall and CPU time per run of BM_ExecZ, ms."""
    out = subprocess.run([str(build / "bench" / "velmaris-bench"),
                          f"--benchmark_filter=BM_ExecZ/N:512/cap:0/threads:{threads}/",
                          "--benchmark_min_time=1", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    record = json.loads(out)["benchmarks"][0]
    return record["real_time"], record["cpu_time"]


def python_ms(params, threads, runs=100):
    """Wall and CPU time per run of a loop of exec_z, ms."""
    velmaris.set_threads(threads)
    velmaris.exec_z(params)  # the first run of the plans, as the benchmark's
    wall, cpu = time.perf_counter(), time.process_time()
    for _ in range(runs):
        velmaris.exec_z(params)
    return ((time.perf_counter() - wall) * 1e3 / runs, (time.process_time() - cpu) * 1e3 / runs)


def compare(threads, column, label):
    params = velmaris.Parameters()
    ours, theirs = [], []
    for r in range(rounds):
        theirs.append(bench_ms(threads)[column])
        ours.append(python_ms(params, threads)[column])
        print(f"  round {r + 1}: velmaris-bench {theirs[-1]:.2f} ms, Python {ours[-1]:.2f} ms")
    for name, pick in (("median", statistics.median), ("best", min)):
        print(f"{label}, {name} per run: velmaris-bench {pick(theirs):.2f} ms, "
              f"Python {pick(ours):.2f} ms, ratio {pick(ours) / pick(theirs):.2f}")


compare(0, 0, "one FFT thread per core, wall time")
compare(1, 1, "one FFT thread, CPU time")
