"""Status codes as an IntEnum made from the library's one list of them."""

import enum


class _StatusCode(enum.IntEnum):
    """A block's StatusCode: the member's name is the C constant's without the prefix Korvan."""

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
        code = f"0x{self.value & 0xFFFFFFFF:08X}"
        return f"{self.name} ({code}, {self.severity}): {named}{self.meaning}"

    def __str__(self):
        return self.describe()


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
