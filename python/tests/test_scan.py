"""tovrakel.scan and tovrakel.report against the tool's report: every kind of source and option."""

import errno
import io
import mmap
import os
import pathlib
import random
import struct

import numpy as np
import pytest
from conftest import SAMPLE, SECTIONS, expected_finds, finds_of, tool_report
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import tovrakel


def mixed_data(size, seed):
    """Bytes holding numbers of every section, both byte orders, and runs of text, among noise."""
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        kind = rng.randrange(7)
        if kind == 0:
            out += struct.pack(rng.choice("<>") + "i", rng.randrange(-20000000, 20000000))
        elif kind == 1:
            out += struct.pack(rng.choice("<>") + "f", rng.uniform(-1e7, 1e7))
        elif kind == 2:
            out += struct.pack(rng.choice("<>") + "d", rng.choice([rng.uniform(-1e7, 1e7), 1e-9, 0.0078125]))
        elif kind == 3:
            out += bytes(rng.randrange(0x20, 0x7F) for _ in range(rng.randrange(1, 40)))
        elif kind == 4:
            out += bytes(rng.randrange(3))
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 9)))
    return bytes(out[:size])


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    directory = tmp_path_factory.mktemp("data")
    mixed = directory / "mixed.bin"
    mixed.write_bytes(mixed_data(70000, 1))
    small = directory / "small.bin"
    small.write_bytes(mixed_data(3000, 5))
    empty = directory / "empty.bin"
    empty.write_bytes(b"")
    return {"sample": SAMPLE, "mixed": str(mixed), "small": str(small), "empty": str(empty)}


SOURCE_KINDS = ["str", "pathlib", "bytes", "bytearray", "memoryview", "numpy", "mmap"]


class Source:
    """The same data as each kind of source that scan takes."""

    def __init__(self, kind, path):
        self.kind = kind
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        self._file = None
        self._map = None

    def __enter__(self):
        if self.kind == "str":
            return self.path
        if self.kind == "pathlib":
            return pathlib.Path(self.path)
        if self.kind == "bytes":
            return self.data
        if self.kind == "bytearray":
            return bytearray(self.data)
        if self.kind == "memoryview":
            return memoryview(b"xx" + self.data + b"yy")[2 : 2 + len(self.data)]
        if self.kind == "numpy":
            return np.frombuffer(self.data, dtype=np.uint8).copy()
        if not self.data:
            return b""  # an empty file cannot be mapped
        self._file = open(self.path, "rb")
        self._map = mmap.mmap(self._file.fileno(), 0, access=mmap.ACCESS_READ)
        return self._map

    def __exit__(self, *exc):
        if self._map is not None:
            self._map.close()
            self._file.close()


OPTIONS = [
    {},
    {"int": True},
    {"int": True, "min": 1233, "max": 1235},
    {"float": True, "min": 87, "max": 88},
    {"double": True, "swap": True, "align": 4},
    {"string": True, "minstrlen": 1},
    {"string": True, "minstrlen": -5},
    {"align": 0},
    {"align": -1},
    {"align": 3, "swap": True},
    {"smallfloat": -1.0, "min": -1, "max": 1},
    {"float": True, "double": True, "smallfloat": 1000.5},
    {"int": True, "string": True, "min": -5, "max": 5, "minstrlen": 12},
    {"int": True, "float": True, "double": True, "string": True, "min": 5, "max": 4},
]


def check_against_tool(source, path, options, length=None, chunk=0, **extra):
    with open(path, "rb") as f:
        data = f.read()
    n = len(data) if length is None else min(length, len(data))
    report = tool_report(path, options, n)
    expected = expected_finds(data[:n], report, options.get("swap", False))
    # chunk: the library called on so many bytes at a time (0: as it chooses).
    result = tovrakel._scan(source, chunk, length=length, **options, **extra)
    assert finds_of(result, expected.keys()) == expected
    for section in SECTIONS:
        if section not in expected:
            assert len(getattr(result, section)) == 0
    assert tovrakel._report(source, None, chunk, length=length, **options, **extra) == report
    return report


@pytest.mark.parametrize("kind", SOURCE_KINDS)
@pytest.mark.parametrize("name", ["sample", "mixed", "empty"])
def test_every_source_kind_and_option(tool, files, kind, name):
    with Source(kind, files[name]) as source:
        for options in OPTIONS:
            check_against_tool(source, files[name], options)


@pytest.mark.parametrize("kind", ["str", "bytes"])
def test_chunk_seams_and_threads(tool, files, kind):
    # Chunks of a few bytes put the seams of the library calls everywhere.
    with Source(kind, files["small"]) as source:
        for options in OPTIONS[:6] + OPTIONS[7:10]:
            for chunk, threads in ((1, 1), (7, 2), (64, 3), (1000, 16), (0, None)):
                check_against_tool(source, files["small"], options, chunk=chunk, threads=threads)


@pytest.mark.parametrize("kind", ["str", "bytes", "mmap"])
def test_length_ends_the_data(tool, files, kind):
    size = os.path.getsize(files["mixed"])
    with Source(kind, files["mixed"]) as source:
        for length in (0, 1, 5, 16, 17, 18, 19, 100, 1000, 40001, size - 1, size, size + 100):
            for options in ({}, {"string": True, "minstrlen": 1}, {"align": 4, "swap": True}):
                check_against_tool(source, files["mixed"], options, length=length)
                check_against_tool(source, files["mixed"], options, length=length, chunk=4099)


def test_report_into_a_file(tool, files):
    report = tool_report(files["mixed"], {}, os.path.getsize(files["mixed"]))
    for source in (files["mixed"], pathlib.Path(files["mixed"]).read_bytes()):
        sink = io.BytesIO()
        assert tovrakel.report(source, sink) is None
        assert sink.getvalue() == report

    class Raw:
        # Takes at most 1000 bytes a call, as a raw file may.
        def __init__(self):
            self.pieces = []

        def write(self, data):
            self.pieces.append(bytes(data[:1000]))
            return min(len(data), 1000)

    raw = Raw()
    assert tovrakel.report(files["mixed"], raw, threads=2) is None
    assert b"".join(raw.pieces) == report


def test_report_into_files_of_the_io_module(tool, files, tmp_path):
    # Written through the descriptor, after what the file object buffered,
    # and before what it writes next.
    report = tool_report(files["mixed"], {}, os.path.getsize(files["mixed"]))
    out = tmp_path / "report.txt"
    for buffering in (0, -1):
        with open(out, "wb", buffering=buffering) as f:
            f.write(b"head")
            assert tovrakel.report(files["mixed"], f) is None
            assert f.tell() == 4 + len(report)
            f.write(b"tail")
        assert out.read_bytes() == b"head" + report + b"tail"
    with open(out, "rb") as f, pytest.raises(OSError):
        tovrakel.report(files["mixed"], f)
    with open("/dev/full", "wb") as f, pytest.raises(OSError) as raised:
        tovrakel.report(files["mixed"], f)
    assert raised.value.errno == errno.ENOSPC


def test_result_arrays(files):
    result = tovrakel.scan(files["sample"])
    assert result.int.dtype == np.dtype([("offset", "<u8"), ("value", "<i4")])
    assert result.float.dtype == np.dtype([("offset", "<u8"), ("value", "<f4")])
    assert result.double.dtype == np.dtype([("offset", "<u8"), ("value", "<f8")])
    assert result.string.dtype == np.dtype([("offset", "<u8"), ("length", "<u8")])
    for section in SECTIONS:
        offsets = getattr(result, section)["offset"]
        assert np.all(offsets[1:] > offsets[:-1])
    narrow = tovrakel.scan(files["sample"], int=True)
    assert len(narrow.float) == len(narrow.double) == len(narrow.string) == 0


PRINTABLE_HEAVY = st.lists(
    st.one_of(st.binary(max_size=8), st.text("ab c~", max_size=30).map(str.encode), st.just(b"\xd2\x04\x00\x00")),
    max_size=60,
).map(b"".join)


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(
    data=PRINTABLE_HEAVY,
    options=st.fixed_dictionaries(
        {},
        optional={
            "int": st.booleans(),
            "string": st.booleans(),
            "swap": st.booleans(),
            "align": st.integers(-2, 9),
            "min": st.integers(-3000, 3000),
            "max": st.integers(-3000, 3000),
            "minstrlen": st.integers(-1, 6),
        },
    ),
    chunk=st.integers(1, 40),
    length=st.one_of(st.none(), st.integers(0, 500)),
)
def test_random_data_chunks_and_lengths(tool, tmp_path, data, options, chunk, length):
    path = tmp_path / "random.bin"
    path.write_bytes(data)
    check_against_tool(str(path), str(path), options, length=length, chunk=chunk)
    check_against_tool(data, str(path), options, length=length, chunk=chunk)


def test_beyond_four_gibibytes(tool, sparse_5g):
    path, size = sparse_5g
    options = {"int": True, "string": True, "min": 1233, "max": 1235}
    ints = [0x1000, 2**32 - 2, 2**32 + 0x41, size - 40]
    strings = [(2**32 + 0x11, 21), (size - 23, 12)]
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        for source in (path, mapped):
            result = tovrakel.scan(source, **options)
            assert result.int["offset"].tolist() == ints
            assert result.int["value"].tolist() == [1234] * 4
            assert [(int(o), int(n)) for o, n in result.string] == strings
    lines = b"".join(b"%04x: 1234\n" % o for o in ints)
    text = b"".join(b"%04x: %s\n" % (o, b"beyond four gibibytes" if n == 21 else b"near the end") for o, n in strings)
    expected = b"\nINT (4 bytes):\n" + lines + b"\nSTRINGS:\n" + text
    assert tovrakel.report(path, **options) == expected
    # The first 2^32 + 0x45 bytes end inside the third integer: it is not read.
    short = tovrakel.scan(path, int=True, min=1233, max=1235, length=2**32 + 0x45)
    assert short.int["offset"].tolist() == ints[:2]
    short = tovrakel.scan(path, int=True, min=1233, max=1235, length=2**32 + 0x46)
    assert short.int["offset"].tolist() == ints[:3]
