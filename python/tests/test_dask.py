"""tovrakel.dask.scan on a cluster of two worker processes, files split into byte ranges."""

import os

import distributed
import numpy as np
import pytest
from conftest import SAMPLE, SECTIONS, parse_report, tool_report
from test_scan import mixed_data

import tovrakel
import tovrakel.dask


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    )
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def paths(tmp_path_factory):
    directory = tmp_path_factory.mktemp("dask")
    out = [SAMPLE]
    for seed, size in ((2, 50000), (3, 3000), (4, 0)):
        path = directory / ("mixed%d.bin" % seed)
        path.write_bytes(mixed_data(size, seed))
        out.append(str(path))
    return out


def in_report_order(rows, paths):
    # Within a partition the rows run section by section; across partitions
    # of a file, sorting by section and offset gives the report's order.
    return sorted(rows, key=lambda r: (paths.index(r[0]), SECTIONS.index(r[1]), r[2]))


def tool_rows(paths, options, length=None):
    """The rows that the tool's report lists for each file (its first length bytes)."""
    rows = []
    for path in paths:
        n = os.path.getsize(path) if length is None else length
        for section, lines in parse_report(tool_report(path, options, n)).items():
            rows += [(path, section, offset, text.decode("ascii")) for offset, text in lines]
    return rows


def rows_of_frame(frame):
    return [(r.path, r.section, int(r.offset), r.text) for r in frame.itertuples(index=False)]


@pytest.mark.parametrize(
    "options", [{}, {"int": True, "min": 1233, "max": 1235}, {"align": 4, "swap": True, "minstrlen": 1}]
)
def test_a_cluster_of_two_processes(client, paths, options):
    frame = tovrakel.dask.scan(paths, blocksize=4096, **options)
    assert frame.npartitions > 2 * len(paths)
    computed = frame.compute()
    assert list(computed.columns) == ["path", "section", "offset", "length", "value", "text"]
    assert [str(t) for t in computed.dtypes] == ["object", "object", "uint64", "uint64", "float64", "object"]
    assert in_report_order(rows_of_frame(computed), paths) == tool_rows(paths, options)
    # The numbers and lengths agree with tovrakel.scan of each file.
    for path in paths:
        mine = computed[computed.path == path]
        finds = tovrakel.scan(path, **options)
        for section in SECTIONS:
            rows = mine[mine.section == section].sort_values("offset")
            array = getattr(finds, section)
            assert rows.offset.tolist() == array["offset"].tolist()
            if section == "string":
                assert rows.length.tolist() == array["length"].tolist()
                assert np.isnan(rows.value).all()
            else:
                assert rows.value.tolist() == array["value"].astype(np.float64).tolist()
                assert set(rows.length) <= {8 if section == "double" else 4}


def test_ranges_give_the_rows_of_the_whole(client, paths):
    path = paths[2]
    whole = tovrakel.dask.scan(path, blocksize=1 << 30).compute()
    assert rows_of_frame(whole) == tool_rows([path], {})
    key = ["section", "offset"]
    whole = whole.sort_values(key).reset_index(drop=True)
    for blocksize in (3, 64, 1000):
        split = tovrakel.dask.scan(path, blocksize=blocksize, threads=2).compute()
        assert split.sort_values(key).reset_index(drop=True).equals(whole)


def test_length_and_bad_options(client, paths):
    for length in (0, 17, 2500, 10**9):
        frame = tovrakel.dask.scan(paths[1], blocksize=5000, length=length).compute()
        n = min(length, os.path.getsize(paths[1]))
        assert in_report_order(rows_of_frame(frame), paths) == tool_rows([paths[1]], {}, n)
    with pytest.raises(TypeError):
        tovrakel.dask.scan(paths, unknown=1)
    with pytest.raises(ValueError):
        tovrakel.dask.scan(paths, threads=0)
    with pytest.raises(FileNotFoundError):
        tovrakel.dask.scan([paths[0], "/nonexistent/file"])


def test_long_runs_read_back(client, tmp_path):
    # A run longer than the library's pieces comes without its bytes: its
    # text is read back from the file.
    path = tmp_path / "long.bin"
    run = bytes(range(0x21, 0x7F)) * 40000
    path.write_bytes(b"\x00" * 5 + run + b"\x01short\x00" + run[:70000] + b"\x00\x00")
    frame = tovrakel.dask.scan(str(path), string=True, blocksize=1 << 20).compute()
    assert in_report_order(rows_of_frame(frame), [str(path)]) == tool_rows([str(path)], {"string": True})
    assert frame.text.map(len).tolist() == [len(run), 5, 70000]
