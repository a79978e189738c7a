"""The VARN reader against what the project's own tools say of the same
files: files the converter made from SEG-Y files (the shared ones, and
files written here) read here, by `tarnvik-inspect --headers` and by an
independent decoding of the SEG-Y input (python3-segyio, or numpy on the
bytes written here); damaged files as the inspector lists their problems."""

import csv
import io
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
import segyio

import tarnvik

TIMEOUT = 60  # seconds a child process may take before the test fails
PACKAGE_DIR = Path(__file__).resolve().parents[1]


def run(command, cwd=None, stdin=b"", env=None, timeout=TIMEOUT):
    """Runs a child process with a deadline of its own: past it the test
    fails with what the process printed."""
    try:
        return subprocess.run([str(c) for c in command], cwd=cwd, input=stdin, env=env,
                              capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired as late:
        pytest.fail(f"{command} did not end within {timeout} s; standard output "
                    f"{late.stdout!r}, standard error {late.stderr!r}")


def convert(tarnvik_binary, workdir, segy_name, output, *, data_type=0, ssn=1,
            distances="y\nn\n", own_counts=False):
    """Converts a SEG-Y file with the dialogue's answers: channels as the
    reel says, each trace's own sample count trusted when asked to."""
    answers = (f"\n{segy_name}\n{data_type}\n\n{output}\n{distances}"
               f"{'y' if own_counts else 'n'}\nn\n{ssn}\n")
    result = run([tarnvik_binary], cwd=workdir, stdin=answers.encode())
    assert result.returncode == 0, result.stdout.decode("latin-1")[-3000:]
    return workdir / output


def inspector_table(inspect_binary, path):
    """`tarnvik-inspect --headers`: its rows, its column names, the problem
    texts it lists on standard error and how many problems it counts."""
    result = run([inspect_binary, "--headers", path])
    text = result.stdout.decode()
    columns = text.split("\n", 1)[0].split(",")
    rows = list(csv.DictReader(io.StringIO(text)))
    lines = result.stderr.decode().splitlines()
    count = int(lines[0].split()[1]) if lines else 0
    texts = [line[2:] for line in lines[1:] if not line.startswith("  and ")]
    assert result.returncode == (1 if count else 0), result.stderr
    return rows, columns, texts, count


def assert_agrees_with_table(headers, rows, columns):
    """Every column of every row as the inspector prints it."""
    assert len(headers) == len(rows)
    for column in columns:
        values = headers[column]
        if column == "header_marker":
            shown = [f"0x{v:04X}" for v in values]
        elif column == "distance":
            shown = ["" if np.isnan(v) else "%.10g" % v for v in values]
        else:
            shown = [str(v) for v in values.tolist()]
        assert shown == [row[column] for row in rows], column


def assert_records_follow_table(varn, rows):
    """Records one after the other, each of one SSN, ending at the trace
    whose end-of-record flag is 1 or where the next SSN begins."""
    records = list(varn.records())
    assert [i for r in records for i in r.traces] == list(range(len(rows)))
    for r in records:
        mine = rows[r.traces.start:r.traces.stop]
        assert {row["ssn"] for row in mine} == {str(r.ssn)}
        assert [row["end_of_record_flag"] for row in mine[:-1]] == ["0"] * (len(mine) - 1)
        assert r.complete == (mine[-1]["end_of_record_flag"] == "1")
        assert list(r.headers["trace"]) == [int(row["trace"]) for row in mine]
    return records


def bits(samples):
    return np.asarray(samples, dtype="<f4").view("<u4")


def varn_trace(samples, words=None):
    """One VARN trace made here: header words by number (word 57, the
    sample count, and word 59, the marker 0x55AA, unless given), then the
    samples."""
    header = np.zeros(120, "<u2")
    header[57] = len(samples)
    header[59] = 0x55AA
    for word, value in (words or {}).items():
        header[word] = value & 0xFFFF
    return header.tobytes() + np.asarray(samples, "<f4").tobytes()


def write_integer_segy(path, fmt, counts, channels, *, interval=2000, delay=0, seed=0):
    """A SEG-Y file of big-endian integer samples (format 2: 4 bytes, 3: 2
    bytes) whose trace i states counts[i] samples (SEG-Y bytes 115-116),
    the reel the first count. Returns the samples as float32, decoded here
    from the values written."""
    rng = np.random.default_rng(seed)
    code = ">i4" if fmt == 2 else ">i2"
    reel = bytearray(3600)
    struct.pack_into(">h", reel, 3212, channels)
    struct.pack_into(">H", reel, 3216, interval)
    struct.pack_into(">H", reel, 3220, counts[0])
    struct.pack_into(">h", reel, 3224, fmt)
    parts, expected = [bytes(reel)], []
    for i, count in enumerate(counts):
        header = bytearray(240)
        # Each word the converter copies, some of them beyond 32767, whose
        # low 16 bits read as signed numbers are negative.
        struct.pack_into(">i", header, 8, 32766 + i // channels)
        struct.pack_into(">i", header, 12, i % channels + 1)
        struct.pack_into(">i", header, 20, 100 - 7 * i)
        struct.pack_into(">i", header, 24, 65536 + 3 * i)
        struct.pack_into(">hhH", header, 28, 1 + i % 2, 2 + i, 40000 + i)
        struct.pack_into(">i", header, 36, 37 * i - 300)
        struct.pack_into(">h", header, 108, delay)
        struct.pack_into(">HH", header, 114, count, interval)
        info = np.iinfo(code)
        values = rng.integers(info.min, info.max, count, endpoint=True).astype(code)
        parts += [bytes(header), values.tobytes()]
        expected.append(values.astype(np.float32))
    path.write_bytes(b"".join(parts))
    return expected


def write_shot_gather(path, records, *, per_record=61, samples=3):
    """A SEG-Y file of 2-byte integer samples whose traces come in field
    records (SEG-Y bytes 9-12) of the numbers and sizes given, in order;
    the reel states `per_record` traces per record."""
    reel = bytearray(3600)
    struct.pack_into(">hhhhh", reel, 3212, per_record, 0, 2000, 0, samples)
    struct.pack_into(">h", reel, 3224, 3)
    parts, t = [bytes(reel)], 0
    for number, size in records:
        for channel in range(1, size + 1):
            t += 1
            header = bytearray(240)
            struct.pack_into(">iii", header, 0, t, 0, number)
            struct.pack_into(">i", header, 12, channel)
            struct.pack_into(">HH", header, 114, samples, 2000)
            parts += [bytes(header), np.arange(t, t + samples, dtype=">i2").tobytes()]
    path.write_bytes(b"".join(parts))


@pytest.mark.parametrize("numbers, options, ssns", [
    ([2, 3, 5, 3, 8], [], [2, 3, 4, 5, 6]),
    ([2, 3, 5, 7, 8], ["--ssn", "field-records"], [2, 3, 5, 7, 8]),
])
def test_records_of_their_own_sizes(tarnvik_binary, inspect_binary, tmp_path, numbers, options,
                                    ssns):
    """Field records of 3, 4, 1, 2 and 5 traces, the reel saying 61: the
    converter makes a record of each (a number that comes back makes a
    record again), every trace stating its record's size (word 1), and the
    records read here are those, as the inspector's table shows them."""
    sizes = [3, 4, 1, 2, 5]
    write_shot_gather(tmp_path / "shots.sgy", list(zip(numbers, sizes)))
    converted = run([tarnvik_binary, "-q", *options, "shots.sgy", "shots.varn"], cwd=tmp_path)
    assert converted.returncode == 0, converted.stderr
    rows, _, problems, _ = inspector_table(inspect_binary, tmp_path / "shots.varn")
    assert problems == []
    with tarnvik.open(tmp_path / "shots.varn") as varn:
        records = assert_records_follow_table(varn, rows)
        assert [(r.ssn, len(r.traces), r.complete) for r in records] == [
            (ssn, size, True) for ssn, size in zip(ssns, sizes)]
        for r in records:
            assert set(r.headers["channel_count"].tolist()) == {len(r.traces)}
            assert r.samples.shape == (len(r.traces), 3)


@pytest.mark.parametrize("fixture, distances", [
    ("small.sgy", "y\nn\n"),  # 25 IBM traces of 50 samples, one record of 25
    ("small-ps.sgy", "n\n"),  # 24 traces of 10 samples, distances as 16-bit words
    ("tiny.sgy", "y\nn\n"),  # 6 traces of 4 samples, one trace a record
])
def test_converted_fixtures_agree_with_inspector_and_segyio(
        tarnvik_binary, inspect_binary, test_data, tmp_path, fixture, distances):
    shutil.copy(test_data / fixture, tmp_path / fixture)
    varn_path = convert(tarnvik_binary, tmp_path, fixture, "out.varn", data_type=2, ssn=7,
                        distances=distances)
    rows, columns, problems, _ = inspector_table(inspect_binary, varn_path)
    assert problems == []
    # The table's columns, in its order, with the two values in
    # milliseconds right after their raw words.
    names = tarnvik.HEADER_DTYPE.names
    assert [name for name in names if not name.endswith("_ms")] == columns
    assert names[names.index("delay_time") + 1] == "delay_time_ms"
    assert names[names.index("sample_interval") + 1] == "sample_interval_ms"
    with segyio.open(test_data / fixture, ignore_geometry=True) as segy:
        expected = segy.trace.raw[:]
        interval = segy.bin[segyio.BinField.Interval]
    with tarnvik.open(varn_path) as varn:
        headers = varn.headers()
        assert_agrees_with_table(headers, rows, columns)
        assert np.array_equal(bits(varn.traces(0, len(varn))), bits(expected))
        for i in (0, len(varn) // 2, len(varn) - 1):
            assert np.array_equal(bits(varn[i]), bits(expected[i]))
        assert list(headers["sample_interval_ms"]) == [interval / 1000] * len(varn)
        records = assert_records_follow_table(varn, rows)
        for r in records:
            assert np.array_equal(bits(r.samples), bits(expected[r.traces.start:r.traces.stop]))


def test_varying_and_appended_file(tarnvik_binary, inspect_binary, tmp_path):
    """30 int16 traces of varying counts in records of 12 (SSN 70 on, the
    last record open), then 14 int32 traces of 4 samples in records of 6
    appended (SSN 500 on)."""
    counts = [5, 5, 7, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 9, 1, 1, 2, 2, 2, 8, 8, 8, 8, 8, 8, 8,
              8, 8, 8, 6]
    first = write_integer_segy(tmp_path / "a.sgy", 3, counts, 12, delay=120, seed=1)
    second = write_integer_segy(tmp_path / "b.sgy", 2, [4] * 14, 6, interval=500, delay=-40,
                                seed=2)
    convert(tarnvik_binary, tmp_path, "a.sgy", "out.varn", ssn=70, own_counts=True)
    varn_path = convert(tarnvik_binary, tmp_path, "b.sgy", "out.varn", ssn=500)
    expected = first + second
    rows, columns, problems, _ = inspector_table(inspect_binary, varn_path)
    assert problems == []
    varn = tarnvik.open(varn_path)
    assert len(varn) == 44
    assert list(varn.sample_counts) == counts + [4] * 14
    assert_agrees_with_table(varn.headers(), rows, columns)
    for i, samples in enumerate(expected):
        assert np.array_equal(bits(varn.trace(i)), bits(samples)), i
    headers = varn.headers()
    assert list(headers["delay_time_ms"]) == [120.0] * 30 + [-40.0] * 14
    assert list(headers["sample_interval_ms"]) == [2.0] * 30 + [0.5] * 14
    assert list(varn.headers(slice(40, None))["trace"]) == [41, 42, 43, 44]
    assert list(varn.headers([2, 13])["sample_count"]) == [7, 9]

    records = assert_records_follow_table(varn, rows)
    assert [(r.ssn, r.complete, r.traces) for r in records] == [
        (70, True, range(0, 12)), (71, True, range(12, 24)), (72, False, range(24, 30)),
        (500, True, range(30, 36)), (501, True, range(36, 42)), (502, False, range(42, 44))]
    assert isinstance(records[0].samples, list)  # counts from 1 to 9
    assert [len(s) for s in records[0].samples] == counts[:12]
    assert records[3].samples.shape == (6, 4)

    # Traces of one count: a 2-D view of the file, rows as read one by one.
    gather = varn[19:29]
    assert gather.shape == (10, 8) and not gather.flags.writeable
    assert np.shares_memory(gather, varn.trace(19))
    assert np.array_equal(bits(gather), bits(expected[19:29]))
    assert np.array_equal(bits(varn[30:]), bits(second))
    with pytest.raises(ValueError, match=r"traces 13 to 19 have sample counts from 1 to 9 "
                                         r"\(trace 13 has 9, trace 14 has 1\)"):
        varn.traces(13, 20)


def test_equal_and_varying_runs_walk_as_trace_by_trace(tmp_path):
    """The walk takes runs of one sample count many traces at a time; it
    must find the traces a plain walk finds, at every length of run."""
    def walk_one_by_one(data):
        offsets, counts, position = [], [], 0
        while position < len(data):
            count = struct.unpack_from("<h", data, position + 114)[0]
            offsets.append(position)
            counts.append(count)
            position += 240 + 4 * count
        return offsets, counts

    cases = {
        "one trace": [3],
        "a file of one count": [7] * 500,
        "varying, its size a multiple of the first trace": [2, 4, 0],  # 744 = 3 x 248
        "the same after a run of eight": [2] * 8 + [4, 0],  # 2480 = 10 x 248
        "equal but the last": [2] * 30 + [1],
        "runs about the first few": [5] * 7 + [6] * 8 + [5] * 9 + [1],
        "runs about the stretches": [2] * 64 + [3] * 65 + [2] * 66 + [4] * 200 + [0] * 3
                                    + [1] * 1000 + [9],
        "every trace another count": [1, 2] * 50,
    }
    for what, counts in cases.items():
        data = b"".join(varn_trace(np.full(c, i, np.float32)) for i, c in enumerate(counts))
        path = tmp_path / "runs.varn"
        path.write_bytes(data)
        varn = tarnvik.open(path)
        offsets, walked_counts = walk_one_by_one(data)
        assert list(varn.offsets) == offsets, what
        assert list(varn.sample_counts) == walked_counts == counts, what
        assert all((varn[i] == i).all() for i in range(0, len(counts), 7)), what


def test_damaged_files_give_the_inspectors_problems(inspect_binary, tmp_path):
    good = varn_trace([1.0, 2.0])  # 248 bytes
    no_marker = varn_trace([3.0, 4.0], {59: 0x1234})
    cut_short = varn_trace([1.0] * 50)[:240 + 80]
    negative = varn_trace([], {57: -1})
    unmarked = varn_trace([5.0], {59: 0})
    cases = [
        # what, file, first problem (trace, byte), whole traces before it
        ("header marker", good + no_marker + good, (2, 248), 1),
        ("trailing fragment", good + good + bytes(100), (3, 496), 2),
        ("samples past the end", good + cut_short, (2, 248), 1),
        ("negative sample count", good + negative + good, (2, 248), 1),
        ("markers, then a negative count at a bad marker",
         good + no_marker + good + varn_trace([], {57: -3, 59: 0}), (2, 248), 1),
        ("more problems than are listed, the walk stopped after them",
         good + unmarked * 25 + negative, (2, 248), 1),
        ("one count, a marker in the middle",
         varn_trace([1, 2, 3]) * 6 + varn_trace([1, 2, 3], {59: 0xAA55}) + varn_trace([1, 2, 3]),
         (7, 6 * 252), 6),
        ("one count, two bytes more", varn_trace([1, 2, 3]) * 4 + b"\0\0", (5, 4 * 252), 4),
    ]
    for what, data, (trace, byte), whole in cases:
        path = tmp_path / "damaged.varn"
        path.write_bytes(data)
        rows, columns, texts, count = inspector_table(inspect_binary, path)
        assert count > 0, what
        with pytest.raises(tarnvik.DamagedFileError) as raised:
            tarnvik.open(path)
        error = raised.value
        assert (error.trace, error.byte) == (trace, byte), what
        assert [p.text for p in error.problems] == texts, what
        assert error.problem_count == count, what
        assert str(error).startswith(f"{path}: {texts[0]}"), what
        assert f"the {whole} whole trace" in str(error), what

        varn = tarnvik.open(path, before_damage=True)
        assert len(varn) == whole, what
        assert [p.text for p in varn.problems] == texts, what
        assert varn.problem_count == count, what
        assert (varn.problems[0].trace, varn.problems[0].byte) == (trace, byte), what
        assert_agrees_with_table(varn.headers(), rows[:whole], columns)
        assert np.array_equal(varn[whole - 1], np.frombuffer(
            data, "<f4", int(rows[whole - 1]["sample_count"]),
            int(rows[whole - 1]["byte_offset"]) + 240)), what


def test_indexing_edges(tmp_path):
    path = tmp_path / "three.varn"
    path.write_bytes(varn_trace([1.0]) + varn_trace([2.0, 3.0]) + varn_trace([]))
    varn = tarnvik.open(path)
    assert list(varn[-2]) == [2.0, 3.0]
    assert varn[2].shape == (0,)  # a trace of no samples ends the file
    assert varn[2:3].shape == (1, 0) and varn[1:1].shape == (0, 0)
    with pytest.raises(IndexError, match="no trace at index 3 .the file has 3"):
        varn.trace(3)
    with pytest.raises(ValueError):
        varn[0:2:2]
    with pytest.raises(ValueError):
        varn[1][0] = 5.0  # the file's map is read-only

    empty = tmp_path / "empty.varn"
    empty.write_bytes(b"")
    varn = tarnvik.open(empty)
    assert len(varn) == 0 and varn.headers().size == 0 and list(varn.records()) == []
    assert varn.traces().shape == (0, 0) and varn.problems == []


def test_installs_with_debian_pip_without_an_index(tmp_path):
    """The install README gives, with Debian's python3: a virtual
    environment that sees the system's numpy, the folder installed into it
    by pip with no index and no build isolation. Any pip configuration of
    this machine is left out, as on a clean one."""
    source = tmp_path / "python"
    shutil.copytree(PACKAGE_DIR, source, ignore=shutil.ignore_patterns(
        "build", "*.egg-info", "__pycache__"))
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PIP_", "PYTHON"))}
    env["PIP_CONFIG_FILE"] = os.devnull
    venv = tmp_path / "env"
    made = run([sys.executable, "-m", "venv", "--system-site-packages", venv], env=env,
               timeout=120)
    assert made.returncode == 0, made.stderr.decode()
    installed = run([venv / "bin" / "pip", "install", "--no-index", "--no-build-isolation",
                     "./python"], cwd=tmp_path, env=env, timeout=120)
    assert installed.returncode == 0, installed.stdout.decode() + installed.stderr.decode()
    # The package alone: its tests and timing script stay in the folder.
    site = next(venv.glob("lib/python3*/site-packages"))
    assert (site / "tarnvik").is_dir() and not {"tests", "bench"} & set(os.listdir(site))
    path = tmp_path / "two.varn"
    path.write_bytes(varn_trace([1.5]) + varn_trace([2.5]))
    check = run([venv / "bin" / "python", "-c",
                 "import numpy, tarnvik; f = tarnvik.open('two.varn'); "
                 "print(tarnvik.__file__, numpy.__file__, f[0:2].tolist())"],
                cwd=tmp_path, env=env)
    assert check.returncode == 0, check.stderr.decode()
    package, numpy_file, samples = check.stdout.decode().split(" ", 2)
    assert package.startswith(str(venv))
    assert numpy_file.startswith("/usr/lib/python3/dist-packages/")
    assert samples.strip() == "[[1.5], [2.5]]"
    # Installed as the project's one version, which the module tells too.
    version = os.environ.get("TARNVIK_VERSION")
    assert version, "TARNVIK_VERSION must give the project's version; run the tests through ctest"
    shown = run([venv / "bin" / "pip", "show", "tarnvik"], env=env, timeout=120)
    assert f"\nVersion: {version}\n" in shown.stdout.decode(), shown.stdout.decode()
    told = run([venv / "bin" / "python", "-c", "import tarnvik; print(tarnvik.__version__)"],
               cwd=tmp_path, env=env)
    assert told.stdout.decode().strip() == version


def test_every_column_at_the_edges_of_its_word(inspect_binary, tmp_path):
    """Each header word at the edges of its reading: 0, 32767 and what lies
    above it (negative where the word is signed, up to 65535 where it is
    not), distances that are no whole number once over their multiplier,
    an interval of 40000 microseconds; every column, those in milliseconds
    too, as `tarnvik-inspect --headers` reads the same file."""
    edges = [0, 1, 32767, 32768, 40000, 65535]
    distances = [(12345, 10), (-12345, 10), (12345, 100), (1, 1000), (-32768, 1), (5, 0)]
    traces = []
    for i, (distance, multiplier) in enumerate(distances):
        words = {word: edges[(i + k) % len(edges)]
                 for k, (name, word, _) in enumerate(tarnvik.HEADER_WORDS)
                 if name not in ("sample_count", "header_marker")}
        words.update({18: distance, 34: multiplier})
        # SSNs rising as read signed, so that no record starts them again.
        words[91] = [32768, 40000, 65535, 0, 1, 32767][i]
        if i == 0:
            words[58] = 40000  # an interval beyond a signed word
        traces.append(varn_trace([float(i)] * (i % 3), words))
    path = tmp_path / "edges.varn"
    path.write_bytes(b"".join(traces))
    rows, columns, problems, _ = inspector_table(inspect_binary, path)
    assert problems == []
    with tarnvik.open(path) as varn:
        headers = varn.headers()
    assert_agrees_with_table(headers, rows, columns)
    assert set(columns) == {name for name in headers.dtype.names if not name.endswith("_ms")}
    assert [row["sample_interval"] for row in rows][0] == "40000"
    assert [row["distance"] for row in rows] == ["1234.5", "-1234.5", "123.45", "0.001",
                                                 "-32768", ""]
    assert list(headers["delay_time_ms"]) == [float(row["delay_time"]) for row in rows]
    assert list(headers["sample_interval_ms"]) == [int(row["sample_interval"]) / 1000
                                                   for row in rows]
    assert headers["sample_interval_ms"][0] == 40.0
    assert list(headers["ssn"]) == [-32768, -25536, -1, 0, 1, 32767]
    assert min(headers["delay_time_ms"]) < 0


@pytest.mark.parametrize("kind", ["0 and 1 samples in turn", "one count"])
def test_memory_at_open_and_for_one_header(tmp_path, kind):
    """Opening keeps the offsets and sample counts, 10 bytes a trace, and
    at no moment takes more than 24 bytes a trace beside a fixed part,
    whether every trace is a run of its own or the file one run; the header
    of one trace costs the same in any file."""
    import tracemalloc
    traces = 100_000
    path = tmp_path / "many.varn"
    if kind == "one count":
        path.write_bytes((varn_trace([]) + varn_trace([])) * (traces // 2))
    else:
        path.write_bytes((varn_trace([]) + varn_trace([1.0])) * (traces // 2))
    pair = len(varn_trace([])) + len(varn_trace([] if kind == "one count" else [1.0]))
    tracemalloc.start()
    try:
        varn = tarnvik.open(path)
        kept, peak = tracemalloc.get_traced_memory()
        assert len(varn) == traces
        assert kept <= 12 * traces + (1 << 20), kept
        assert peak <= 24 * traces + (2 << 20), peak
        tracemalloc.reset_peak()
        before = tracemalloc.get_traced_memory()[0]
        one = varn.headers(traces - 3)
        assert tracemalloc.get_traced_memory()[1] - before < 64 << 10
    finally:
        tracemalloc.stop()
    assert list(one["trace"]) == [traces - 2]
    assert list(one["byte_offset"]) == [(traces - 3) // 2 * pair + 240]  # after one of 0
    for selection, numbers in ((-1, [traces]), ([3, -1, 0], [4, traces, 1]),
                               (slice(-3, None), [traces - 2, traces - 1, traces]),
                               (slice(10, 4, -3), [11, 8])):
        assert list(varn.headers(selection)["trace"]) == numbers, selection
    mask = np.zeros(traces, bool)
    mask[[7, 9]] = True
    assert list(varn.headers(mask)["trace"]) == [8, 10]
    assert list(varn.headers(mask)["sample_count"]) == ([0, 0] if kind == "one count" else [1, 1])


def run_python(script, *arguments, timeout=TIMEOUT):
    """The script in a Python of its own, which a fatal signal may end
    without ending the tests; with a deadline."""
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR))
    return run([sys.executable, "-c", script, *arguments], env=env, timeout=timeout)


def test_a_file_cut_after_open_raises_an_error_to_catch(tmp_path):
    """Reads of what a cut took away raise FileCutError, the process lives
    on, and what the file still holds reads as before."""
    path = tmp_path / "cut.varn"
    path.write_bytes(b"".join(varn_trace(np.full(1000, i, np.float32), {91: 1})
                              for i in range(64)))
    script = """
import os, sys, tarnvik
f = tarnvik.open(sys.argv[1])
os.truncate(sys.argv[1], 8192)
for read in (lambda: f[len(f) - 1], lambda: f[0:len(f)], lambda: f.traces(62, 64),
             lambda: f.headers(), lambda: f.headers(63), lambda: list(f.records())):
    try:
        print("read", len(str(read())))  # every value touched
    except tarnvik.FileCutError as cut:
        print(cut.size, cut.now, cut)
print(f[0][:2].tolist(), f.headers(1)["ssn"].tolist())
"""
    result = run_python(script, path)
    assert result.returncode == 0, (result.returncode, result.stderr.decode())
    gone = f"{path}: cut to 8192 bytes since it was opened at 271360: "
    last = "trace 64 at byte 267120 is gone"
    assert result.stdout.decode().splitlines() == [
        f"271360 8192 {gone}{last}", f"271360 8192 {gone}{last}", f"271360 8192 {gone}{last}",
        f"271360 8192 {gone}the trace header at byte 267120 is gone",
        f"271360 8192 {gone}the trace header at byte 267120 is gone",
        f"271360 8192 {gone}the trace header at byte 267120 is gone",
        "[0.0, 0.0] [1]"]


def test_a_cut_inside_a_trace_raises_for_what_it_took(tmp_path):
    """A cut inside a trace's samples, far from the first trace: that trace
    and the headers past it raise FileCutError whatever the order they are
    asked for in, and what lies before the cut reads as before."""
    path = tmp_path / "cut.varn"
    step = 240 + 4 * 5000
    path.write_bytes(b"".join(varn_trace(np.full(5000, i, np.float32), {91: 1})
                              for i in range(64)))
    cut = 40 * step + 240 + 100
    script = f"""
import os, sys, tarnvik
f = tarnvik.open(sys.argv[1])
os.truncate(sys.argv[1], {cut})
for read in (lambda: f[40], lambda: f.headers([63, 0]), lambda: f.headers([0, 63, 2])):
    try:
        print("read", len(str(read().tolist())))  # every value touched
    except tarnvik.FileCutError as cut:
        print(cut)
print(f[39][-1], f.headers([39, 2])["trace"].tolist())
"""
    result = run_python(script, path)
    assert result.returncode == 0, (result.returncode, result.stderr.decode())
    gone = f"{path}: cut to {cut} bytes since it was opened at {64 * step}: "
    assert result.stdout.decode().splitlines() == [
        f"{gone}trace 41 at byte {40 * step} is gone",
        f"{gone}the trace header at byte {63 * step} is gone",
        f"{gone}the trace header at byte {63 * step} is gone",
        "39.0 [40, 3]"]


def test_damage_past_the_first_chunk_is_named_where_it_is(tmp_path):
    """70000 traces, the marker of trace 66000 damaged: past the first
    65536 traces the fault is named at its own trace and byte, and the file
    opens up to it."""
    path = tmp_path / "long.varn"
    header = np.zeros((70000, 120), "<u2")
    header[:, 59] = 0x55AA
    header[65999, 59] = 0x1234
    path.write_bytes(header.tobytes())
    with pytest.raises(tarnvik.DamagedFileError) as raised:
        tarnvik.open(path)
    assert (raised.value.trace, raised.value.byte) == (66000, 65999 * 240)
    assert raised.value.problem_count == 1
    with tarnvik.open(path, before_damage=True) as varn:
        assert len(varn) == 65999
        assert varn.headers(-1)["trace"].tolist() == [65999]


@pytest.mark.parametrize("fmt", [5, 1])
def test_segy_written_back_reads_in_segyio(tarnvik_binary, tmp_path, fmt):
    """A VARN file written as SEG-Y (--to-segy) opens in segyio, an
    independent reader: its samples are the VARN file's floats (exactly as
    IEEE floats; the nearest IBM values with --format 1), and its header
    fields the VARN words they come from."""
    write_shot_gather(tmp_path / "shots.sgy", [(2, 3), (3, 4), (5, 1), (-7, 2)], samples=7)
    converted = run([tarnvik_binary, "-q", "shots.sgy", "a.varn"], cwd=tmp_path)
    assert converted.returncode == 0, converted.stderr
    written = run([tarnvik_binary, "-q", "--to-segy", "--format", str(fmt), "a.varn", "b.sgy"],
                  cwd=tmp_path)
    assert written.returncode == 0, written.stderr
    with tarnvik.open(tmp_path / "a.varn") as varn, \
            segyio.open(tmp_path / "b.sgy", ignore_geometry=True) as segy:
        headers = varn.headers()
        assert segy.tracecount == len(varn)
        assert segy.bin[segyio.BinField.Format] == fmt
        assert segy.bin[segyio.BinField.Samples] == 7
        assert segy.bin[segyio.BinField.Interval] == 2000
        assert "CONVERTED FROM VARN BY TARNVIK" in segyio.tools.wrap(segy.text[0])
        for i in range(len(varn)):
            samples = segy.trace[i]
            if fmt == 5:
                assert np.array_equal(samples, varn[i]), i
            else:
                assert np.allclose(samples, varn[i], rtol=2.0 ** -20, atol=0), i
            field = segy.header[i]
            for key, name in ((segyio.TraceField.FieldRecord, "field_record_number"),
                              (segyio.TraceField.TraceNumber, "field_trace_number"),
                              (segyio.TraceField.EnergySourcePoint, "ssn"),
                              (segyio.TraceField.CDP, "cdp_number"),
                              (segyio.TraceField.TraceIdentificationCode, "trace_type"),
                              (segyio.TraceField.DelayRecordingTime, "delay_time"),
                              (segyio.TraceField.TRACE_SAMPLE_COUNT, "sample_count"),
                              (segyio.TraceField.TRACE_SAMPLE_INTERVAL, "sample_interval")):
                assert field[key] == int(headers[name][i]), (i, name)


def test_a_named_pipe_is_refused_without_waiting(tmp_path):
    """Opening a named pipe nobody writes to does not wait for a writer:
    it is refused as no regular file, within the deadline."""
    if not hasattr(os, "mkfifo"):
        pytest.skip("no named pipes on this system")
    fifo = tmp_path / "pipe.varn"
    os.mkfifo(fifo)
    script = """
import sys, tarnvik
try:
    tarnvik.open(sys.argv[1])
except ValueError as refused:
    print(refused)
"""
    result = run_python(script, fifo, timeout=20)
    assert result.returncode == 0, result.stderr.decode()
    assert result.stdout.decode() == f"{fifo}: not a regular file\n"
