"""Times the reader on a VARN file: opening it (the map and the walk that
finds every trace), reading every trace header, and a pass over every
record's samples. Run with the package on the path:

    PYTHONPATH=python python3 python/bench/time_walk.py FILE.varn [RUNS]

Each figure is the fastest of RUNS runs (3 by default), the file in the
page cache after the first.
"""

import sys
import time

import numpy as np

import tarnvik


def fastest(runs, step):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        result = step()
        best = min(best, time.perf_counter() - start)
    return best, result


def walk_records(varn):
    """Every sample of every record: the largest magnitude of each."""
    peaks = []
    for record in varn.records():
        samples = record.samples
        if isinstance(samples, list):
            peaks.append(max((float(np.abs(s).max()) for s in samples if s.size), default=0.0))
        elif samples.size:
            peaks.append(float(np.abs(samples).max()))
    return len(peaks)


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    opened, varn = fastest(runs, lambda: tarnvik.open(path))
    counts = varn.sample_counts
    changes = int(np.count_nonzero(counts[1:] != counts[:-1])) if len(varn) else 0
    print(f"{path}: {varn.size / 2**30:.2f} GiB, {len(varn)} traces of {counts.min()} to "
          f"{counts.max()} samples, the count changing {changes} times")
    print(f"open (map and find every trace): {opened:.3f} s, "
          f"{len(varn) / opened / 1e6:.2f} M traces/s")
    read, _ = fastest(runs, varn.headers)
    print(f"every trace header:              {read:.3f} s")
    walked, records = fastest(runs, lambda: walk_records(varn))
    print(f"every sample of {records} records:  {walked:.3f} s, "
          f"{varn.size / walked / 2**30:.2f} GiB/s")


if __name__ == "__main__":
    main()
