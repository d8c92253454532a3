"""The package as users meet it: its version, help, type stubs and the README's examples."""

import ast
import doctest
import inspect
import os
import pydoc
import re
import subprocess
import sys

from conftest import ROOT

import tovrakel
import tovrakel.dask


def test_version_is_the_librarys():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"project\(tovrakel VERSION ([0-9.]+)", f.read()).group(1)
    assert tovrakel.__version__ == version


def test_import_brings_in_the_package_alone():
    # NumPy comes with a scan's arrays, Dask with tovrakel.dask: a report
    # or a script's start-up pays for neither.
    code = "import sys; before = set(sys.modules); import tovrakel; print(sorted(set(sys.modules) - before))"
    shown = subprocess.run([sys.executable, "-c", code], check=True, stdout=subprocess.PIPE, text=True).stdout
    assert shown.strip() == "['tovrakel', 'tovrakel._tovrakel']"


def test_help_shows_the_docstrings():
    for function, words in (
        (tovrakel.scan, "buffer protocol"),
        (tovrakel.report, "Processing"),
        (tovrakel.dask.scan, "blocksize"),
    ):
        shown = pydoc.render_doc(function, renderer=pydoc.plaintext)
        assert words in shown
    failures, tried = doctest.testmod(tovrakel)
    assert tried >= 2 and failures == 0


def stub_signatures(path):
    tree = ast.parse(open(path, encoding="utf-8").read())
    out = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            args = node.args
            out[node.name] = ([a.arg for a in args.args], [a.arg for a in args.kwonlyargs])
    return out


def test_stubs_match_the_functions():
    directory = os.path.dirname(tovrakel.__file__)
    assert os.path.isfile(os.path.join(directory, "py.typed"))
    for module, stub in ((tovrakel, "__init__.pyi"), (tovrakel.dask, "dask.pyi")):
        stubs = stub_signatures(os.path.join(directory, stub))
        assert set(stubs) == {"scan", "report"} & set(dir(module)) | {"scan"}
        for name, (positional, keywords) in stubs.items():
            parameters = inspect.signature(getattr(module, name)).parameters.values()
            # Every parameter that help() shows is in the stubs: none private.
            public = list(parameters)
            assert positional == [p.name for p in public if p.kind == p.POSITIONAL_OR_KEYWORD]
            named = [p.name for p in public if p.kind == p.KEYWORD_ONLY]
            if module is tovrakel.dask:
                # The scan options travel as **options there.
                named += ["int", "float", "double", "string", "swap", "align", "min", "max",
                          "smallfloat", "minstrlen", "length"]
            assert sorted(keywords) == sorted(named)


def test_readme_python_examples(tmp_path, monkeypatch):
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = re.search(r"^## Python\n(.*?)(?=^## )", readme, re.S | re.M).group(1)
    parser = doctest.DocTestParser()
    test = parser.get_doctest(section, {}, "README.md Python", "README.md", 0)
    assert len(test.examples) >= 5
    monkeypatch.chdir(ROOT)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(test)
    assert runner.failures == 0
