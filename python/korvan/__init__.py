"""Korvan's blocks from Python: the very module a PLC runs, through ctypes and NumPy.

    import korvan
    pt1 = korvan.PT1(Gain=2.0, TimeConstant=0.5, cycle=0.01)
    pt1.In = 1.0
    pt1.step()
    pt1.Out
    pt1.run(In=np.ones(1000))["Out"]

Every block of the module is a class here (korvan.PID, korvan.PT1, ... korvan.PWMSchedule), its
fields attributes by the record's names, and its calls the module's own entry with the object's
own cycle time. korvan.Loop wires blocks into a loop that runs in C; korvan.robustness,
korvan.setpoint_figures and korvan.load_figures are korvan-sim's analysis of a loop. The classes,
their records and korvan.Status are made when the package is imported, from the description that
the host layer (libkorvan_host.so) gives of the records and status codes; the libraries are found
as korvan._library.candidate_directories() says.
"""

import json
from pathlib import Path

from . import _library, _records, analysis, blocks, loop, status

_libraries = _library.Libraries()
# korvan.h's comment of each field, {record: {field: comment}}, written by scripts/docs.sh.
_comments = json.loads((Path(__file__).parent / "field_comments.json").read_text("utf-8"))
_record_set = _records.Records(_libraries.description)

Status = status.make_status(_libraries.description)
Model = blocks.Model
Result = blocks.Result
Loop = loop.Loop
Robustness = analysis.Robustness
Figures = analysis.Figures
robustness = analysis.robustness
setpoint_figures = analysis.setpoint_figures
load_figures = analysis.load_figures
UnknownFieldError = blocks.UnknownFieldError
BlockError = blocks.BlockError
ParameterError = blocks.ParameterError
ModuleNotFound = _library.ModuleNotFound

__version__ = _libraries.description["version"]
VERSION = __version__
LIMITS = dict(_libraries.description["limits"])
LIBRARY_DIRECTORY = _libraries.directory

BLOCKS = {}
for _block in _libraries.description["blocks"]:
    BLOCKS[_block["name"]] = blocks.make_block_class(
        _libraries, _record_set, Status, _block, _comments.get(_block["record"])
    )
    globals()[_block["name"]] = BLOCKS[_block["name"]]
del _block


def description():
    """The host layer's description of the types, records, blocks, status codes and limits."""
    return _libraries.description


def outstanding_memory_blocks():
    """Blocks of platform memory that blocks hold now (the time delay's, the schedule's)."""
    return _libraries.outstanding_blocks()


__all__ = ["BLOCKS", "BlockError", "Figures", "LIMITS", "Loop", "Model", "ModuleNotFound"]
__all__ += ["ParameterError", "Result", "Robustness", "Status", "UnknownFieldError", "VERSION"]
__all__ += ["load_figures", "robustness", "setpoint_figures"]
__all__ += list(BLOCKS)
