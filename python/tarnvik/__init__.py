"""Reads VARN trace files, the output of the tarnvik converter, as numpy
arrays.

    import tarnvik
    f = tarnvik.open("shots.varn")
    f.headers()["ssn"], f[12344], f[0:24]

See `tarnvik.varn.VarnFile` for what an opened file gives.
"""

import os

# The project's one version, as the programs' --version and the Debian
# packages give it; a test holds the three together.
__version__ = "5.5.0"

from tarnvik.varn import (HEADER_DTYPE, HEADER_WORDS, DamagedFileError, FileCutError, Problem,
                          Record, VarnFile)

__all__ = ["__version__", "open", "VarnFile", "DamagedFileError", "FileCutError", "Problem", "Record",
           "HEADER_DTYPE", "HEADER_WORDS"]


def open(path: "str | os.PathLike", before_damage: bool = False) -> VarnFile:
    """Opens a VARN file: maps it and finds its traces. A damaged file raises
    DamagedFileError naming the trace and byte of its first fault; with
    `before_damage=True` the whole traces before that fault are opened
    instead, and the faults are in the file's `problems`. Anything but a
    regular file (a named pipe, a device) raises ValueError at once, without
    waiting for a writer. A read from a file cut short since it was opened
    raises FileCutError."""
    return VarnFile(path, before_damage)
