"""Finding and loading the two libraries: the host layer first, then the module.

The module (libkorvan.so) imports the platform services TaskTiming, MemoryRequest and
MemoryRelease. The host layer (libkorvan_host.so) exports them, so it is loaded with RTLD_GLOBAL
before the module, and the module binds to it when it is loaded.
"""

import ctypes
import json
import os
from pathlib import Path

MODULE_FILE = "libkorvan.so"
HOST_FILE = "libkorvan_host.so"
ENVIRONMENT = "KORVAN_LIB_DIR"


class ModuleNotFound(ImportError):
    """The module or the host layer is not where the front looks for them."""


def candidate_directories():
    """Where the libraries are looked for, in order, with a word on why each is looked at.

    With KORVAN_LIB_DIR set, only there. Otherwise next to the package (copies of the libraries
    put into it before installing), then, for the package in its source tree, that tree's
    release build.
    """
    named = os.environ.get(ENVIRONMENT)
    if named:
        return [(Path(named), ENVIRONMENT)]
    package = Path(__file__).resolve().parent
    candidates = [(package, "next to the package")]
    if (package.parent / "pyproject.toml").is_file():  # python/korvan in the source tree
        candidates.append(
            (package.parent.parent / "build" / "release", "the source tree's release build")
        )
    return candidates


def find_directory():
    looked = []
    for directory, why in candidate_directories():
        if (directory / MODULE_FILE).is_file() and (directory / HOST_FILE).is_file():
            return directory
        looked.append(f"{directory} ({why})")
    raise ModuleNotFound(
        f"korvan: cannot find {MODULE_FILE} and {HOST_FILE}; looked in: "
        + "; ".join(looked)
        + f". Build them (cmake --build build/release) or set {ENVIRONMENT} to the folder "
        "that holds them."
    )


COLUMN_FIELDS = [
    ("data", ctypes.c_size_t),
    ("field", ctypes.c_size_t),
    ("size", ctypes.c_uint32),
    ("stride", ctypes.c_uint32),
    ("indirect", ctypes.c_uint32),
]


class KorvanHostColumn(ctypes.Structure):
    """One column of a run, as host/korvan_host.h declares it."""

    _fields_ = COLUMN_FIELDS


class Libraries:
    """The loaded host layer and module, with the host layer's C interface bound."""

    def __init__(self):
        self.directory = find_directory()
        try:
            self.host = ctypes.CDLL(str(self.directory / HOST_FILE), mode=ctypes.RTLD_GLOBAL)
            self.module = ctypes.CDLL(str(self.directory / MODULE_FILE))
        except OSError as failure:
            raise ModuleNotFound(
                f"korvan: cannot load the libraries in {self.directory}: {failure}"
            ) from failure

        self.host.KorvanHostDescription.restype = ctypes.c_char_p
        self.host.KorvanHostDescription.argtypes = []
        self.host.KorvanHostOutstandingBlocks.restype = ctypes.c_size_t
        self.host.KorvanHostOutstandingBlocks.argtypes = []
        self.host.KorvanHostNotFiniteFields.restype = ctypes.c_size_t
        self.host.KorvanHostNotFiniteFields.argtypes = [
            ctypes.c_char_p,
            ctypes.c_void_p,
            ctypes.c_char_p,
            ctypes.c_size_t,
        ]
        self.run = self.host.KorvanHostRun
        self.run.restype = None
        self.run.argtypes = [
            ctypes.c_void_p,
            ctypes.c_void_p,
            ctypes.c_uint32,
            ctypes.c_size_t,
            ctypes.POINTER(KorvanHostColumn),
            ctypes.c_size_t,
            ctypes.POINTER(KorvanHostColumn),
            ctypes.c_size_t,
        ]
        self.description = json.loads(self.host.KorvanHostDescription().decode("utf-8"))
        column = self.description["column"]
        laid = {name: getattr(KorvanHostColumn, name).offset for name, _ in COLUMN_FIELDS}
        if ctypes.sizeof(KorvanHostColumn) != column["size"] or laid != column["offsets"]:
            raise ModuleNotFound(
                f"korvan: {HOST_FILE} lays out its run columns as {column}, not as this package"
            )

    def entry_address(self, name):
        """The address of an entry of the module."""
        try:
            entry = getattr(self.module, name)
        except AttributeError:
            raise ModuleNotFound(
                f"korvan: {self.directory / MODULE_FILE} does not export {name}: the module and "
                f"{HOST_FILE} come from different builds"
            ) from None
        return ctypes.cast(entry, ctypes.c_void_p).value

    def not_finite_fields(self, block, record_address):
        """The fields of a block's record that its StatusCode is about and that are not finite,
        as the host layer names them ("Gain is NaN"); "" when there are none."""
        name = block.encode("utf-8")
        text = ctypes.create_string_buffer(256)
        length = self.host.KorvanHostNotFiniteFields(name, record_address, text, len(text))
        if length >= len(text):
            text = ctypes.create_string_buffer(length + 1)
            self.host.KorvanHostNotFiniteFields(name, record_address, text, len(text))
        return text.value.decode("utf-8")

    def outstanding_blocks(self):
        return self.host.KorvanHostOutstandingBlocks()
