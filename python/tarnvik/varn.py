"""The VARN trace file as numpy arrays.

A VARN file has no file header: it is a plain sequence of traces, each a
240-byte trace header of 120 little-endian 16-bit words followed by as many
little-endian IEEE single samples as word 57 says. Opening a file maps it
(numpy.memmap) and finds where every trace starts, keeping 10 bytes a trace
(its byte offset and sample count); samples and header words are read from
the map only when asked for.

A file cut short after it was opened: each read through the file's methods
first checks that the file still holds what it reads, and raises
FileCutError when it does not. What the map cannot guard remains: an array
handed out before the cut, touched after it where the file no longer
reaches, and a file cut while it is being opened, end the process with
SIGBUS, as any mapped file does.
"""

from __future__ import annotations

import array
import io
import os
import stat
import struct
from typing import Iterator, NamedTuple

import numpy as np

HEADER_SIZE = 240
SAMPLE_SIZE = 4
HEADER_MARKER = 0x55AA
SAMPLE_COUNT_OFFSET = 2 * 57  # word 57, read as a signed number
HEADER_MARKER_OFFSET = 2 * 59  # word 59
PROBLEMS_KEPT = 20  # as many as tarnvik-inspect lists; the rest are counted

# The header words in the order and under the names of the columns of
# `tarnvik-inspect --headers`: name, word, read as a signed number.
HEADER_WORDS = (
    ("data_type_code", 0, False),
    ("channel_count", 1, False),
    ("stacked_data_code", 2, False),
    ("field_record_number", 5, True),
    ("field_trace_number", 7, True),
    ("cdp_number", 11, True),
    ("cdp_trace_number", 13, True),
    ("trace_type", 14, True),
    ("vertical_sum_count", 15, True),
    ("horizontal_stack_count", 16, True),
    ("source_receiver_distance", 18, True),
    ("distance_multiplier", 34, False),
    ("delay_time", 54, True),
    ("sample_count", 57, True),
    ("sample_interval", 58, False),
    ("header_marker", 59, False),
    ("end_of_record_flag", 87, False),
    ("ssn", 91, True),
)

# One row of `headers()`: the table's columns, with the decoded distance
# after its two words and the delay and interval in milliseconds after
# their raw words.
HEADER_DTYPE = np.dtype(
    [("trace", "<i8"), ("byte_offset", "<i8")]
    + [(name, "<i2" if is_signed else "<u2") for name, _, is_signed in HEADER_WORDS[:12]]
    + [("distance", "<f8"), ("delay_time", "<i2"), ("delay_time_ms", "<f8"),
       ("sample_count", "<i2"), ("sample_interval", "<u2"), ("sample_interval_ms", "<f8")]
    + [(name, "<i2" if is_signed else "<u2") for name, _, is_signed in HEADER_WORDS[15:]]
)

_count_at = struct.Struct("<h").unpack_from

# Traces of a run gathered, and header markers checked, this many at a
# time: what the walk holds beyond its 10 bytes a trace stays within a few
# megabytes.
_CHUNK = 1 << 16


class Problem(NamedTuple):
    """A fault of a file: the trace it is at (counted from 1, as
    tarnvik-inspect counts them), the byte offset of its header, and the
    text tarnvik-inspect gives for it."""

    trace: int
    byte: int
    text: str


class DamagedFileError(ValueError):
    """A VARN file that is not a whole sequence of traces: a header marker
    other than 0x55AA, a sample count that is negative or runs past the end
    of the file, or bytes after the last whole trace. `problems` holds the
    faults found (the first 20), `problem_count` how many there are;
    `trace` and `byte` are those of the first."""

    def __init__(self, path: str, problems: list[Problem], problem_count: int):
        first = problems[0]
        more = problem_count - 1
        text = f"{path}: {first.text}"
        if more:
            text += f" (and {more} more problem{'s' if more > 1 else ''})"
        whole = first.trace - 1
        text += (f"; the {whole} whole trace{'s' if whole != 1 else ''} before it open "
                 f"with before_damage=True")
        super().__init__(text)
        self.path = path
        self.problems = problems
        self.problem_count = problem_count
        self.trace = first.trace
        self.byte = first.byte


class FileCutError(OSError):
    """The file no longer holds what is read: it was cut short (or replaced
    by a shorter one under the same descriptor) after it was opened.
    `size` is its size at open, `now` its size when the read was tried."""

    def __init__(self, path: str, size: int, now: int, what: str):
        super().__init__(f"{path}: cut to {now} bytes since it was opened at {size}: {what} "
                         f"is gone")
        self.path = path
        self.size = size
        self.now = now


class Record(NamedTuple):
    """The traces of one record: up to the trace whose end-of-record flag
    (word 87) is 1, all of one SSN (word 91). `complete` is False for a
    record that the file ends in, or that the next SSN cuts short.
    `samples` is a 2-D array (a view of the file) when the record's traces
    have one sample count, otherwise a list of 1-D views."""

    ssn: int
    complete: bool
    traces: range  # indices of its traces in the file, counted from 0
    headers: np.ndarray
    samples: np.ndarray | list


def _run_length(data: np.ndarray, position: int, count: int, step: int, size: int) -> int:
    """How many traces of `count` samples follow one another from the trace
    at `position` on (which has that count): a trace of `step` bytes each,
    every one whole within the file."""
    whole = (size - position) // step
    length = 1
    # The first few one by one, so that short runs cost no array operation.
    while length < min(whole, 8):
        if _count_at(data, position + length * step + SAMPLE_COUNT_OFFSET)[0] != count:
            return length
        length += 1
    # Then word 57 of many traces at once: in one comparison when the run
    # may reach the end of the file (all of a file of one sample count),
    # otherwise in stretches that double.
    stretch = whole - length if position + whole * step == size else 64
    while length < whole:
        stretch = min(stretch, whole - length)
        counts = np.ndarray((stretch,), "<i2", data,
                            position + length * step + SAMPLE_COUNT_OFFSET, (step,))
        differ = np.flatnonzero(counts != count)
        if differ.size:
            return length + int(differ[0])
        length += stretch
        stretch *= 2
    return length


class _Gathered:
    """The byte offset and sample count of every trace, in arrays of the
    standard library that grow in place: 10 bytes a trace (and what they
    keep in reserve), handed to numpy without a copy."""

    def __init__(self):
        self.offsets = array.array("q")
        self.counts = array.array("h")

    def add(self, position: int, count: int, step: int, length: int) -> None:
        """A run of `length` traces of `count` samples, `step` bytes apart,
        the first at `position`."""
        if length == 1:
            self.offsets.append(position)
            self.counts.append(count)
            return
        # A long run in pieces, so that the numbers passed on stay few.
        for done in range(0, length, _CHUNK):
            n = min(_CHUNK, length - done)
            first = position + done * step
            self.offsets.frombytes((np.arange(n, dtype=np.int64) * step + first).tobytes())
            self.counts.frombytes(np.full(n, count, np.int16).tobytes())

    def joined(self) -> tuple[np.ndarray, np.ndarray]:
        return (np.frombuffer(self.offsets, np.int64) if self.offsets else np.zeros(0, np.int64),
                np.frombuffer(self.counts, np.int16) if self.counts else np.zeros(0, np.int16))


def _walk(data: np.ndarray, size: int) -> tuple[np.ndarray, np.ndarray, Problem | None]:
    """Follows the traces from the first byte of the file, as tarnvik-inspect
    does: each header's word 57 gives the samples that follow it. Returns
    the byte offset and sample count of every whole trace, and the fault
    that stops the walk (a sample count that is negative or runs past the
    end, bytes after the last whole trace), None when the last trace ends
    where the file does."""
    gathered = _Gathered()
    position = 0
    stop = None
    while position < size:
        remaining = size - position
        number = len(gathered.offsets) + 1
        if remaining < HEADER_SIZE:
            stop = Problem(number, position, f"{remaining} bytes at byte {position}, "
                                             f"after the last whole trace, are no trace")
            break
        count = _count_at(data, position + SAMPLE_COUNT_OFFSET)[0]
        if count < 0:
            stop = Problem(number, position, f"trace {number} at byte {position}: sample count "
                                             f"{count} is negative; the traces after it cannot "
                                             f"be found")
            break
        step = HEADER_SIZE + SAMPLE_SIZE * count
        if step > remaining:
            stop = Problem(number, position, f"trace {number} at byte {position}: its {count} "
                                             f"samples run past the end of the file "
                                             f"({remaining - HEADER_SIZE} bytes are left)")
            break
        # A trace whose next one has another count is a run of its own, told
        # without a call: a file whose count changes at every trace is walked
        # at the pace of this loop.
        following = position + step
        if (following + step <= size
                and _count_at(data, following + SAMPLE_COUNT_OFFSET)[0] == count):
            length = _run_length(data, position, count, step, size)
        else:
            length = 1
        gathered.add(position, count, step, length)
        position += length * step
    offsets, counts = gathered.joined()
    return offsets, counts, stop


def _problems(words: np.ndarray, offsets: np.ndarray, stop: Problem | None
              ) -> tuple[list[Problem], int]:
    """Every fault of the file in the order of its traces, the first 20 of
    them, and how many there are: the header markers (word 59) other than
    0x55AA, that of a trace the walk stopped at included, then the fault
    that stopped it. `words` is the whole file as 16-bit words; every
    trace starts at a multiple of 4 bytes."""
    found, count = [], 0
    for first in range(0, offsets.size, _CHUNK):
        markers = words[offsets[first:first + _CHUNK] // 2 + HEADER_MARKER_OFFSET // 2]
        bad = np.flatnonzero(markers != HEADER_MARKER)
        found += [(first + int(i) + 1, int(offsets[first + i]), int(markers[i]))
                  for i in bad[:PROBLEMS_KEPT - len(found)]]
        count += bad.size
    if stop is not None and stop.byte + HEADER_SIZE <= 2 * words.size:
        marker = int(words[(stop.byte + HEADER_MARKER_OFFSET) // 2])
        if marker != HEADER_MARKER:
            found.append((stop.trace, stop.byte, marker))
            count += 1
    problems = [Problem(trace, byte, f"trace {trace} at byte {byte}: header marker "
                                     f"0x{marker:04X}, not 0x55AA")
                for trace, byte, marker in found]
    if stop is not None:
        problems.append(stop)
        count += 1
    return problems[:PROBLEMS_KEPT], int(count)


class VarnFile:
    """A VARN file opened for reading. Traces are indexed from 0: index i
    is the trace tarnvik-inspect numbers i + 1.

    - `len(f)`, `f.offsets`, `f.sample_counts`: the traces, the byte offset
      of each header, word 57 of each;
    - `f.headers()`: the header words as a structured array (HEADER_DTYPE);
    - `f[i]` or `f.trace(i)`: one trace's samples, a float32 view;
    - `f[a:b]` or `f.traces(a, b)`: a 2-D float32 view of traces of one
      sample count;
    - `f.records()`: the records, one after the other;
    - `f.problems`, `f.problem_count`: the faults found, when opened with
      `before_damage=True`.
    Arrays handed out are views of the file's map and read-only; they keep
    the map open after the file is closed.
    """

    def __init__(self, path: str | os.PathLike, before_damage: bool = False):
        self.path = os.fspath(path)
        # Opened without waiting: a named pipe or a terminal would block the
        # opening until someone writes; it is refused once it is open.
        fd = os.open(self.path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0)
                     | getattr(os, "O_CLOEXEC", 0) | getattr(os, "O_BINARY", 0))
        self._file = io.FileIO(fd, "rb")
        try:
            info = os.fstat(fd)
            if not stat.S_ISREG(info.st_mode):
                raise ValueError(f"{self.path}: not a regular file")
            self.size = info.st_size
            # numpy cannot map an empty file; it has no traces.
            self._bytes = (np.memmap(self._file, dtype=np.uint8, mode="r", shape=(self.size,))
                           if self.size else np.zeros(0, np.uint8))
        except BaseException:
            self._file.close()
            raise
        self._words = self._bytes[: self.size & ~1].view("<u2")
        offsets, counts, stop = _walk(self._bytes, self.size)
        self.problems, self.problem_count = _problems(self._words, offsets, stop)
        if self.problems:
            if not before_damage:
                self.close()
                raise DamagedFileError(self.path, self.problems, self.problem_count)
            whole = self.problems[0].trace - 1
            offsets, counts = offsets[:whole], counts[:whole]
        self.offsets = offsets
        self.sample_counts = counts
        self.offsets.flags.writeable = False
        self.sample_counts.flags.writeable = False

    def __len__(self) -> int:
        return len(self.offsets)

    def __enter__(self) -> VarnFile:
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def close(self) -> None:
        """Lets go of the file's map and closes it; arrays handed out keep
        the map."""
        self._bytes = self._words = None
        self._file.close()

    def _check_holds(self, end: int, what: str) -> None:
        """Raises FileCutError unless the file still reaches byte `end`, so
        that the map is never touched where the file has gone."""
        now = os.fstat(self._file.fileno()).st_size
        if now < end:
            raise FileCutError(self.path, self.size, now, what)

    def _index(self, index: int) -> int:
        if not -len(self) <= index < len(self):
            raise IndexError(f"{self.path}: no trace at index {index} "
                             f"(the file has {len(self)})")
        return index % len(self)

    def trace(self, index: int) -> np.ndarray:
        """The samples of the trace at `index`: a float32 view of the file."""
        i = self._index(index)
        offset, count = int(self.offsets[i]), int(self.sample_counts[i])
        self._check_holds(offset + HEADER_SIZE + SAMPLE_SIZE * count,
                          f"trace {i + 1} at byte {offset}")
        return np.ndarray((count,), "<f4", self._bytes, offset + HEADER_SIZE)

    def traces(self, start: int = 0, stop: int | None = None) -> np.ndarray:
        """The samples of traces `start` to `stop` (not included) as a 2-D
        float32 array, one trace a row: a view of the file, since traces of
        one sample count lie at equal steps. Raises ValueError naming the
        counts when they differ."""
        start, stop, _ = slice(start, stop).indices(len(self))
        stop = max(start, stop)
        counts = self.sample_counts[start:stop]
        if counts.size and (counts != counts[0]).any():
            other = start + int(np.flatnonzero(counts != counts[0])[0])
            raise ValueError(
                f"{self.path}: traces {start} to {stop - 1} have sample counts from "
                f"{counts.min()} to {counts.max()} (trace {start} has {counts[0]}, trace "
                f"{other} has {self.sample_counts[other]}): a 2-D array needs one count; "
                f"read them one by one with trace()")
        count = int(counts[0]) if counts.size else 0
        offset = int(self.offsets[start]) + HEADER_SIZE if counts.size else 0
        if counts.size:
            last = int(self.offsets[stop - 1])
            self._check_holds(last + HEADER_SIZE + SAMPLE_SIZE * count,
                              f"trace {stop} at byte {last}")
        return np.ndarray((stop - start, count), "<f4", self._bytes, offset,
                          (HEADER_SIZE + SAMPLE_SIZE * count, SAMPLE_SIZE))

    def __getitem__(self, key: int | slice) -> np.ndarray:
        if isinstance(key, slice):
            if key.step not in (None, 1):
                raise ValueError("traces are read in ranges of step 1")
            return self.traces(key.start, key.stop)
        return self.trace(key)

    def headers(self, traces=slice(None)) -> np.ndarray:
        """The trace headers of the traces selected (all by default), one row
        a trace, with the fields of HEADER_DTYPE: the columns of
        `tarnvik-inspect --headers` under the same names and read the same
        way, `distance` the value of word 18 over its multiplier, word 34
        (NaN where that is 0), `delay_time_ms` word 54 (SEG-Y's delay is in
        milliseconds) and `sample_interval_ms` word 58 over 1000."""
        offsets = np.atleast_1d(self.offsets[traces])
        rows = np.zeros(offsets.size, HEADER_DTYPE)
        rows["trace"] = self._numbers(traces) + 1
        rows["byte_offset"] = offsets
        if offsets.size:
            last = int(offsets.max())
            self._check_holds(last + HEADER_SIZE, f"the trace header at byte {last}")
        for name, word, _ in HEADER_WORDS:
            rows[name] = self._words[offsets // 2 + word]
        multiplier = rows["distance_multiplier"].astype(np.float64)
        with np.errstate(divide="ignore", invalid="ignore"):
            rows["distance"] = np.where(multiplier != 0,
                                        rows["source_receiver_distance"] / multiplier, np.nan)
        rows["delay_time_ms"] = rows["delay_time"]
        rows["sample_interval_ms"] = rows["sample_interval"] / 1000.0
        return rows

    def _numbers(self, traces) -> np.ndarray:
        """The indices `traces` selects (already checked by indexing the
        offsets with it), in the order selected, without a whole range of
        every index: a selection of one trace costs the same in any file."""
        if isinstance(traces, slice):
            return np.arange(*traces.indices(len(self)), dtype=np.int64)
        selection = np.asarray(traces)
        if selection.dtype == bool:
            return np.flatnonzero(selection).astype(np.int64)
        return np.atleast_1d(selection).astype(np.int64) % max(len(self), 1)

    def records(self) -> Iterator[Record]:
        """The records of the file in order. A record ends at the trace
        whose end-of-record flag is 1, or before a trace of another SSN."""
        headers = self.headers()
        ssn, flag = headers["ssn"], headers["end_of_record_flag"]
        ends = np.flatnonzero((flag[:-1] == 1) | (ssn[1:] != ssn[:-1])) + 1
        for start, stop in zip(np.r_[0, ends], np.r_[ends, len(self)]):
            start, stop = int(start), int(stop)
            if start == stop:
                continue
            counts = self.sample_counts[start:stop]
            samples = (self.traces(start, stop) if (counts == counts[0]).all()
                       else [self.trace(i) for i in range(start, stop)])
            yield Record(int(ssn[start]), bool(flag[stop - 1] == 1), range(start, stop),
                         headers[start:stop], samples)

