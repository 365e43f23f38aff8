"""Runs a command and the baseline in turn, RUNS pairs, and prints the median of the per-pair time
ratios, the median times, and the peak resident memory of the command (KiB), for bench/run.sh."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

LOG = tempfile.NamedTemporaryFile(prefix="vlm-bench-", delete=False).name


def run(cmd):
    # /usr/bin/time measures the program alone (a forked Python's own pages would count otherwise).
    t0 = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", LOG] + cmd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - t0
    with open(LOG) as f:
        return elapsed, int(f.read().split()[-1])


def main():
    runs = int(sys.argv[1])
    sep = sys.argv.index("--")
    base, cmd = sys.argv[2:sep], sys.argv[sep + 1:]
    ratios, times, base_times, peak = [], [], [], 0
    run(base), run(cmd)  # warm the page cache
    for _ in range(runs):
        b, _ = run(base)
        t, m = run(cmd)
        ratios.append(t / b)
        times.append(t)
        base_times.append(b)
        peak = max(peak, m)
    os.unlink(LOG)
    print(f"{statistics.median(ratios):.2f} {statistics.median(times):.4f} {statistics.median(base_times):.4f} {peak}")


main()
