"""Bad sources and options raise the exceptions Python users expect, and nothing crashes."""

import array
import errno
import io
import os

import numpy as np
import pytest
from conftest import SAMPLE
from hypothesis import given, settings
from hypothesis import strategies as st

import tovrakel

CALLS = [tovrakel.scan, tovrakel.report]


@pytest.mark.parametrize("call", CALLS)
def test_files_that_cannot_be_read(call, tmp_path):
    missing = tmp_path / "missing.bin"
    for source in (str(missing), missing):
        with pytest.raises(FileNotFoundError) as raised:
            call(source)
        assert raised.value.errno == errno.ENOENT
        assert raised.value.filename == source
    with pytest.raises(IsADirectoryError) as raised:
        call(str(tmp_path))
    assert raised.value.errno == errno.EISDIR
    with pytest.raises(NotADirectoryError):
        call(os.path.join(SAMPLE, "inside"))
    with pytest.raises(ValueError):
        call("sample\0.bin")


@pytest.mark.parametrize("call", CALLS)
def test_sources_of_the_wrong_type(call):
    for source in (None, 12, 1.5, ["a"], {"b": 1}, object(), b"x".decode):
        with pytest.raises(TypeError):
            call(source)


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize(
    "options, error",
    [
        ({"int": 1}, TypeError),
        ({"string": "yes"}, TypeError),
        ({"swap": None}, TypeError),
        ({"align": 4.0}, TypeError),
        ({"align": "4"}, TypeError),
        ({"min": 1.5}, TypeError),
        ({"max": None}, TypeError),
        ({"minstrlen": True}, TypeError),
        ({"smallfloat": "1e-8"}, TypeError),
        ({"smallfloat": None}, TypeError),
        ({"length": 1.0}, TypeError),
        ({"threads": 1.0}, TypeError),
        ({"threads": "2"}, TypeError),
        ({"threads": True}, TypeError),
        ({"unknown": 1}, TypeError),
        ({"Int": True}, TypeError),
        ({"threads": 0}, ValueError),
        ({"threads": -1}, ValueError),
        ({"length": -1}, ValueError),
        ({"min": 2**31}, ValueError),
        ({"max": -(2**31) - 1}, ValueError),
        ({"align": 2**40}, ValueError),
    ],
)
def test_options_of_the_wrong_type_or_range(call, options, error):
    for source in (SAMPLE, b"\x00" * 64):
        with pytest.raises(error):
            call(source, **options)


def test_options_that_are_numbers_of_numpy():
    result = tovrakel.scan(SAMPLE, int=np.bool_(True), min=np.int32(1233), max=np.int64(1235), smallfloat=np.float32(0))
    assert result.int["value"].tolist() == [1234]


def test_buffers_that_are_not_contiguous():
    with pytest.raises(BufferError):
        tovrakel.scan(memoryview(bytes(64))[::2])
    with pytest.raises((BufferError, ValueError)):
        tovrakel.scan(np.zeros((8, 8), dtype=np.uint8)[:, 1])


def test_other_buffers_scan_their_bytes():
    data = (1234).to_bytes(4, "little") * 4
    expected = tovrakel.scan(data, int=True, min=1233, max=1235).int.tolist()
    for source in (array.array("i", [1234] * 4), np.array([1234] * 4, dtype=np.int32), memoryview(data).cast("i")):
        assert tovrakel.scan(source, int=True, min=1233, max=1235).int.tolist() == expected


def test_files_to_write_to():
    with pytest.raises(TypeError):
        tovrakel.report(SAMPLE, file="out.txt")
    with pytest.raises(TypeError):
        tovrakel.report(SAMPLE, io.StringIO())

    class Failing:
        def write(self, data):
            raise OSError(errno.ENOSPC, "no space left")

    with pytest.raises(OSError) as raised:
        tovrakel.report(SAMPLE, Failing())
    assert raised.value.errno == errno.ENOSPC

    class Takes:
        def write(self, data):
            return "all"

    with pytest.raises(TypeError):
        tovrakel.report(SAMPLE, Takes())

    class TakesNothing:
        def write(self, data):
            return 0

    with pytest.raises(OSError):
        tovrakel.report(SAMPLE, TakesNothing())


def test_a_buffer_in_use_cannot_change_under_the_scan():
    # The scan holds the buffer: a bytearray cannot be resized meanwhile (a
    # write method that tries it gets BufferError, the report goes on).
    data = bytearray(b"abcd\x00" * 100000)
    tried = []

    class Resizer:
        def write(self, piece):
            try:
                data.extend(b"x" * 10)
            except BufferError:
                tried.append(True)
            return len(piece)

    tovrakel.report(data, Resizer(), string=True)
    assert tried


ANY_VALUE = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(-(2**70), 2**70),
    st.floats(allow_nan=True, allow_infinity=True),
    st.text(max_size=4),
    st.binary(max_size=4),
    st.lists(st.integers(), max_size=2),
)
OPTION_NAMES = ["int", "float", "double", "string", "swap", "align", "min", "max", "smallfloat",
                "minstrlen", "length", "threads", "unknown"]


@settings(max_examples=300, deadline=None)
@given(values=st.dictionaries(st.sampled_from(OPTION_NAMES), ANY_VALUE, max_size=4), source=ANY_VALUE)
def test_whatever_is_passed_raises_or_scans(values, source):
    # Only the documented exceptions, or a result: never a crash or another error.
    for call in CALLS:
        for s in (SAMPLE, b"\x00\xd2\x04\x00\x00\x00abc\x00", source):
            try:
                call(s, **values)
            except (TypeError, ValueError, OSError):
                pass
