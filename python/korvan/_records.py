"""The records as ctypes structures, made from the host layer's description of them.

Nothing here names a field or a record: every structure is built from the description's list of
fields (name, type, count), and its layout is then held against the offsets and sizes that the C
compiler gave the description. A structure that disagrees is never used.
"""

import ctypes
from dataclasses import dataclass

import numpy as np

_CTYPES = {
    ("bool", 1): ctypes.c_uint8,
    ("unsigned", 1): ctypes.c_uint8,
    ("unsigned", 2): ctypes.c_uint16,
    ("unsigned", 4): ctypes.c_uint32,
    ("unsigned", 8): ctypes.c_uint64,
    ("address", 4): ctypes.c_uint32,
    ("address", 8): ctypes.c_uint64,
    ("signed", 1): ctypes.c_int8,
    ("signed", 2): ctypes.c_int16,
    ("signed", 4): ctypes.c_int32,
    ("signed", 8): ctypes.c_int64,
    ("float", 4): ctypes.c_float,
    ("float", 8): ctypes.c_double,
}


class LayoutMismatch(ImportError):
    """A structure built from the description does not lie as the C compiler laid it out."""


@dataclass(frozen=True)
class ElementType:
    name: str  # as korvan.h names it: "REAL", "BOOL", ...
    kind: str  # "bool", "unsigned", "signed", "float" or "address"
    size: int
    ctype: type
    dtype: np.dtype  # the NumPy type of the same layout

    @property
    def limits(self):
        """The range of an integer type, as (lowest, highest)."""
        bits = 8 * self.size
        if self.kind == "signed":
            return -(1 << (bits - 1)), (1 << (bits - 1)) - 1
        return 0, (1 << bits) - 1


@dataclass(frozen=True)
class Field:
    name: str
    type: str  # the element type's name, elementary or a member record
    count: int  # 1, or the length of an array
    role: str  # Input, Parameter, Output, Internal, Record or Member
    offset: int
    size: int
    element: ElementType = None  # None for a member record

    @property
    def writable(self):
        """Fields the application writes. Addresses are the front's to set, never the user's."""
        return self.role in ("Input", "Parameter") and self.element is not None and (
            self.element.kind != "address"
        )

    @property
    def dtype(self):
        return self.element.dtype

    @property
    def shape(self):
        """The shape of one cycle's value: () for a single value, (count,) for an array."""
        return () if self.count == 1 else (self.count,)


def _dtype_of(kind, size):
    """The NumPy type in the host's own byte order, as the record holds its values."""
    if kind == "bool":
        return np.dtype(np.bool_)
    return np.dtype({"float": "f", "signed": "i"}.get(kind, "u") + str(size))


class Records:
    """Every record of the description as a ctypes structure, with its fields by name."""

    def __init__(self, description):
        self.types = {}
        for entry in description["types"]:
            key = (entry["kind"], entry["size"])
            if key not in _CTYPES:
                raise LayoutMismatch(f"korvan: no ctypes type for {entry['name']} {key}")
            self.types[entry["name"]] = ElementType(
                entry["name"], entry["kind"], entry["size"], _CTYPES[key], _dtype_of(*key)
            )
        self.structures = {}
        self.fields = {}
        # Member records come first in the description, so that a block record finds them made.
        for record in description["records"]:
            self._build(record)

    def _build(self, record):
        fields = {}
        members = []
        for entry in record["fields"]:
            element = self.types.get(entry["type"])
            ctype = element.ctype if element else self.structures[entry["type"]]
            if entry["count"] != 1:
                ctype = ctype * entry["count"]
            members.append((entry["name"], ctype))
            fields[entry["name"]] = Field(
                entry["name"],
                entry["type"],
                entry["count"],
                entry["role"],
                entry["offset"],
                entry["size"],
                element,
            )
        structure = type(record["name"], (ctypes.Structure,), {"_fields_": members})
        for field in fields.values():
            laid = getattr(structure, field.name)
            if (laid.offset, laid.size) != (field.offset, field.size):
                raise LayoutMismatch(
                    f"korvan: {record['name']}.{field.name} lies at {laid.offset} "
                    f"({laid.size} bytes) in ctypes, at {field.offset} ({field.size} bytes) in C"
                )
        if ctypes.sizeof(structure) != record["size"]:
            raise LayoutMismatch(
                f"korvan: {record['name']} is {ctypes.sizeof(structure)} bytes in ctypes, "
                f"{record['size']} in C"
            )
        self.structures[record["name"]] = structure
        self.fields[record["name"]] = fields
