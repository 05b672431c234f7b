"""The tests run the package of this source tree against a built tree.

KORVAN_LIB_DIR names the build's folder (the libraries lie in it and the C helpers below it);
without it, the source tree's build/release.
"""

import os
import subprocess
import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parent.parent
ROOT = PYTHON_DIR.parent
sys.path.insert(0, str(PYTHON_DIR))

BUILD = Path(os.environ.get("KORVAN_LIB_DIR") or ROOT / "build" / "release")


def helper(name, folder="python/native", option="KORVAN_BUILD_TESTS"):
    """A C helper of a build with the tests (-DKORVAN_BUILD_TESTS=ON), or another program of the
    build; without one the test is skipped, saying so, unless KORVAN_REQUIRE_HELPERS is set
    (scripts/test.sh sets it)."""
    path = BUILD / folder / name
    if not path.is_file():
        why = (f"{path} is missing: it comes with a build configured with "
               f"-D{option}=ON (cmake --build {BUILD})")
        if os.environ.get("KORVAN_REQUIRE_HELPERS"):
            pytest.fail(why)
        pytest.skip(why)
    return path


@pytest.fixture(scope="session")
def c_layout():
    """{record: (size, {field: (offset, size)})} as the C compiler lays the records out."""
    output = subprocess.run(
        [helper("korvan_py_layout")], check=True, capture_output=True, text=True
    ).stdout
    records = {}
    for line in output.splitlines():
        words = line.split()
        if words[0] == "record":
            fields = {}
            records[words[1]] = (int(words[2]), fields)
        else:
            fields[words[1]] = (int(words[2]), int(words[3]))
    return records
