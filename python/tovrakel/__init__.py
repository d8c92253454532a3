"""Search binary data for numbers and strings, as the tovrakel tool does.

tovrakel.scan gives the finds as NumPy arrays, tovrakel.report the tool's
report as bytes or into a file; tovrakel.dask.scan spreads files over a Dask
cluster. The scans run in the tovrakel library, on every core unless told
otherwise, with the GIL released.
"""

import operator
import os
import sys

from . import _tovrakel

__all__ = ["Finds", "report", "scan", "__version__"]

__version__ = _tovrakel.version()

_INT32_MIN = -(2**31)
_INT32_MAX = 2**31 - 1


class Finds:
    """The finds of one scan, each section a NumPy structured array in ascending offset.

    int, float, double: fields ``offset`` (uint64) and ``value`` (int32,
    float32, float64). string: fields ``offset`` and ``length`` (both uint64),
    the run's first byte and its count of bytes. A section that was not
    searched is an empty array.
    """

    __slots__ = ("int", "float", "double", "string")

    def __init__(self, int, float, double, string):  # noqa: A002 - the sections' names
        self.int = int
        self.float = float
        self.double = double
        self.string = string

    def __repr__(self):
        return "Finds(int=%d, float=%d, double=%d, string=%d)" % (
            len(self.int),
            len(self.float),
            len(self.double),
            len(self.string),
        )


def _flag(name, value):
    # NumPy is imported only by a scan's arrays (a report needs none of it):
    # a bool of NumPy's exists only once it is.
    numpy = sys.modules.get("numpy")
    if isinstance(value, bool) or (numpy is not None and isinstance(value, numpy.bool_)):
        return bool(value)
    raise TypeError("%s must be a bool, not %s" % (name, type(value).__name__))


def _integer(name, value, low, high):
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__))
    value = operator.index(value)
    if not low <= value <= high:
        raise ValueError("%s must lie in [%d, %d], not %d" % (name, low, high, value))
    return value


def _real(name, value):
    # Here rather than at the package's import, which brings in nothing but
    # the extension module (numbers costs a third of a millisecond).
    import numbers

    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a float, not %s" % (name, type(value).__name__))
    return float(value)


def _settings(
    int=False,  # noqa: A002 - the tool's option names
    float=False,  # noqa: A002
    double=False,
    string=False,
    swap=False,
    align=1,
    min=-10000000,  # noqa: A002
    max=10000000,  # noqa: A002
    smallfloat=1e-8,
    minstrlen=3,
):
    sections = [_flag(n, v) for n, v in (("int", int), ("float", float), ("double", double), ("string", string))]
    if not any(sections):
        sections = [True] * 4
    return (
        *sections,
        _flag("swap", swap),
        _integer("align", align, _INT32_MIN, _INT32_MAX),
        _integer("min", min, _INT32_MIN, _INT32_MAX),
        _integer("max", max, _INT32_MIN, _INT32_MAX),
        _integer("minstrlen", minstrlen, _INT32_MIN, _INT32_MAX),
        _real("smallfloat", smallfloat),
    )


_NO_LIMIT = 2**64 - 1


def _length(length):
    if length is None:
        return _NO_LIMIT
    return _integer("length", length, 0, _NO_LIMIT)


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not hasattr(type(threads), "__index__"):
        raise TypeError("threads must be an int or None, not %s" % type(threads).__name__)
    threads = operator.index(threads)
    if threads <= 0:
        raise ValueError("threads must be a positive int or None, not %d" % threads)
    # Far more threads than cores only cost their stacks.
    return min(threads, 4096)


def _path(source):
    """The path's bytes as the system takes them, or None when source is no path."""
    if isinstance(source, (str, os.PathLike)):
        path = os.fspath(source)
        if isinstance(path, str):
            path = os.fsencode(path)
        return path
    return None


def _chunk_length(chunk):
    return _integer("chunk", chunk, 0, _NO_LIMIT)


def scan(
    source,
    *,
    int=False,  # noqa: A002 - the tool's option names
    float=False,  # noqa: A002
    double=False,
    string=False,
    swap=False,
    align=1,
    min=-10000000,  # noqa: A002
    max=10000000,  # noqa: A002
    smallfloat=1e-8,
    minstrlen=3,
    length=None,
    threads=None,
):
    """Scan a file or a buffer; return its finds as NumPy arrays (a Finds).

    source: a path (str or os.PathLike) of a regular file, which the library
    reads in pieces (the file is never loaded whole) up to its size when the
    scan starts, or any object with the buffer protocol (bytes, bytearray,
    memoryview, a NumPy array, an mmap), scanned in place. A pipe or a device
    has no size: read it and pass the bytes.

    The options mean what the tool's options of the same names mean: int,
    float, double, string select sections (none selected: all four); swap
    reads numbers big-endian; numbers are read at multiples of align and kept
    when strictly between min and max (and for reals, of magnitude above
    smallfloat); runs of printable ASCII count from minstrlen bytes.
    length=None scans the whole source, any size; a number scans its first
    length bytes, as if the source ended there. threads=None uses every core,
    else a positive int.

    The result's .int, .float, .double and .string are structured arrays in
    ascending offset: fields offset (uint64) and value (int32, float32,
    float64), or offset and length (uint64) for the strings.

    Raises FileNotFoundError (or another OSError) for a file that cannot be
    read, TypeError for a source or an option of the wrong type, ValueError
    for an option out of range. Ctrl-C stops the scan with KeyboardInterrupt.

    >>> finds = scan(b"\\x00\\xd2\\x04\\x00\\x00\\x00", int=True, min=1233, max=1235)
    >>> [(int(f["offset"]), int(f["value"])) for f in finds.int]
    [(1, 1234)]
    """
    options = dict(
        int=int, float=float, double=double, string=string, swap=swap,
        align=align, min=min, max=max, smallfloat=smallfloat, minstrlen=minstrlen,
    )
    return _scan(source, 0, length, threads, **options)


def _scan(source, chunk, length=None, threads=None, **options):
    # scan, with the library called on `chunk` bytes of a file at a time (0:
    # once for the whole file), for the tests of the seams between calls. A
    # buffer is scanned in one call. The options' defaults are _settings'.
    settings = _settings(**options)
    limit = _length(length)
    count = _threads(threads)
    chunk = _chunk_length(chunk)
    path = _path(source)
    if path is not None:
        arrays = _tovrakel.scan_path(path, source, settings, 0, _NO_LIMIT, limit, count, chunk, False)
    else:
        _check_buffer(source)
        arrays = _tovrakel.scan_buffer(source, settings, limit, count)
    return Finds(*arrays)


def _check_buffer(source):
    try:
        memoryview(source).release()
    except TypeError:
        raise TypeError(
            "source must be a path (str or os.PathLike) or an object with the buffer protocol, not %s"
            % type(source).__name__
        ) from None


def report(
    source,
    file=None,
    *,
    int=False,  # noqa: A002 - the tool's option names
    float=False,  # noqa: A002
    double=False,
    string=False,
    swap=False,
    align=1,
    min=-10000000,  # noqa: A002
    max=10000000,  # noqa: A002
    smallfloat=1e-8,
    minstrlen=3,
    length=None,
    threads=None,
):
    """The tool's report of a file or a buffer: what it prints after its "Processing" line.

    source and the options as for tovrakel.scan. With file=None the report
    is returned as bytes; otherwise it is written, as it is produced, in
    pieces of about 1 MiB, to the binary file object file (anything with a
    write method that takes bytes), and None is returned.

    >>> report(b"\\x00\\xd2\\x04\\x00\\x00\\x00", int=True, min=1233, max=1235)
    b'\\nINT (4 bytes):\\n0001: 1234\\n'
    """
    options = dict(
        int=int, float=float, double=double, string=string, swap=swap,
        align=align, min=min, max=max, smallfloat=smallfloat, minstrlen=minstrlen,
    )
    return _report(source, file, 0, length, threads, **options)


def _report(source, file, chunk, length=None, threads=None, **options):
    # report, with the library called on `chunk` bytes of a file at a time, as _scan.
    settings = _settings(**options)
    limit = _length(length)
    count = _threads(threads)
    chunk = _chunk_length(chunk)
    if file is not None and not callable(getattr(file, "write", None)):
        raise TypeError("file must have a write method, not %s" % type(file).__name__)
    path = _path(source)
    if path is not None:
        return _tovrakel.report_path(path, source, settings, limit, count, chunk, file)
    _check_buffer(source)
    return _tovrakel.report_buffer(source, settings, limit, count, file)


def _scan_range(path, start, end, options, threads=None):
    """The finds of the bytes [start, end) of the file, with their texts: for tovrakel.dask."""
    options = dict(options)
    limit = _length(options.pop("length", None))
    settings = _settings(**options)
    encoded = _path(path)
    return _tovrakel.scan_path(encoded, path, settings, start, end, limit, _threads(threads), 0, True)

