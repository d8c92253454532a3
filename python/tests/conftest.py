"""What the tests of the tovrakel package share: the tool, as the oracle of the reports, and files.

TOVRAKEL_TOOL names the tool's binary (build/tovrakel unless set); the
package is imported from PYTHONPATH (the build's python/ directory).
"""

import os
import shutil
import struct
import subprocess
import tempfile

import pytest
from hypothesis import configuration, settings

# Nothing of Hypothesis's in the checkout: no example database (every run
# draws afresh), its caches in a temporary directory.
_HYPOTHESIS_HOME = tempfile.mkdtemp(prefix="tovrakel-hypothesis-")
configuration.set_hypothesis_home_dir(_HYPOTHESIS_HOME)
settings.register_profile("tovrakel", database=None)
settings.load_profile("tovrakel")


def pytest_unconfigure(config):
    shutil.rmtree(_HYPOTHESIS_HOME, ignore_errors=True)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.environ.get("TOVRAKEL_TOOL", os.path.join(ROOT, "build", "tovrakel"))
SAMPLE = os.path.join(ROOT, "samples", "sample.bin")
SECTIONS = ("int", "float", "double", "string")
HEADERS = {
    b"INT (4 bytes):": "int",
    b"FLOAT (4 bytes):": "float",
    b"DOUBLE (8 bytes):": "double",
    b"STRINGS:": "string",
}
# The largest -length the tool takes.
TOOL_MAX_LENGTH = 2**31 - 1


def tool_arguments(options):
    """The tool's command-line options for tovrakel.scan's keyword options."""
    arguments = []
    for name in SECTIONS:
        if options.get(name):
            arguments.append("-" + name)
    if options.get("swap"):
        arguments.append("-swap")
    for name in ("align", "min", "max", "minstrlen"):
        if name in options:
            arguments += ["-" + name, str(options[name])]
    if "smallfloat" in options:
        arguments += ["-smallfloat", repr(float(options["smallfloat"]))]
    return arguments


def tool_report(path, options, length):
    """The tool's report of the first length bytes of path, after its "Processing" line.

    The tool reads no empty data ("No data read!"): then the report is each
    selected section's header alone."""
    if length == 0 or os.path.getsize(path) == 0:
        chosen = [s for s in SECTIONS if options.get(s)] or list(SECTIONS)
        names = {v: k for k, v in HEADERS.items()}
        return b"".join(b"\n" + names[s] + b"\n" for s in chosen)
    completed = subprocess.run(
        [TOOL, "-length", str(length)] + tool_arguments(options) + [path],
        stdout=subprocess.PIPE,
        check=True,
    )
    head = ("\nProcessing %s:\n" % path).encode()
    assert completed.stdout.startswith(head), completed.stdout[:200]
    return completed.stdout[len(head):]


def parse_report(report):
    """The report's lines as {section: [(offset, text)]}, the sections in their order."""
    finds = {}
    section = None
    for line in report.split(b"\n"):
        if line in HEADERS:
            section = HEADERS[line]
            finds[section] = []
        elif line:
            offset, text = line.split(b": ", 1)
            finds[section].append((int(offset, 16), text))
    return finds


def expected_finds(data, report, swap=False):
    """The finds that the tool's report lists, each number read back from data independently."""
    order = ">" if swap else "<"
    expected = {}
    for section, lines in parse_report(report).items():
        rows = []
        for offset, text in lines:
            if section == "int":
                (value,) = struct.unpack(order + "i", data[offset : offset + 4])
                assert b"%d" % value == text
                rows.append((offset, value))
            elif section in ("float", "double"):
                code, width = ("f", 4) if section == "float" else ("d", 8)
                (value,) = struct.unpack(order + code, data[offset : offset + width])
                assert b"%f" % value == text
                rows.append((offset, value))
            else:
                assert data[offset : offset + len(text)] == text
                rows.append((offset, len(text)))
        expected[section] = rows
    return expected


def finds_of(result, sections):
    """tovrakel.scan's result in the form of expected_finds, for the sections given."""
    rows = {}
    for section in sections:
        array = getattr(result, section)
        field = "length" if section == "string" else "value"
        rows[section] = [(int(o), v.item()) for o, v in zip(array["offset"], array[field])]
    return rows


@pytest.fixture(scope="session")
def tool():
    if not os.access(TOOL, os.X_OK):
        pytest.fail("the tool is not built at %s (TOVRAKEL_TOOL names it)" % TOOL)
    return TOOL


def write_sparse(path, size, planted):
    """A sparse file of size bytes, holding each (offset, bytes) of planted."""
    with open(path, "wb") as f:
        f.truncate(size)
        for offset, data in planted:
            f.seek(offset)
            f.write(data)


@pytest.fixture(scope="session")
def sparse_5g(tmp_path_factory):
    """A 5 GiB sparse file with finds planted below, around and beyond 2^32 and near its end."""
    path = str(tmp_path_factory.mktemp("sparse") / "sparse.bin")
    size = 5 << 30
    planted = [
        (0x1000, struct.pack("<i", 1234)),
        (2**32 - 2, struct.pack("<i", 1234)),
        (2**32 + 0x10, b"\x00beyond four gibibytes\x00"),
        (2**32 + 0x41, struct.pack("<i", 1234)),
        (size - 40, struct.pack("<i", 1234)),
        (size - 24, b"\x00near the end\x00"),
    ]
    write_sparse(path, size, planted)
    return path, size
