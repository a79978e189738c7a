#!/usr/bin/env python3
"""Checks the sample conversion of every readable format in both byte
orders against numpy's own astype(np.float32), bit for bit: edge values of
each type and random samples, through decode-samples. IBM floats, which
numpy does not know, are checked against their exact value by the unit
tests and the sweep.

Usage: numpy_samples.py DECODE_SAMPLES
Exits 77 (skipped) when numpy is not installed, unless CI is set.
"""
import os
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    if os.environ.get("CI"):
        print("python3-numpy is required in CI")
        sys.exit(1)
    print("python3-numpy not installed: skipped")
    sys.exit(77)

# SEG-Y format code: numpy type, or bytes and signedness of a 3-byte one.
TYPES = {2: "i4", 3: "i2", 5: "f4", 6: "f8", 7: (3, True), 8: "i1", 9: "i8",
         10: "u4", 11: "u2", 12: "u8", 15: (3, False), 16: "u1"}
ORDERS = {"big": ">", "little": "<"}
rng = np.random.default_rng(26)


def edge_words(bits):
    """Bit patterns of `bits` bits that matter to a conversion: zero, one,
    the signed and unsigned extremes, values about 2^24 and about the
    largest single, where rounding decides."""
    top = 1 << (bits - 1)
    words = {0, 1, top - 1, top, top + 1, (1 << bits) - 1, (1 << bits) - 2}
    for base in (1 << 24, 1 << 53, (1 << 60) + (1 << 36), (1 << 64) - (1 << 39)):
        words.update(base + d for d in range(-3, 4))
    return [w & ((1 << bits) - 1) for w in sorted(words)]


def float_edges(bits):
    """Signed zeros, subnormals, infinities, NaNs with payloads (quiet and
    signalling), and for doubles the edges of the single range."""
    if bits == 32:
        return [0, 0x80000000, 1, 0x807FFFFF, 0x7F800000, 0xFF800000, 0x7FC12345,
                0x7F800001, 0xFFBFFFFF, 0x3F800000, 0x7F7FFFFF]
    return [0, 1 << 63, 1, 0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000,
            0x7FF0000000000001, 0xFFF8000020000000, 0x7FF7FFFFFFFFFFFF,
            0x47EFFFFFE0000000, 0x47EFFFFFF0000000, 0x47EFFFFFEFFFFFFF,
            0x36A0000000000000, 0x3690000000000000, 0x36A8000000000000, 0x3690000000000001,
            0x3810000000000000, 0x380FFFFFFFFFFFFF, 0x3FF0000010000000, 0x3FF0000030000000]


def samples(code, order):
    """The file bytes of the samples and numpy's singles for them."""
    kind = TYPES[code]
    count = 5000
    if isinstance(kind, tuple):
        size, signed = kind
        edges = edge_words(24)
        words = np.concatenate([np.array(edges, dtype=np.uint32),
                                rng.integers(0, 1 << 24, count, dtype=np.uint32)])
        shifts = [16, 8, 0] if order == "big" else [0, 8, 16]
        data = np.stack([(words >> s) & 0xFF for s in shifts], axis=1).astype(np.uint8).tobytes()
        values = words.astype(np.int64)
        if signed:
            values = np.where(values >= 1 << 23, values - (1 << 24), values)
        return data, values.astype(np.float32)
    dtype = np.dtype(ORDERS[order] + kind)
    bits = 8 * dtype.itemsize
    unsigned = np.dtype(ORDERS[order] + "u" + str(dtype.itemsize))
    edges = float_edges(bits) if dtype.kind == "f" else edge_words(bits)
    random = rng.integers(0, 1 << bits, count, dtype=np.uint64 if bits == 64 else np.int64)
    if code == 6:
        # Exponents across the single range and a little beyond.
        exponents = rng.integers(1023 - 160, 1023 + 140, count, dtype=np.uint64)
        random = (random & np.uint64(0x800FFFFFFFFFFFFF)) | (exponents << np.uint64(52))
    words = np.concatenate([np.array(edges, dtype=np.uint64), random.astype(np.uint64)])
    data = words.astype(unsigned).tobytes()
    with np.errstate(all="ignore"):
        return data, np.frombuffer(data, dtype=dtype).astype(np.float32)


def main():
    tool = sys.argv[1]
    failures = 0
    for code in TYPES:
        for order in ORDERS:
            data, expected = samples(code, order)
            run = subprocess.run([tool, str(code), order], input=data, capture_output=True,
                                 check=False)
            got = np.frombuffer(run.stdout, dtype="<u4")
            want = expected.view("<u4")
            if run.returncode != 0 or len(got) != len(want):
                print(f"format {code} {order}: status {run.returncode}, {len(got)} of "
                      f"{len(want)} samples: {run.stderr.decode()}")
                failures += 1
                continue
            wrong = np.flatnonzero(got != want)
            for k in wrong[:5]:
                print(f"format {code} {order}: sample {k}, bytes "
                      f"{data[k * len(data) // len(want):(k + 1) * len(data) // len(want)].hex()}: "
                      f"0x{got[k]:08X}, numpy 0x{want[k]:08X}")
            failures += len(wrong) > 0
    if failures:
        print(f"{failures} of {2 * len(TYPES)} formats and byte orders differ from numpy")
        sys.exit(1)
    print(f"all {2 * len(TYPES)} formats and byte orders agree with numpy")


if __name__ == "__main__":
    main()
