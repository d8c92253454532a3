"""Builds the Python package tovrakel (python/) with setuptools.

The extension module is built by CMake, with the engine's own sources and
flags (each copy of the scans compiled with its own instruction set), and
copied into the package. Needs cmake, a C++20 compiler, pybind11 and Python's
headers (Debian: cmake g++ python3-pybind11 python3-dev); nothing is fetched.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def library_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(tovrakel VERSION ([0-9.]+)", f.read())
    if found is None:
        raise RuntimeError("no project version in CMakeLists.txt")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the repository's CMake build for this interpreter and builds the module target."""

    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build, exist_ok=True)
        import pybind11

        configure = [
            "cmake",
            "-S",
            ROOT,
            "-B",
            build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTOVRAKEL_TESTS=OFF",
            "-DTOVRAKEL_PYTHON=ON",
            "-DPython_EXECUTABLE=" + sys.executable,
            "-Dpybind11_DIR=" + pybind11.get_cmake_dir(),
        ]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(6, os.cpu_count() or 1))
        subprocess.run(configure, check=True)
        subprocess.run(
            ["cmake", "--build", build, "--target", "tovrakel_python", "-j", jobs], check=True
        )
        built = os.path.join(build, "python", "tovrakel", os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=library_version(),
    packages=["tovrakel"],
    package_dir={"": "python"},
    package_data={"tovrakel": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("tovrakel._tovrakel", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Not build/, where the CMake build of the README's set-up goes.
    options={"build": {"build_base": "build-python"}},
    zip_safe=False,
)
