#!/usr/bin/env python3
"""Converts SEG-Y files of every sample format the command line reads, in
both byte orders, with and without extended textual headers, and checks
every output trace, header words and samples bit for bit, against an
independent reading of the input: python3-segyio's for the files it writes
(formats 1, 2 and 5 in either byte order, 3 big-endian: segyio 1.8.3 writes
little-endian 16-bit samples in swapped pairs, format 8 traces cut short,
and no byte-order constant), numpy's own decoding for the files written
here by hand. Files the command line must refuse (format 4, an unassigned
code) end with status 1 and leave no output.

Usage: formats_crosscheck.py TARNVIK
The environment variable TARNVIK_COMMAND, when set, is the command to run
instead (for instance the Windows build under Wine).
Exits 77 (skipped) when segyio or numpy is not installed, unless CI is set.
"""
from fractions import Fraction
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import segyio
except ImportError:
    if os.environ.get("CI"):
        print("python3-segyio and python3-numpy are required in CI")
        sys.exit(1)
    print("python3-segyio or python3-numpy not installed: skipped")
    sys.exit(77)

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from segyio_crosscheck import expected_distance, ibm_in_range, ibm_value  # noqa: E402

TF = segyio.TraceField
ORDER = {"big": ">", "little": "<"}
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


# SEG-Y format code: numpy type of a sample, or (bytes, signed) of a 3-byte
# integer numpy has no type for. Code 1, IBM floats, only segyio decodes.
SAMPLE_TYPES = {1: "u4", 2: "i4", 3: "i2", 4: "i4", 5: "f4", 6: "f8", 7: (3, True), 8: "i1",
                9: "i8", 10: "u4", 11: "u2", 12: "u8", 13: "i4", 15: (3, False), 16: "u1"}

# The trace header fields the converter takes (SEG-Y bytes, 1-based, in
# the comments), at their 0-based offsets, and segyio's names for them.
HEADER_FIELDS = {
    "field_record": (8, "i4", TF.FieldRecord),           # 9-12
    "trace_number": (12, "i4", TF.TraceNumber),          # 13-16
    "cdp": (20, "i4", TF.CDP),                           # 21-24
    "cdp_trace": (24, "i4", TF.CDP_TRACE),               # 25-28
    "trace_id": (28, "i2", TF.TraceIdentificationCode),  # 29-30
    "summed": (30, "i2", TF.NSummedTraces),              # 31-32
    "stacked": (32, "i2", TF.NStackedTraces),            # 33-34
    "distance": (36, "u4", TF.offset),                   # 37-40
    "delay": (108, "i2", TF.DelayRecordingTime),         # 109-110
    "count": (114, "i2", TF.TRACE_SAMPLE_COUNT),         # 115-116
    "interval": (116, "u2", TF.TRACE_SAMPLE_INTERVAL),   # 117-118
}


def header_dtype(order):
    return np.dtype({"names": list(HEADER_FIELDS),
                     "formats": [ORDER[order] + t for _, t, _ in HEADER_FIELDS.values()],
                     "offsets": [o for o, _, _ in HEADER_FIELDS.values()], "itemsize": 240})


def sample_size(fmt):
    kind = SAMPLE_TYPES[fmt]
    return kind[0] if isinstance(kind, tuple) else np.dtype(kind).itemsize


def encode_samples(fmt, order, values):
    kind = SAMPLE_TYPES[fmt]
    if isinstance(kind, tuple):
        words = np.asarray(values, dtype=np.int64) & 0xFFFFFF
        shifts = [16, 8, 0] if order == "big" else [0, 8, 16]
        return np.stack([(words >> s) & 0xFF for s in shifts], axis=1).astype(np.uint8).tobytes()
    return np.asarray(values).astype(ORDER[order] + kind).tobytes()


def decode_samples(fmt, order, data):
    """numpy's single-precision values of the samples in `data`."""
    kind = SAMPLE_TYPES[fmt]
    if isinstance(kind, tuple):
        b = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int64)
        words = (b[:, 0] << 16 | b[:, 1] << 8 | b[:, 2]) if order == "big" else \
                (b[:, 2] << 16 | b[:, 1] << 8 | b[:, 0])
        if kind[1]:
            words = np.where(words >= 1 << 23, words - (1 << 24), words)
        return words.astype(np.float32)
    # Doubles beyond the single range become infinities, as they should.
    with np.errstate(over="ignore", invalid="ignore"):
        return np.frombuffer(data, dtype=ORDER[order] + kind).astype(np.float32)


def integer_edges(lo, hi):
    """Extremes, and integers about 2^24 and 2^53 where a single rounds
    (ties to even)."""
    edges = {0, 1, lo, lo + 1, hi, hi - 1, -1}
    for base in (1 << 24, 1 << 25, 1 << 53, (1 << 60) + (1 << 36)):
        edges.update(sign * (base + d) for d in range(-3, 4) for sign in (1, -1))
    return sorted(e for e in edges if lo <= e <= hi)


FLOAT32_EDGES = [0x80000000, 0x7FC12345, 0x7F800001, 0xFFC00001, 0x7F800000, 0xFF800000, 1,
                 0x807FFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x00800000, 0x3F800000]
# Doubles: signed zeros, NaNs with payloads, infinities, the largest single
# and the ties beyond it, subnormal singles and ties among them, ties of the
# significand.
FLOAT64_EDGES = [0, 1 << 63, 0x7FF8000000000000, 0x7FF0000000000001, 0xFFF8000020000000,
                 0x7FF0000000000000, 0xFFF0000000000000, 0x47EFFFFFE0000000, 0x47EFFFFFF0000000,
                 0x47EFFFFFEFFFFFFF, 0x36A0000000000000, 0x3690000000000000, 0x36A8000000000000,
                 0x3690000000000001, 0x3810000000000000, 0x380FFFFFFFFFFFFF, 0x3FF0000010000000,
                 0x3FF0000030000000, 0xBFF0000050000000, 1]
# IBM words put into a file segyio wrote: both zeros, the largest single,
# the smallest normal, every fraction bit; then words beyond the single
# range and an unnormalised fraction, which are converted but not compared
# (segyio decodes those otherwise, and the unit tests and the sweep cover
# them).
IBM_WORDS = [0x80000000, 0x00000000, 0x60FFFFFF, 0xE0FFFFFF, 0x21400000, 0x4110000F, 0xC276A000,
             0x61100000, 0x21100000, 0x41000001, 0x7FFFFFFF]


def sample_values(fmt, count, rng):
    """`count` samples of the format's type: its edge values first, then
    random ones across its range."""
    kind = SAMPLE_TYPES[fmt]
    if fmt in (1, 5):
        values = (rng.standard_normal(count) * 10.0 ** rng.integers(-30, 31, count)).astype(np.float32)
        edges = np.array(FLOAT32_EDGES, dtype=np.uint32).view(np.float32) if fmt == 5 else \
            np.array([3.4028235e38, -3.4028235e38, 2.0 ** -126, 1.0, -1.0, 0.0], dtype=np.float32)
    elif fmt == 6:
        bits = rng.integers(0, 1 << 63, count, dtype=np.uint64)
        exponents = rng.integers(1023 - 160, 1023 + 140, count, dtype=np.uint64)
        bits = (bits & np.uint64(0x800FFFFFFFFFFFFF)) | (exponents << np.uint64(52))
        values = bits.view(np.float64)
        edges = np.array(FLOAT64_EDGES, dtype=np.uint64).view(np.float64)
    else:
        if isinstance(kind, tuple):
            lo, hi = (-(1 << 23), (1 << 23) - 1) if kind[1] else (0, (1 << 24) - 1)
            dtype = np.int64
        else:
            info = np.iinfo(kind)
            lo, hi, dtype = int(info.min), int(info.max), np.dtype(kind)
        values = rng.integers(lo, hi, count, dtype=dtype, endpoint=True)
        edges = np.array(integer_edges(lo, hi), dtype=dtype)
    values[:len(edges)] = edges
    return values


# Distances in SEG-Y bytes 37-40: 32-bit integers at the multiplier's
# thresholds and the limit, or IBM floats of the worked cases.
INT_DISTANCES = [0, 7, 99, 100, 9999, 15000, 32000, 32001, 40000, 70000, -150, -40000, -32768]
IBM_DISTANCES = [0x00000000, 0x41100000, 0x41A00000, 0x41C80000, 0x40B33333, 0xC0400000,
                 0xC2640000, 0x434D2800, 0x449C4000, 0x43271000, 0x42640000, 0x447D0000]


def distance_words(kind, traces, rng):
    if kind == "int":
        words = INT_DISTANCES + list(rng.integers(-50000, 50000, traces))
    else:
        words = IBM_DISTANCES + [int(rng.integers(0, 2)) << 31 | int(rng.integers(60, 70)) << 24
                                 | int(rng.integers(0x100000, 0x1000000)) for _ in range(traces)]
    return [int(w) & 0xFFFFFFFF for w in words[:traces]]


def trace_fields(i, channels, distance, count, interval):
    """The header fields of trace i: a field record number beyond 16 bits
    for each record, trace numbers with high bits set, undefined trace
    identification codes among 1 and 2, delays and intervals beyond 15
    bits."""
    return {"field_record": 70000 + i // channels,
            "trace_number": i % channels + 1 + 65536 * (i % 3),
            "cdp": 1000 + i, "cdp_trace": -7 * i - 1,
            "trace_id": [1, 2, 0, 3, -1, 1][i % 6], "summed": i % 5, "stacked": -i,
            "distance": distance, "delay": [0, -100, 250, 32767, -32768][i % 5],
            "count": count,
            "interval": interval if i % 4 else [1000, 4000, 65000][i % 3]}


def signed32(word):
    return word - (1 << 32) if word & 0x80000000 else word


def write_with_segyio(path, fmt, order, ext, fields, samples, reel):
    """A file segyio writes itself, extended textual headers included."""
    layout = segyio.spec()
    layout.format, layout.endian, layout.ext_headers = fmt, order, ext
    layout.samples = list(range(reel["samples"]))
    layout.tracecount = len(fields)
    with segyio.create(path, layout) as f:
        f.bin.update(hdt=reel["interval"], hns=reel["samples"], ntrpr=reel["channels"])
        for k in range(1, ext + 1):
            f.text[k] = text_record(k, "SEGYIO").decode("cp037").encode("ascii")
        for i, (h, s) in enumerate(zip(fields, samples)):
            header = {tf: h[name] for name, (_, _, tf) in HEADER_FIELDS.items()}
            header[TF.offset] = signed32(h["distance"])
            header[TF.SourceX] = 123456789  # bytes the converter never takes
            header[TF.TRACE_SEQUENCE_FILE] = -i
            f.header[i] = header
            f.trace[i] = s
    if fmt == 1:
        # IBM words segyio does not write from singles, over the first trace.
        data = bytearray(open(path, "rb").read())
        struct.pack_into(ORDER[order] + f"{len(IBM_WORDS)}I", data, 3600 + 3200 * ext + 240,
                         *IBM_WORDS)
        open(path, "wb").write(data)


def write_with_numpy(path, fmt, order, fields, samples, reel, rng):
    """A file written here: the reel header and every trace header of
    random bytes (revision 2), with the fields the converter takes set."""
    e = ORDER[order]
    data = bytearray(text_record(0, "NUMPY") + bytes(400))
    struct.pack_into(e + "H", data, 3212, reel["channels"])  # SEG-Y bytes 3213-3214
    struct.pack_into(e + "H", data, 3216, reel["interval"])  # 3217-3218
    struct.pack_into(e + "H", data, 3220, reel["samples"])  # 3221-3222
    struct.pack_into(e + "h", data, 3224, fmt)  # 3225-3226
    struct.pack_into(e + "H", data, 3500, 0x0200)  # 3501-3502, revision 2.0
    dtype = header_dtype(order)
    for h, s in zip(fields, samples):
        header = np.frombuffer(rng.integers(0, 256, 240, dtype=np.uint8).tobytes(), dtype).copy()
        for name in HEADER_FIELDS:
            header[name] = h[name]
        data += header.tobytes() + encode_samples(fmt, order, s)
    open(path, "wb").write(data)


def text_record(k, writer):
    """A textual header record of 40 EBCDIC card images."""
    lines = [f"C{n + 1:2d} EXTENDED TEXTUAL HEADER {k} WRITTEN BY {writer}" for n in range(40)]
    return "".join(line.ljust(80) for line in lines).encode("cp037")


def add_extended_headers(path, order, ext):
    """Puts extended textual headers between the reel header and the first
    trace, with their count in SEG-Y bytes 3505-3506: two records ("2"), or
    a variable number (-1) ended by a ((SEG: EndText)) stanza in EBCDIC or
    ASCII, two records of text before it, one of each code."""
    data = bytearray(open(path, "rb").read())
    records = [text_record(1, "HAND"), text_record(2, "HAND").decode("cp037").encode("ascii")]
    if ext.startswith("-1"):
        records.append("((SEG: EndText))".ljust(3200).encode(
            "cp037" if ext.endswith("EBCDIC") else "ascii"))
    struct.pack_into(ORDER[order] + "h", data, 3504, int(ext.split()[0]))
    open(path, "wb").write(data[:3600] + b"".join(records) + data[3600:])


def put_byte_order_constant(path, order):
    """The revision 2 constant 0x01020304 in SEG-Y bytes 3297-3300, in the
    file's byte order."""
    data = bytearray(open(path, "rb").read())
    struct.pack_into(ORDER[order] + "I", data, 3296, 0x01020304)
    open(path, "wb").write(data)


def read_with_segyio(path, fmt, order, ext):
    """The reel, and each trace's fields, samples and which of them to
    compare, as segyio reads them (IBM words outside the single range
    left out)."""
    traces = []
    with segyio.open(path, ignore_geometry=True, endian=order) as f:
        reel = {"samples": f.bin[segyio.BinField.Samples],
                "interval": f.bin[segyio.BinField.Interval],
                "channels": f.bin[segyio.BinField.Traces]}
        size = 240 + sample_size(fmt) * reel["samples"]
        raw = open(path, "rb").read()
        for i in range(f.tracecount):
            h = f.header[i]
            fields = {name: h[tf] for name, (_, _, tf) in HEADER_FIELDS.items()}
            fields["distance"] &= 0xFFFFFFFF
            samples = np.asarray(f.trace.raw[i]).astype(np.float32)
            compared = np.ones(len(samples), dtype=bool)
            if fmt == 1:
                at = 3600 + 3200 * ext + i * size + 240
                words = np.frombuffer(raw, ORDER[order] + "u4", len(samples), at)
                compared = np.array([ibm_in_range(int(w)) for w in words], dtype=bool)
            traces.append((fields, samples, compared))
    return reel, traces


def read_with_numpy(path, fmt, order, force):
    """The same from a file without extended headers, read here: each
    trace by its own sample count where it is the reel's or `force` says
    so, else by the reel's."""
    raw = open(path, "rb").read()
    e = ORDER[order]
    reel = {"channels": struct.unpack_from(e + "H", raw, 3212)[0],
            "interval": struct.unpack_from(e + "H", raw, 3216)[0],
            "samples": struct.unpack_from(e + "H", raw, 3220)[0]}
    traces, pos = [], 3600
    while pos + 240 <= len(raw):
        header = np.frombuffer(raw, header_dtype(order), 1, pos)[0]
        fields = {name: int(header[name]) for name in HEADER_FIELDS}
        n = fields["count"] if fields["count"] == reel["samples"] or force else reel["samples"]
        samples = decode_samples(fmt, order, raw[pos + 240:pos + 240 + n * sample_size(fmt)])
        traces.append((fields, samples, np.ones(n, dtype=bool)))
        pos += 240 + n * sample_size(fmt)
    return reel, traces


def read_varn(path):
    """The traces of a VARN file: 120 little-endian words, then word 57
    little-endian singles."""
    data = open(path, "rb").read()
    traces, pos = [], 0
    while pos + 240 <= len(data):
        words = struct.unpack_from("<120H", data, pos)
        samples = np.frombuffer(data, "<f4", words[57], pos + 240)
        traces.append((list(words), samples))
        pos += 240 + 4 * words[57]
    if pos != len(data):
        fail(f"{path}: the traces do not end where the file does")
    return traces


# The option sets, and the answers each gives.
# Distances past the VARN word's 32000 are written as 32000 only with
# --limit-distances; every set gives it, as these files hold such distances.
OPTION_SETS = {
    "base": (["--ssn", "1", "--distances", "int", "--limit-distances"],
             {"data_type": 0, "ssn": 1, "distances": "int"}),
    # The 14 traces make 3 records of 5: their SSNs end at 32767, the most
    # the signed SSN word holds.
    "stacked": (["--data-type", "2", "--channels", "5", "--ssn", "32765", "--distances", "none",
                 "--limit-distances", "--fixed-length", "20", "-q"],
                {"data_type": 2, "channels": 5, "ssn": 32765, "distances": "int16", "fixed": 20}),
    "ibm": (["--data-type=4", "--channels=1", "--ssn=-2", "--distances=ibm", "--limit-distances",
             "--fixed-length=70",
             "--byte-order={order}", "-v"],
            {"data_type": 4, "channels": 1, "ssn": -2, "distances": "ibm", "fixed": 70}),
    "own": (["--ssn", "5", "--distances", "int", "--limit-distances", "--trace-sample-counts",
             "--channels", "3"],
            {"data_type": 0, "channels": 3, "ssn": 5, "distances": "int", "force": True}),
    "reel": (["--ssn", "9", "--distances", "int", "--limit-distances",
              "--reel-sample-count"],
             {"data_type": 0, "ssn": 9, "distances": "int"}),
}


def distance_of(form, word):
    """The distance as the form reads the field's value: its low 16 bits as
    a signed integer, all 32 bits as one (to the nearest single), or an
    IBM float."""
    if form == "int16":
        return Fraction((word & 0xFFFF) - (0x10000 if word & 0x8000 else 0))
    if form == "int":
        return Fraction(float(np.float32(signed32(word))))
    return ibm_value(word)


def compare(name, reel, reference, traces, answers):
    """Every output trace against the reference: the header words from the
    input's fields, the samples bit for bit. Returns the samples compared."""
    channels = answers.get("channels", reel["channels"])
    fixed = answers.get("fixed")
    expected_traces = []
    record, ssn = 0, answers["ssn"]
    for fields, samples, compared in reference:
        if len(samples) == 0:
            continue  # a trace of no samples is skipped
        words = [0] * 120
        words[0], words[1] = answers["data_type"], channels & 0xFFFF
        words[2] = 12 if answers["data_type"] == 2 else 0
        for word, field in ((5, "field_record"), (7, "trace_number"), (11, "cdp"),
                            (13, "cdp_trace"), (15, "summed"), (16, "stacked"), (54, "delay"),
                            (57, "count"), (58, "interval")):
            words[word] = fields[field] & 0xFFFF
        if fields["count"] != reel["samples"] and not answers.get("force"):
            words[57], words[58] = reel["samples"], reel["interval"]
        words[14] = fields["trace_id"] if fields["trace_id"] in (1, 2) else 1
        words[18], words[34] = expected_distance(distance_of(answers["distances"],
                                                             fields["distance"]))
        words[59] = 0x55AA
        words[91] = ssn & 0xFFFF
        record += 1
        if record >= channels:
            words[87] = 1
            record, ssn = 0, ssn + 1
        if fixed:
            words[57] = fixed
            pad = max(0, fixed - len(samples))
            samples = np.concatenate([samples, np.zeros(pad, np.float32)])[:fixed]
            compared = np.concatenate([compared, np.ones(pad, dtype=bool)])[:fixed]
        expected_traces.append((words, samples, compared))

    if len(traces) != len(expected_traces):
        fail(f"{name}: {len(traces)} traces written, {len(expected_traces)} expected")
        return 0
    count = 0
    for i, ((words, samples), (want, want_samples, compared)) in enumerate(
            zip(traces, expected_traces)):
        if words != want:
            diff = [(k, words[k], want[k]) for k in range(120) if words[k] != want[k]]
            fail(f"{name} trace {i}: header words (word, got, expected) {diff}")
        if len(samples) != len(want_samples):
            continue
        got_bits, want_bits = samples.view(np.uint32), want_samples.view(np.uint32)
        wrong = np.flatnonzero((got_bits != want_bits) & compared)
        for k in wrong[:3]:
            fail(f"{name} trace {i} sample {k}: got 0x{got_bits[k]:08X} ({samples[k]!r}), "
                 f"expected 0x{want_bits[k]:08X} ({want_samples[k]!r})")
        count += int(compared.sum())
    return count


def run_tarnvik(binary, work, options, source, target):
    command = shlex.split(os.environ.get("TARNVIK_COMMAND", "")) or [binary]
    try:
        result = subprocess.run(command + options + [source, target], cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                                check=False)
    except subprocess.TimeoutExpired as timeout:
        return None, f"no end within {timeout.timeout} s"
    return result.returncode, result.stderr.decode("latin-1")


# The files: format, byte order, writer, extended textual headers ("none",
# a count of "2", or "-1" ended by a stanza in EBCDIC or ASCII), the
# byte-order constant in SEG-Y bytes 3297-3300 (without it the order is
# found from plausibility), what SEG-Y bytes 37-40 hold, the sample counts
# the trace headers state ("same": the reel's; "own": counts of their own,
# read by them; "reel": other counts, the traces read by the reel's), and
# the option sets each file is converted with.
# segyio writes a count of extended headers itself; -1 is put into a file
# it wrote, which it reads before.
CASES = [
    (1, "big", "segyio", "none", False, "ibm", "same", ("base", "ibm")),
    (1, "little", "segyio", "2", False, "int", "same", ("base", "stacked")),
    (1, "little", "segyio", "-1 EBCDIC", True, "ibm", "same", ("base", "ibm")),
    (2, "big", "segyio", "2", False, "int", "same", ("base",)),
    (2, "little", "segyio", "none", False, "int", "same", ("base", "stacked")),
    (3, "big", "segyio", "none", False, "int", "same", ("base", "stacked")),
    (3, "big", "numpy", "-1 ASCII", True, "int", "same", ("base",)),
    (3, "little", "numpy", "2", True, "int", "same", ("base", "stacked")),
    (5, "big", "segyio", "2", False, "int", "same", ("base", "stacked")),
    (5, "big", "segyio", "-1 ASCII", False, "int", "same", ("base",)),
    (5, "little", "segyio", "none", False, "int", "same", ("base",)),
    (5, "little", "segyio", "2", True, "ibm", "same", ("base", "ibm")),
    (6, "big", "numpy", "none", True, "int", "same", ("base",)),
    (6, "little", "numpy", "-1 EBCDIC", True, "int", "same", ("base", "stacked")),
    (7, "big", "numpy", "2", False, "int", "same", ("base",)),
    (7, "little", "numpy", "none", False, "int", "own", ("own",)),
    (8, "big", "numpy", "-1 EBCDIC", False, "int", "same", ("base",)),
    (8, "little", "numpy", "none", True, "int", "same", ("base", "stacked")),
    (9, "big", "numpy", "none", False, "int", "same", ("base", "stacked")),
    (9, "little", "numpy", "2", False, "int", "same", ("base",)),
    (10, "big", "numpy", "-1 ASCII", True, "ibm", "same", ("base", "ibm")),
    (10, "little", "numpy", "none", False, "int", "same", ("base",)),
    (11, "big", "numpy", "none", False, "int", "same", ("base",)),
    (11, "little", "numpy", "-1 ASCII", True, "int", "same", ("base", "stacked")),
    (12, "big", "numpy", "2", False, "int", "same", ("base",)),
    (12, "little", "numpy", "none", False, "ibm", "same", ("base", "ibm")),
    (15, "big", "numpy", "none", False, "int", "same", ("base", "stacked")),
    (15, "little", "numpy", "-1 EBCDIC", False, "int", "same", ("base",)),
    (16, "big", "numpy", "2", True, "int", "same", ("base",)),
    (16, "little", "numpy", "none", False, "int", "same", ("base", "stacked")),
    (16, "little", "numpy", "2", True, "int", "reel", ("reel",)),
]

# Files no answer converts: fixed point with gain (4), an unassigned code.
REFUSED = [(4, "big", False), (13, "little", True)]


def make_file(work, fmt, order, writer, ext, constant, distances, traces, rng):
    """Writes the case's file; returns its name and the reference reading."""
    name = (f"f{fmt}-{order}-{writer}-ext{ext.replace(' ', '')}"
            f"{'-constant' if constant else ''}.sgy")
    path = os.path.join(work, name)
    count = 14
    samples_per_trace = 23 + fmt
    reel = {"samples": samples_per_trace, "interval": 2000, "channels": 4}
    counts = stated = [samples_per_trace] * count
    if traces == "own":
        # Traces of their own counts, some of none.
        counts = stated = [samples_per_trace, 7, 0, 60, 1, samples_per_trace, 33, 2, 0, 40, 5, 19,
                           23, 1]
    elif traces == "reel":
        stated = [samples_per_trace, 7, 0, 600, -3, samples_per_trace, 33, 2, 0, 40, 5, 19, 23, 1]
    words = distance_words(distances, count, rng)
    fields = [trace_fields(i, reel["channels"], words[i], stated[i], reel["interval"])
              for i in range(count)]
    values = sample_values(fmt, sum(counts), rng)
    samples = np.split(values, np.cumsum(counts)[:-1])
    native = 2 if writer == "segyio" and ext == "2" else 0
    if writer == "segyio":
        write_with_segyio(path, fmt, order, native, fields, samples, reel)
        reel, reference = read_with_segyio(path, fmt, order, native)
    else:
        write_with_numpy(path, fmt, order, fields, samples, reel, rng)
        reel, reference = read_with_numpy(path, fmt, order, traces == "own")
    if ext != "none" and not native:
        add_extended_headers(path, order, ext)
    if constant:
        put_byte_order_constant(path, order)
    return name, reel, reference


def main():
    binary = os.path.abspath(sys.argv[1])
    rng = np.random.default_rng(26)
    work = tempfile.mkdtemp(prefix="tarnvik-formats-")
    try:
        for fmt, order, writer, ext, constant, distances, traces, option_sets in CASES:
            name, reel, reference = make_file(work, fmt, order, writer, ext, constant, distances,
                                              traces, rng)
            for option_set in option_sets:
                options, answers = OPTION_SETS[option_set]
                options = [o.format(order=order) for o in options]
                label = f"{name} ({' '.join(options)})"
                status, errors = run_tarnvik(binary, work, options, name, "out.varn")
                out = os.path.join(work, "out.varn")
                if status != 0:
                    fail(f"{label}: status {status}: {errors}")
                else:
                    compared = compare(label, reel, reference, read_varn(out), answers)
                    if compared == 0:
                        fail(f"{label}: no sample was compared")
                    print(f"{label}: {len(reference)} traces, {compared} samples agree")
                if os.path.exists(out):
                    os.remove(out)

        for fmt, order, constant in REFUSED:
            name, _, _ = make_file(work, fmt, order, "numpy", "none", constant, "int", "same",
                                   rng)
            status, errors = run_tarnvik(binary, work, OPTION_SETS["base"][0], name, "out.varn")
            if status != 1 or "cannot be converted" not in errors:
                fail(f"{name}: status {status}, not 1 with a reason: {errors}")
            if os.path.exists(os.path.join(work, "out.varn")):
                fail(f"{name}: refused, yet an output file was left")
            print(f"{name}: refused, {errors.strip()}")
    finally:
        shutil.rmtree(work)

    if failures:
        print(f"{len(failures)} failed")
        sys.exit(1)
    print("every format agrees with its independent reading")


if __name__ == "__main__":
    main()
