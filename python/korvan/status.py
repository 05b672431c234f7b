"""Status codes as an IntEnum made from the library's one list of them."""

import enum


_DINT_SPAN = 1 << 32


def _as_dint(value):
    """A code as the DINT StatusCode holds it: the unsigned hex the pages print (0xC0F0000B)
    is the same code as its signed reading (-1058013173)."""
    if isinstance(value, int) and not isinstance(value, bool) and 1 << 31 <= value < _DINT_SPAN:
        return value - _DINT_SPAN
    return value


class _StatusCode(enum.IntEnum):
    """A block's StatusCode: the member's name is the C constant's without the prefix Korvan.

    A member is the signed DINT, and is also made from and equal to the unsigned code the pages
    print: Status(0xC0F0000B) is Status.ErrPidOutputLimits, which == 0xC0F0000B.
    """

    @classmethod
    def _missing_(cls, value):
        signed = _as_dint(value)
        return None if signed is value else cls._value2member_map_.get(signed)

    def __eq__(self, other):
        return int(self) == _as_dint(other) if isinstance(other, int) else NotImplemented

    def __ne__(self, other):
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal

    __hash__ = enum.IntEnum.__hash__

    @property
    def code(self):
        """The code as the pages print it, unsigned: 0xC0F0000B."""
        return self.value % _DINT_SPAN

    @property
    def meaning(self):
        """When the code is raised, in plain words."""
        return _DETAILS[self.value][0]

    @property
    def severity(self):
        """'information', 'warning', 'error', or 'none' for NoStatus."""
        return _DETAILS[self.value][1]

    @property
    def blocks(self):
        """The blocks that raise the code, by class name."""
        return _DETAILS[self.value][2]

    def describe(self, not_finite=""):
        """The code in words; not_finite, the fields that are not finite, goes before the meaning:
        "ErrParameterNotFinite (0xC0F00436, error): Gain is NaN: a parameter is not ..."."""
        named = f"{not_finite}: " if not_finite else ""
        code = f"0x{self.code:08X}"
        return f"{self.name} ({code}, {self.severity}): {named}{self.meaning}"

    def __str__(self):
        return self.describe()

    def __repr__(self):
        # The code as the pages print it: <Status.ErrPidOutputLimits: 0xC0F0000B>.
        return f"<{type(self).__name__}.{self.name}: 0x{self.code:08X}>"


_DETAILS = {}

# Code 0 is the C list's KorvanStatusNone; "None" cannot be a member name that Python reads.
NO_STATUS = "NoStatus"


def make_status(description):
    _DETAILS[0] = (description["no_status"], "none", ())
    members = [(NO_STATUS, 0)]
    for code in description["status"]:
        _DETAILS[code["value"]] = (code["meaning"], code["severity"].lower(), tuple(code["blocks"]))
        members.append((code["name"], code["value"]))
    status = _StatusCode("Status", members, module=__name__.rsplit(".", 1)[0])
    status.__doc__ = (
        "A block's StatusCode. Members carry .meaning, .severity and .blocks; 0 is NoStatus, "
        "and warnings and errors are negative, as StatusCode reads as a DINT."
    )
    return status
