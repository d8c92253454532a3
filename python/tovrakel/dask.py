"""tovrakel on Dask: the finds of many files, and of large ones in byte ranges, as one DataFrame.

tovrakel.dask.scan(paths, **options) gives a lazy Dask DataFrame that
whatever scheduler is active computes, a distributed cluster included.
"""

import math
import os

import dask.dataframe as dd
import numpy as np
import pandas as pd

import tovrakel

__all__ = ["scan", "COLUMNS"]

# The columns, in order, with their dtypes.
COLUMNS = {
    "path": "object",
    "section": "object",
    "offset": "uint64",
    "length": "uint64",
    "value": "float64",
    "text": "object",
}

_SECTIONS = ("int", "float", "double", "string")
_WIDTHS = (4, 4, 8)
_DEFAULT_BLOCKSIZE = 256 << 20


def _empty():
    return pd.DataFrame({name: pd.Series(dtype=dtype) for name, dtype in COLUMNS.items()})


def _partition(part):
    """The rows of one byte range of one file: each section in ascending offset, in report order."""
    path, start, end, options, threads = part
    arrays, texts = tovrakel._scan_range(path, start, end, options, threads)
    frames = []
    for index, name in enumerate(_SECTIONS):
        array = arrays[index]
        count = len(array)
        if count == 0:
            continue
        if name == "string":
            length = array["length"].astype(np.uint64)
            value = np.full(count, math.nan)
        else:
            length = np.full(count, _WIDTHS[index], dtype=np.uint64)
            value = array["value"].astype(np.float64)
        frames.append(
            pd.DataFrame(
                {
                    "path": pd.Series([path] * count, dtype="object"),
                    "section": pd.Series([name] * count, dtype="object"),
                    "offset": array["offset"].astype(np.uint64),
                    "length": length,
                    "value": value,
                    "text": pd.Series(texts[index], dtype="object"),
                }
            )
        )
    if not frames:
        return _empty()
    return pd.concat(frames, ignore_index=True)


def scan(paths, *, blocksize=_DEFAULT_BLOCKSIZE, threads=1, **options):
    """A Dask DataFrame of the finds of each file, as tovrakel.scan gives them.

    paths: a path (str or os.PathLike) or an iterable of them. options: those
    of tovrakel.scan (int, float, double, string, swap, align, min, max,
    smallfloat, minstrlen, length); an unknown one raises TypeError at once.

    Each file is split into byte ranges of blocksize bytes (256 MiB unless
    told otherwise), one partition each, so that one large file spreads over
    all workers; the partitions joined hold exactly the finds of
    tovrakel.scan of each file. threads: the library's threads for each
    partition (1 unless told otherwise; None: every core of the worker).

    Columns: path (str), section ("int", "float", "double", "string"),
    offset (uint64), length (uint64: 4 or 8, the run's length for a string),
    value (float64; NaN for strings) and text (the report line's text after
    ": "). Within a partition the rows run section by section, each in
    ascending offset.
    """
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    paths = [os.fspath(p) for p in paths]
    for p in paths:
        if not isinstance(p, str):
            raise TypeError("paths must be str or os.PathLike giving str, not %s" % type(p).__name__)
    # The options are checked here, before anything is sent to a worker.
    checked = dict(options)
    limit = tovrakel._length(checked.pop("length", None))
    tovrakel._settings(**checked)
    tovrakel._threads(threads)
    blocksize = tovrakel._integer("blocksize", blocksize, 1, 2**63 - 1)
    align = options.get("align", 1)
    if align > 1:
        blocksize = -(-blocksize // align) * align
    parts = []
    for p in paths:
        size = os.stat(p).st_size
        end = min(size, limit)
        starts = range(0, max(end, 1), blocksize)
        for s in starts:
            last = s + blocksize >= end
            parts.append((p, s, 2**64 - 1 if last else s + blocksize, options, threads))
    if not parts:
        return dd.from_pandas(_empty(), npartitions=1)
    return dd.from_map(_partition, parts, meta=_empty(), enforce_metadata=False)
