"""Finding and loading the three libraries: the host layer first, then the module and the
front's native helper.

The module (libkorvan.so) imports the platform services TaskTiming, MemoryRequest and
MemoryRelease. The host layer (libkorvan_host.so) exports them, so it is loaded with RTLD_GLOBAL
before the module, and the module binds to it when it is loaded. The native helper
(libkorvan_python.so) runs loops of wired blocks and korvan-sim's analysis of a loop.
"""

import ctypes
import json
import os
import shutil
import subprocess
from pathlib import Path

MODULE_FILE = "libkorvan.so"
HOST_FILE = "libkorvan_host.so"
NATIVE_FILE = "libkorvan_python.so"
LIBRARY_FILES = (MODULE_FILE, HOST_FILE, NATIVE_FILE)
ENVIRONMENT = "KORVAN_LIB_DIR"


class ModuleNotFound(ImportError):
    """The module or the host layer is not where the front looks for them."""


def _installed_directory(package):
    """The library folder of the prefix that cmake --install put this package into, or None."""
    try:
        from . import _installed
    except ImportError:
        return None
    return (package / _installed.LIBRARY_DIRECTORY).resolve()


def _pkg_config_directory():
    """The library folder pkg-config names for korvan-host (PKG_CONFIG_PATH as for C), or None
    with the reason."""
    program = shutil.which("pkg-config")
    if program is None:
        return None, "no pkg-config on PATH"
    try:
        found = subprocess.run(
            [program, "--variable=libdir", "korvan-host"],
            capture_output=True, text=True, timeout=10, check=False,
        )
    except (OSError, subprocess.SubprocessError) as failure:
        return None, f"pkg-config failed: {failure}"
    if found.returncode != 0 or not found.stdout.strip():
        where = os.environ.get("PKG_CONFIG_PATH")
        return None, "pkg-config knows no korvan-host" + (
            f" (PKG_CONFIG_PATH={where})" if where else " (PKG_CONFIG_PATH not set)"
        )
    return Path(found.stdout.strip()).resolve(), None


def candidate_directories():
    """Where the libraries are looked for, in order, with a word on why each is looked at.

    With KORVAN_LIB_DIR set, only there: a folder named outright wins over any found. Otherwise
    next to the package (copies of the libraries put into it before installing), the library
    folder of the prefix the package was installed into by cmake --install, the one pkg-config
    names for korvan-host, and, for the package in its source tree, that tree's build/release.
    Places that name no folder are listed with their reason as (None, why).
    """
    named = os.environ.get(ENVIRONMENT)
    if named:
        return [(Path(named), ENVIRONMENT)]
    package = Path(__file__).resolve().parent
    candidates = [(package, "next to the package")]
    installed = _installed_directory(package)
    if installed is not None:
        candidates.append((installed, "the prefix the package was installed into"))
    directory, why = _pkg_config_directory()
    candidates.append((directory, "pkg-config korvan-host" if directory else why))
    if (package.parent / "pyproject.toml").is_file():  # python/korvan in the source tree
        candidates.append(
            (package.parent.parent / "build" / "release", "the source tree's release build")
        )
    return candidates


def find_directory():
    looked = []
    for directory, why in candidate_directories():
        if directory is None:
            looked.append(why)
            continue
        if all((directory / name).is_file() for name in LIBRARY_FILES):
            return directory
        looked.append(f"{directory} ({why})")
    raise ModuleNotFound(
        f"korvan: cannot find {', '.join(LIBRARY_FILES)}; looked in: "
        + "; ".join(looked)
        + f". Build them (cmake --build build/release) and install them (cmake --install "
        f"build/release --prefix PREFIX), or set {ENVIRONMENT} to the folder that holds them."
    )


COLUMN_FIELDS = [
    ("data", ctypes.c_size_t),
    ("field", ctypes.c_size_t),
    ("size", ctypes.c_uint32),
    ("stride", ctypes.c_uint32),
    ("indirect", ctypes.c_uint32),
]


class KorvanHostColumn(ctypes.Structure):
    """One column of a run, as include/korvan_host.h declares it."""

    _fields_ = COLUMN_FIELDS


class KorvanPyTerm(ctypes.Structure):
    """One term of a wire of a loop, as python/native/korvan_python.h declares it."""

    _fields_ = [
        ("source", ctypes.c_size_t),
        ("type", ctypes.c_uint32),
        ("stride", ctypes.c_uint32),
        ("factor", ctypes.c_double),
    ]


class KorvanPyWire(ctypes.Structure):
    _fields_ = [
        ("target", ctypes.c_size_t),
        ("type", ctypes.c_uint32),
        ("copy", ctypes.c_uint32),
        ("size", ctypes.c_uint32),
        ("termCount", ctypes.c_uint32),
        ("firstTerm", ctypes.c_size_t),
        ("offset", ctypes.c_double),
    ]


class KorvanPyCall(ctypes.Structure):
    _fields_ = [
        ("entry", ctypes.c_void_p),
        ("record", ctypes.c_void_p),
        ("cycleMicroseconds", ctypes.c_uint32),
        ("every", ctypes.c_uint32),
        ("wait", ctypes.c_uint32),
        ("firstWire", ctypes.c_size_t),
        ("wireCount", ctypes.c_size_t),
        ("update", ctypes.c_size_t),
        ("updateOld", ctypes.c_size_t),
        ("calls", ctypes.c_size_t),
    ]


class KorvanPyRobustness(ctypes.Structure):
    _fields_ = [
        ("maxSensitivity", ctypes.c_double),
        ("gainMargin", ctypes.c_double),
        ("phaseMargin", ctypes.c_double),
        ("hasGainMargin", ctypes.c_uint8),
        ("hasPhaseMargin", ctypes.c_uint8),
        ("stable", ctypes.c_uint8),
    ]


class KorvanPyFigures(ctypes.Structure):
    _fields_ = [
        ("overshoot", ctypes.c_double),
        ("peakDeviation", ctypes.c_double),
        ("riseTime", ctypes.c_double),
        ("settlingTime", ctypes.c_double),
        ("iae", ctypes.c_double),
        ("hasOvershoot", ctypes.c_uint8),
        ("hasPeakDeviation", ctypes.c_uint8),
        ("hasRiseTime", ctypes.c_uint8),
        ("hasSettlingTime", ctypes.c_uint8),
    ]


NATIVE_STRUCTURES = (KorvanPyTerm, KorvanPyWire, KorvanPyCall, KorvanPyRobustness, KorvanPyFigures)


def _bind(function, restype, *argtypes):
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


class Libraries:
    """The loaded host layer, module and native helper, with their C interfaces bound."""

    def __init__(self):
        self.directory = find_directory()
        try:
            self.host = ctypes.CDLL(str(self.directory / HOST_FILE), mode=ctypes.RTLD_GLOBAL)
            self.module = ctypes.CDLL(str(self.directory / MODULE_FILE))
            self.native = ctypes.CDLL(str(self.directory / NATIVE_FILE))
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
        self._bind_native()
        self.description = json.loads(self.host.KorvanHostDescription().decode("utf-8"))
        column = self.description["column"]
        laid = {name: getattr(KorvanHostColumn, name).offset for name, _ in COLUMN_FIELDS}
        if ctypes.sizeof(KorvanHostColumn) != column["size"] or laid != column["offsets"]:
            raise ModuleNotFound(
                f"korvan: {HOST_FILE} lays out its run columns as {column}, not as this package"
            )

    def _bind_native(self):
        native = self.native
        pointer = ctypes.POINTER
        double = ctypes.c_double
        size = ctypes.c_size_t
        self.run_loop = _bind(
            native.KorvanPyRunLoop, None, pointer(KorvanPyCall), size, pointer(KorvanPyWire),
            pointer(KorvanPyTerm), pointer(KorvanHostColumn), size, size,
        )
        self.analyse = _bind(
            native.KorvanPyAnalyse, ctypes.c_int, pointer(double), pointer(double), size, size,
            double, pointer(KorvanPyRobustness),
        )
        series = (pointer(double), pointer(double), pointer(double), size, double)
        self.setpoint_figures = _bind(
            native.KorvanPySetPointFigures, None, *series, double, double, double,
            pointer(KorvanPyFigures),
        )
        self.load_figures = _bind(
            native.KorvanPyLoadFigures, None, *series, double, double, pointer(KorvanPyFigures)
        )
        sizes = (ctypes.c_size_t * len(NATIVE_STRUCTURES))()
        _bind(native.KorvanPyStructureSizes, None, ctypes.c_void_p)(sizes)
        laid = {s.__name__: ctypes.sizeof(s) for s in NATIVE_STRUCTURES}
        if list(sizes) != list(laid.values()):
            raise ModuleNotFound(
                f"korvan: {NATIVE_FILE} lays out its structures in {list(sizes)} bytes, not as "
                f"this package: {laid}"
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
