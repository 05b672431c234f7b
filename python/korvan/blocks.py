"""One class per block of the module, made from the description of the blocks and records.

An object owns one zero-filled record and calls its block's entry with it, each call with the
object's own cycle time in force. Everything the block does is the module's own code: these
classes only move values in and out of the record. NaN and infinities go in as they are: the
block refuses such a parameter with a status code, and shows WarnInputNotFinite for such an
input sample, which the filters run on as the last good one and the controllers skip;
status_text names the fields.
"""

import ctypes
import difflib
import math
import numbers
import operator
import re
import threading
from dataclasses import dataclass

import numpy as np

from ._library import KorvanHostColumn


class UnknownFieldError(AttributeError):
    """A field name that the block's record does not have."""


class BlockError(RuntimeError):
    """A block reported an error (or, with raise_on="warning", a warning): .status is the code,
    .block the block's name, .call the call of a run() that reported it (None for one call)."""

    def __init__(self, message, block, status, call=None):
        super().__init__(message)
        self.block = block
        self.status = status
        self.call = call


class ParameterError(BlockError, ValueError):
    """configure() gave the block parameters that it refused; the old set goes on, or, on the
    enable edge, the block stays inactive."""


_RAISE_LEVELS = {None: (), "error": ("error",), "warning": ("error", "warning")}
_REFUSED = ("error", "warning", "information", "none")  # configure(): whatever refused it
# The largest count of calls the host layer's run takes (its size_t).
_MOST_CALLS = (1 << (8 * ctypes.sizeof(ctypes.c_size_t))) - 1


def _unknown(block_name, name, candidates):
    # Case does not count: "inn" is nearest to "In".
    folded = {candidate.lower(): candidate for candidate in candidates}
    close = difflib.get_close_matches(name.lower(), folded, n=1, cutoff=0.6)
    hint = (
        f"; did you mean '{folded[close[0]]}'?" if close else f" (see korvan.{block_name}.fields)"
    )
    return UnknownFieldError(f"{block_name} has no field '{name}'{hint}")


def _microseconds(cycle):
    """The platform reports cycle times in whole microseconds."""
    if isinstance(cycle, bool) or not isinstance(cycle, numbers.Real):
        raise TypeError(f"cycle is the task cycle time in seconds, got {cycle!r}")
    exact = float(cycle) * 1e6
    microseconds = round(exact) if math.isfinite(exact) else 0
    if not 1 <= microseconds <= 0xFFFFFFFF or abs(exact - microseconds) > 1e-6 * microseconds:
        raise ValueError(
            "cycle must be a whole number of microseconds from 1e-6 s to about 4295 s, "
            f"got {cycle!r}"
        )
    return microseconds


class Result(dict):
    """What a run recorded, {name: NumPy array, one row per call}, and .time: the time of each
    call in seconds, counted from the object's first call (a loop's: from its first tick)."""

    def __init__(self, values, start, step, n):
        super().__init__(values)
        # Whole microseconds, so that the times are the decimals they stand for (7.79 s).
        self._clock = (start, step, n)

    @property
    def time(self):
        start, step, n = self._clock
        return (start + step * np.arange(n, dtype=np.float64)) / 1e6


def empty(what, n, shape, dtype):
    """An array of n rows for a run's recording, or a MemoryError that says what to do: a run of
    more calls than memory can record may still be made, recording less."""
    try:
        return np.empty((n,) + tuple(shape), dtype)
    except (MemoryError, ValueError):
        row = int(np.prod(shape, dtype=np.int64)) * np.dtype(dtype).itemsize
        raise MemoryError(
            f"{what}: recording it over {n} calls takes {n * row} bytes; record less "
            "(outputs=[] records nothing) or run in pieces. Nothing was called."
        ) from None


# ---- Values in and out of the record --------------------------------------------------------

_ACCEPTED_KINDS = {"float": "biuf", "bool": "biu", "signed": "biu", "unsigned": "biu"}


def coerce(block_name, field, values):
    """Values for a field as a contiguous array in the field's own layout, or an error.

    Floats are rounded to the field's precision as C rounds them: NaN and infinities stay, and a
    value beyond the REAL range becomes an infinity, for the block to refuse or skip. Integer and
    truth values are taken as they are, and refused when they do not fit. Any other kind of value
    is refused.
    """
    kind = field.element.kind
    if isinstance(values, int) and not isinstance(values, bool):
        # Python's integers can be wider than any NumPy type.
        values = float(values) if kind == "float" else _checked_integer(block_name, field, values)
    array = np.asarray(values)
    if array.dtype.kind not in _ACCEPTED_KINDS[kind]:
        wanted = {
            "float": "numbers",
            "bool": "truth values (bool or int)",
            "signed": "integers",
            "unsigned": "integers",
        }[kind]
        raise TypeError(
            f"{block_name}.{field.name} ({field.type}) takes {wanted}, got {array.dtype} "
            f"({values!r:.60})"
        )
    # np.asarray with order="C", not np.ascontiguousarray: that would make a single value 1-D.
    if kind == "bool":
        return np.asarray(array != 0, order="C")
    if kind != "float" and array.size:
        _checked_integer(block_name, field, int(array.min()))
        _checked_integer(block_name, field, int(array.max()))
    with np.errstate(over="ignore"):
        return np.asarray(array, dtype=field.dtype, order="C")


def _checked_integer(block_name, field, value):
    lowest, highest = field.element.limits
    if not lowest <= value <= highest:
        raise ValueError(
            f"{block_name}.{field.name} ({field.type}) takes {lowest} ... {highest}, got {value}"
        )
    return value


def _read(value, field, member_fields):
    """A field's value as Python sees it: bool, int, float, a NumPy array, or a dict."""
    if field.element is None:
        return {
            name: _read(getattr(value, name), member, member_fields)
            for name, member in member_fields[field.type].items()
        }
    if field.count != 1:
        return np.ctypeslib.as_array(value).astype(field.dtype, copy=True)
    if field.element.kind == "bool":
        return bool(value)
    return value


@dataclass(frozen=True)
class Model:
    """A published transfer function G = (b0 + b1 x + ... ) / (a0 + a1 x + ...).

    numerator and denominator hold the six published coefficients in ascending powers (the REAL
    values, exactly, as float64). sample_time is None for a continuous function (x = s) and the
    sample time in seconds for a discrete one (x = z). dead_time, in seconds, is a dead time in
    series, e^(-dead_time s): the time delay's model is 1 with its realised delay.
    """

    numerator: np.ndarray
    denominator: np.ndarray
    sample_time: float = None
    dead_time: float = 0.0

    def at(self, x):
        """G evaluated at x (s, or z): a number or an array like x."""
        polyval = np.polynomial.polynomial.polyval
        value = polyval(x, self.numerator) / polyval(x, self.denominator)
        return value * np.exp(-self.dead_time * np.asarray(x)) if self.dead_time else value

    def descending(self):
        """Numerator and denominator in descending powers without leading zeros, as scipy wants."""
        return tuple(
            (np.trim_zeros(c, "b")[::-1] if np.any(c) else np.zeros(1))
            for c in (self.numerator, self.denominator)
        )

    def scipy(self):
        """The model as a scipy.signal.TransferFunction (with dt for a discrete one)."""
        from scipy import signal

        if self.dead_time:
            raise ValueError(
                f"the model holds a dead time of {self.dead_time:g} s, which a scipy "
                "TransferFunction cannot: use Model.at(), or korvan.robustness() for the loop"
            )
        numerator, denominator = self.descending()
        if not np.any(denominator):
            raise ValueError(
                "the published denominator is all zero (a PID without integral action publishes "
                "one): scipy cannot make a transfer function of it"
            )
        if self.sample_time is None:
            return signal.TransferFunction(numerator, denominator)
        return signal.TransferFunction(numerator, denominator, dt=self.sample_time)


_NO_COLUMNS = (KorvanHostColumn * 1)()


def _next_rows(columns):
    """The columns from their second row on."""
    return [KorvanHostColumn(c.data + c.stride, c.field, c.size, c.stride, c.indirect)
            for c in columns]


class Block:
    """The common part of every block class; the classes are made by make_block_class."""

    name = None  # the block, as in korvan_records.h: "PT1"
    entry = None  # the module's entry: "KorvanPT1"
    variant = None  # the frame the block runs: "A" ... "D"
    fields = {}  # the record's fields by name
    # The per-channel arrays the block exchanges by address, by name (ChannelArrays has them).
    CHANNEL_INPUTS = {}
    CHANNEL_OUTPUTS = {}
    _Record = None  # the record's ctypes structure
    _records = None  # every record of the description (korvan._records.Records)
    _library = None
    _entry_address = None
    _owned = ()  # (offset, size) of every address the block sets: into memory of its own

    def __init__(self, *, cycle, raise_on=None, **values):
        """A block with its record zero-filled, then the given fields written.

        cycle is the task cycle time in seconds that the block gets on every call. Enable is
        written TRUE unless values say otherwise, so that the first call is the enable edge that
        takes the parameters. raise_on="error" (or "warning") makes step() and run() raise
        korvan.BlockError when a call ends with such a status; by default they never raise.
        """
        object.__setattr__(self, "_raise_on", None)
        object.__setattr__(self, "_given", set())
        object.__setattr__(self, "_record", self._Record())
        object.__setattr__(self, "_address", ctypes.addressof(self._record))
        # ctypes lets other threads run during a call: calls, and changes of the arrays whose
        # addresses the record holds, take turns.
        object.__setattr__(self, "_lock", threading.RLock())
        object.__setattr__(self, "_cycle", _microseconds(cycle))
        # Microseconds of the calls made so far: the time of the next call.
        object.__setattr__(self, "_elapsed", 0)
        # A set that configure() wrote waits for the next call, which is then its Update edge.
        object.__setattr__(self, "_armed", False)
        self.raise_on = raise_on
        values.setdefault("Enable", True)
        for name, value in values.items():
            setattr(self, name, value)

    @property
    def raise_on(self):
        """None (the default: calls never raise, as in C), "error" or "warning": the status
        severity from which step() and run() raise korvan.BlockError."""
        return self._raise_on

    @raise_on.setter
    def raise_on(self, level):
        if level not in _RAISE_LEVELS:
            raise ValueError(f"raise_on takes None, 'error' or 'warning', got {level!r}")
        object.__setattr__(self, "_raise_on", level)

    # -- fields as attributes --

    def __getattr__(self, name):
        # Only called for names that are neither fields nor attributes of the class.
        if name.startswith("_"):
            raise AttributeError(name)
        raise _unknown(self.name, name, self._names())

    def __setattr__(self, name, value):
        # Fields and the cycle are properties; anything else would only hide a typo.
        if name.startswith("_") or isinstance(getattr(type(self), name, None), property):
            object.__setattr__(self, name, value)
            return
        if hasattr(type(self), name):
            raise AttributeError(f"{self.name}.{name} is no field: it cannot be set")
        raise _unknown(self.name, name, self._names())

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self._names()))

    @classmethod
    def _names(cls):
        return list(cls.fields)

    def _field(self, name):
        field = self.fields.get(name)
        if field is None:
            raise _unknown(self.name, name, self._names())
        return field

    def _get_field(self, field):
        return _read(getattr(self._record, field.name), field, self._records.fields)

    def _set_field(self, field, value):
        if not field.writable:
            raise AttributeError(_read_only_reason(self.name, field))
        values = coerce(self.name, field, value)
        if values.shape != field.shape:
            if field.count == 1 or values.ndim != 1 or len(values) > field.count:
                raise ValueError(
                    f"{self.name}.{field.name} takes "
                    + ("one value" if field.count == 1 else f"up to {field.count} values")
                    + f", got shape {values.shape}"
                )
            # Coefficients above the ones given are 0.
            values = np.concatenate([values, np.zeros(field.count - len(values), field.dtype)])
        ctypes.memmove(self._address + field.offset, values.ctypes.data, field.size)
        self._given.add(field.name)

    @property
    def cycle(self):
        """The task cycle time in seconds that the block gets on every call."""
        return self._cycle / 1e6

    @cycle.setter
    def cycle(self, seconds):
        object.__setattr__(self, "_cycle", _microseconds(seconds))

    @property
    def status(self):
        """StatusCode as a korvan.Status member (with .meaning), or the int if it is no code."""
        code = self._record.StatusCode
        try:
            return self._Status(code)
        except ValueError:
            return code

    @property
    def not_finite(self):
        """The fields that StatusCode is about and that are not finite, as text, or "".

        With WarnInputNotFinite the inputs that are NaN or infinite ("ActValue is NaN"); with any
        other warning or error the parameters that are NaN, and those that are infinite where the
        code is about them (ErrParameterNotFinite, or a code whose meaning names the field: an
        infinite output limit may be taken as no limit). Read from the record as it is now.
        """
        with self._lock:
            return self._library.not_finite_fields(self.name, self._address)

    @property
    def status_text(self):
        """StatusCode in words, naming the fields that are not finite before the meaning:
        "ErrPidGainNegative (0xC0F00005, error): Gain is NaN: PID: Gain < 0"."""
        status = self.status
        if isinstance(status, self._Status):
            return status.describe(self.not_finite) + self._never_given(status)
        return f"0x{status & 0xFFFFFFFF:08X} (unknown): not a status code of this library"

    def _never_given(self, status):
        """For a refusal, the parameters its meaning names that were never written: a record
        starts zero-filled, and 0 is seldom what was meant (MinOut = MaxOut = 0 of a PID)."""
        if status.severity not in ("error", "warning"):
            return ""
        words = set(re.findall(r"[A-Za-z]\w*", status.meaning))
        missing = [
            f.name for f in self.fields.values()
            if f.role == "Parameter" and f.name in words and f.name not in self._given
        ]
        if not missing:
            return ""
        return f" ({', '.join(missing)} never given, so 0)"

    # -- calls --

    def _check_before_call(self):
        """Refuses, before any call, what would make the block read past the caller's memory."""

    def _call(self, cycles, inputs=(), outputs=(), update_given=False):
        """cycles calls of the entry. The first call after configure() is the Update edge that
        takes its set; Update is then given back as it was for the calls after it, unless a
        column of the run writes it (update_given: its first row is TRUE, see _input_column)."""
        if type(self._record) is not self._Record:
            raise TypeError(f"{self.name}: the record is not a {self._Record.__name__}")
        record = self._record
        if self._armed and cycles:
            held = record.Update
            record.Update, record.UpdateOld, record.UpdateDone = 1, 0, 0
            self._call_columns(1, inputs, outputs)
            if not update_given:
                record.Update = held
            object.__setattr__(self, "_armed", False)
            cycles -= 1
            inputs, outputs = _next_rows(inputs), _next_rows(outputs)
        self._call_columns(cycles, inputs, outputs)

    def _call_columns(self, cycles, inputs, outputs):
        columns_in = (KorvanHostColumn * len(inputs))(*inputs) if inputs else _NO_COLUMNS
        columns_out = (KorvanHostColumn * len(outputs))(*outputs) if outputs else _NO_COLUMNS
        self._call_entry(self._address, cycles, columns_in, len(inputs), columns_out, len(outputs))
        self._count_calls(cycles)

    def _call_entry(self, address, cycles, columns_in=_NO_COLUMNS, inputs=0,
                    columns_out=_NO_COLUMNS, outputs=0):
        self._library.run(
            self._entry_address, address, self._cycle, cycles, columns_in, inputs, columns_out,
            outputs,
        )

    def _count_calls(self, cycles):
        object.__setattr__(self, "_elapsed", self._elapsed + cycles * self._cycle)

    def _next_edge(self):
        """How the block takes the set in its record: "enable" (its first call, or the first
        after it was disabled), "update" (an Update edge), or "restart" (disabled and enabled
        anew: the time delay, which has no Update, and a block stopped by an error)."""
        record = self._record
        if not record.EnableOld:
            return "enable"
        return "update" if "Update" in self.fields and not record.Error else "restart"

    def _trial(self, edge, read=None):
        """The set in the record taken by the block's own code on a copy of the record, by the
        edge given: (status, refused, the fields its status is about that are not finite,
        read(copy) or None when refused). The copy gets no address of memory the block holds, so
        it requests its own and gives it back: the block and its memory are never touched."""
        scratch = self._Record()
        address = ctypes.addressof(scratch)
        ctypes.memmove(address, self._address, ctypes.sizeof(scratch))
        for offset, size in self._owned:
            ctypes.memset(address + offset, 0, size)
        scratch.Enable = 1
        if edge == "update":
            scratch.Update, scratch.UpdateOld, scratch.UpdateDone = 1, 0, 0
        elif edge == "restart":
            scratch.Enable = 0
            self._call_entry(address, 1)
            scratch.Enable = 1
        self._call_entry(address, 1)
        refused = not scratch.UpdateDone if edge == "update" else bool(scratch.Error)
        status = self._member(scratch.StatusCode)
        status = scratch.StatusCode if status is None else status
        named = self._library.not_finite_fields(self.name, address)
        taken = None if refused or read is None else read(scratch)
        scratch.Enable = 0
        self._call_entry(address, 1)
        return status, refused, named, taken

    def _model_of_set(self, read):
        """read(record) of the set the block runs with; before it has taken one, and while a
        set that configure() wrote waits, of that set, from a trial (ParameterError: refused)."""
        if self._running() and not self._armed:
            return read(self._record)
        status, refused, named, taken = self._trial(self._next_edge(), read)
        if refused:
            self._raise_if_reported(status, levels=_REFUSED, named=named,
                                    what=f"{self.name}.model(): the set is refused")
        return taken

    def step(self):
        """One call of the block's entry, as a task makes it once per cycle."""
        with self._lock:
            self._check_before_call()
            self._call(1)
            self._raise_if_reported(self._record.StatusCode)

    def _member(self, code):
        """The Status member of a code, or None for a code of no member."""
        try:
            return self._Status(int(code))
        except ValueError:
            return None

    def _severity(self, code):
        status = self._member(code)
        return None if status is None else status.severity

    def _raise_if_reported(self, code, call=None, levels=None, named=None, what=None):
        """BlockError when the code's severity is one raise_on (or levels) names. named: the
        fields the code is about that are not finite, where they are not the record's now."""
        levels = _RAISE_LEVELS[self._raise_on] if levels is None else levels
        status = self._member(code)
        if status is not None and status.severity in levels:
            if named is None:
                # Named fields are read from the record as it is now: only for the last call.
                named = "" if call is not None else self.not_finite
            text = status.describe(named)
            when = "" if call is None else f" (call {call} of the run)"
            cls = ParameterError if levels is _REFUSED else BlockError
            message = f"{what or self.name}{when}: {text}{self._never_given(status)}"
            raise cls(message, self.name, status, call)

    def configure(self, cycle=None, **fields):
        """Writes the fields and has the block take them in its next call; returns the status
        that call will show.

        Parameters act only when the block takes them, on the enable edge or an Update edge, as
        in C: `b.Gain = 2` alone waits for one. configure() writes the fields (and the cycle
        time, in seconds), judges the set by the block's own code on a copy of the record, and
        makes the next call (step(), run() or a korvan.Loop) the one that takes it: the enable
        edge if the block has not run yet, else an Update edge (Update is given back as it was).
        That call is a cycle like any other, with the inputs of its cycle: configure() itself
        makes no control step. A block without Update (TimeDelay), or one stopped by an error,
        is disabled now with one call and takes the set on its next enable edge. With Enable
        FALSE nothing is called: the next enable edge takes them. A set the block refuses raises
        korvan.ParameterError with the status in words and is not taken: the old set goes on (or
        the block stays as it is), while the record keeps what was written.
        """
        with self._lock:
            # Everything is checked before anything is written.
            values = {}
            for name, value in fields.items():
                field = self._field(name)
                if name in ("Enable", "Update"):
                    raise ValueError(f"{self.name}.configure makes the edge itself; set {name} "
                                     "as a field")
                if not field.writable:
                    raise AttributeError(_read_only_reason(self.name, field))
                values[name] = coerce(self.name, field, value)
            microseconds = self._cycle if cycle is None else _microseconds(cycle)
            object.__setattr__(self, "_cycle", microseconds)
            for name, value in values.items():
                setattr(self, name, value)
            record = self._record
            if not record.Enable:
                return self.status
            self._check_before_call()
            edge = self._next_edge()
            status, refused, named, _ = self._trial(edge)
            if refused:
                self._raise_if_reported(status, levels=_REFUSED, named=named)
            if edge == "update":
                object.__setattr__(self, "_armed", True)
            elif edge == "restart":
                record.Enable = 0
                self._call(1)
                record.Enable = 1
            self._raise_if_reported(status, named=named)
            return status

    def run(self, n=None, outputs=None, **inputs):
        """n calls in one C loop; returns a korvan.Result, {name: NumPy array of its value after
        each call}, with .time, the time of each call in seconds from the object's first call.

        Each input is a value for every call (as if written once before the run) or an array of
        one value per call. outputs names what to record (any field that holds a value); by
        default the block's outputs. Single values give arrays of shape (n,), arrays (n, count).
        After the run the record holds the last call's state, as after n calls of step(). A call
        whose input is NaN or infinite has StatusCode WarnInputNotFinite: the filters, the time
        delay and the limiter run on the last good input, the controllers and tuners repeat the
        last good call's outputs (the PWM and PFM take NaN and -inf as 0 % and inf as 100 %,
        the level controller keeps its level on NaN).
        """
        with self._lock:
            return self._run(n, outputs, inputs)

    def _run(self, n, outputs, inputs):
        constant, per_cycle = {}, {}
        for name, value in inputs.items():
            rank = self._input_rank(name)
            given = np.ndim(value)
            if given == rank:
                constant[name] = value
            elif given == rank + 1:
                per_cycle[name] = value
            else:
                raise ValueError(
                    f"{self.name}.run: {name} takes "
                    + ("a value, or an array of one value per call" if rank == 0
                       else "an array, or an array of them per call (n, length)")
                    + f"; got {given} dimensions"
                )
        lengths = {name: len(value) for name, value in per_cycle.items()}
        if n is None:
            if not lengths:
                raise TypeError(f"{self.name}.run needs n= or an input array of one value per call")
            n = next(iter(lengths.values()))
        n = operator.index(n)
        if not 0 <= n <= _MOST_CALLS:
            raise ValueError(f"{self.name}.run: n takes 0 ... {_MOST_CALLS} calls, got {n}")
        ignored = [name for name in per_cycle if self.fields.get(name) is not None
                   and self.fields[name].role == "Parameter"]
        if ignored and not {"Enable", "Update"} & set(per_cycle):
            raise ValueError(
                f"{self.name}.run: {', '.join(ignored)} per call would be ignored: the block "
                "takes parameters only on the enable edge or an Update edge. Give Update (or "
                "Enable) per call too, or take a new set with configure() between runs."
            )
        wrong = {name: length for name, length in lengths.items() if length != n}
        if wrong:
            raise ValueError(
                f"{self.name}.run: every input array needs {n} values, one per call; "
                + ", ".join(f"{name} has {length}" for name, length in wrong.items())
            )
        # Everything is checked before the record changes: the outputs' names, the arrays.
        wanted = self._output_names() if outputs is None else (
            [outputs] if isinstance(outputs, str) else list(outputs)
        )
        results = {}
        columns_out = []
        for name in wanted:
            results[name], column = self._output_column(name, n)
            columns_out.append(column)
        levels = _RAISE_LEVELS[self._raise_on]
        if levels:  # each call's status, to name the first that reports
            codes, column = self._output_column("StatusCode", n)
            columns_out.append(column)
        keep = []  # the arrays the columns point into, alive until the run ends
        columns_in = [self._input_column(name, value, keep) for name, value in per_cycle.items()]
        for name, value in constant.items():
            setattr(self, name, value)
        self._check_before_call()
        start = self._elapsed
        if n:
            self._call(n, columns_in, columns_out, update_given="Update" in per_cycle)
        if levels:
            reported = [c for c in np.unique(codes) if self._severity(c) in levels]
            if reported:
                call = int(np.argmax(np.isin(codes, reported)))
                self._raise_if_reported(codes[call], call)
        return Result(results, start, self._cycle, n)

    def _input_rank(self, name):
        """Dimensions of one call's value of an input: 0 for a single value, 1 for an array."""
        field = self._field(name)
        if not field.writable:
            raise AttributeError(_read_only_reason(self.name, field))
        return len(field.shape)

    def _input_column(self, name, value, keep):
        field = self._field(name)
        values = coerce(self.name, field, value)
        if values.shape[1:] != field.shape:
            raise ValueError(
                f"{self.name}.run: {name} per call takes shape (n, {field.count}), got "
                f"{values.shape}"
            )
        if name == "Update" and self._armed and len(values):
            # The first call takes the set configure() wrote, whatever the run's Update says.
            values = values.copy()
            values[0] = True
        keep.append(values)
        return KorvanHostColumn(
            values.ctypes.data, self._address + field.offset, field.size, field.size, 0
        )

    def _output_names(self):
        return [
            f.name
            for f in self.fields.values()
            if f.role == "Output" and f.element is not None and f.element.kind != "address"
        ]

    def _output_column(self, name, n):
        field = self._field(name)
        if field.element is None:
            raise ValueError(f"{self.name}.run cannot record {name}: it is a record, not a value")
        values = empty(f"{self.name}.run: {name}", n, field.shape, field.dtype)
        column = KorvanHostColumn(
            values.ctypes.data, self._address + field.offset, field.size, field.size, 0
        )
        return values, column

    # -- life --

    def close(self):
        """Disables the block with one call: it gives back what it holds from the platform."""
        with self._lock:
            record = self._record
            if record.Enable or record.EnableOld:
                record.Enable = 0
                self._call(1)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - at interpreter exit the libraries may be gone
            pass

    def __copy__(self):
        raise TypeError(
            f"a {self.name} cannot be copied: its record holds addresses into itself; "
            "make a new one"
        )

    def __deepcopy__(self, memo):
        self.__copy__()

    def __reduce__(self):
        self.__copy__()

    def _pending(self):
        """What the block does not run with yet: a new cycle time, and parameters written since
        it took its set (each held against its "...Used" copy in the record), as "Gain 2 (runs
        with 1)"; empty before the block has taken a set."""
        record = self._record
        if not self._running():
            return []
        pending = []
        if round(float(record.CycleTime) * 1e6) != self._cycle:
            pending.append(f"cycle {self.cycle:g} s")
        # The PID keeps its four parameters as taken in one member record, ParametersUsed.
        member = self.fields.get("ParametersUsed")
        taken = self._get_field(member) if member is not None and member.element is None else {}
        for field in self.fields.values():
            used = self.fields.get(field.name + "Used")
            if field.role != "Parameter":
                continue
            if used is not None and used.shape == field.shape:
                then = self._get_field(used)
            elif field.name in taken:
                then = taken[field.name]
            else:
                continue
            now = self._get_field(field)
            if not np.array_equal(now, then, equal_nan=np.issubdtype(field.dtype, np.floating)):
                pending.append(f"{field.name} {_short(now)} (runs with {_short(then)})")
        return pending

    def __repr__(self):
        status = self.status
        status = status.name if hasattr(status, "name") else hex(status)
        not_finite = self.not_finite
        status += f" ({not_finite})" if not_finite else ""
        pending = self._pending()
        waiting = f" not yet taken: {', '.join(pending)}" if pending else ""
        cycle = float(self._record.CycleTime) if self._running() else self.cycle
        return f"<korvan.{self.name} cycle={cycle:g} s status={status}{waiting}>"

    def _running(self):
        """The block runs with a set it took: its record holds the cycle time and "Used" copies."""
        record = self._record
        return bool(record.EnableOld and getattr(record, "ParametersValid", True))


def _short(value):
    return f"{value:g}" if isinstance(value, float) else str(value)


def _read_only_reason(block_name, field):
    if field.element is not None and field.element.kind == "address":
        return f"{block_name}.{field.name} is an address, which the block or the front sets"
    what = {"Output": "an output", "Internal": "internal", "Record": "the published record"}
    return f"{block_name}.{field.name} is {what[field.role]}: the block writes it; read it only"


def _field_property(field, comment):
    def get(self):
        return self._get_field(field)

    def put(self, value):
        self._set_field(field, value)

    shape = "" if field.count == 1 else f"[{field.count}]"
    doc = f"{field.type}{shape}, {field.role.lower()}" + (f": {comment}" if comment else "")
    if field.role == "Parameter":
        doc += ". An assignment waits for the block to take it; configure() has it taken now."
    return property(get, put, doc=doc)


class Publishing:
    """The published model of the blocks that realise a linear system (variant B)."""

    def model(self):
        """The transfer function the block publishes in its system reference record, or None.

        Read between two calls, as a consumer on the block's own thread: the record is complete
        then. Before the block has taken a set (and while one that configure() wrote waits), the
        model that set gives: the block's own code takes it on a copy of the record, and a set
        it refuses raises korvan.ParameterError saying why. None after the record has been
        cleared, and while the block publishes no system (all coefficients 0, as with a gain of
        0).
        """
        return self._model_of_set(self._published)

    def _published(self, record):
        published = record.SystemReferenceRecord
        if record.SystemReference == 0:
            return None
        if record.SystemReference != ctypes.addressof(published):
            raise RuntimeError(f"{self.name}: SystemReference points outside this block's record")
        tag = self._library.description["limits"]["SYSTEM_REFERENCE_TAG"]
        if published.StartTag != tag or published.EndTag != tag or not published.Valid:
            return None
        numerator = np.array(published.Numerator, dtype=np.float32).astype(np.float64)
        denominator = np.array(published.Denominator, dtype=np.float32).astype(np.float64)
        if not np.any(numerator) and not np.any(denominator):
            return None
        sample_time = float(published.SampleTime)
        return Model(numerator, denominator, sample_time if sample_time > 0.0 else None)

    def model_scipy(self):
        """The published model as a scipy.signal.TransferFunction; None without a model."""
        model = self.model()
        return None if model is None else model.scipy()


class Delaying:
    """The time delay's model: 1 with the dead time its line realises (a whole number of
    cycles)."""

    _delay_member = None  # the member record of the delay line

    def model(self):
        """korvan.Model of 1 with dead_time, the delay the block realises in seconds (its
        DelayLine's RealisedDelay). Before the block has taken a set, the delay that set gives,
        from a trial on a copy of the record (korvan.ParameterError when it is refused)."""
        return self._model_of_set(self._delay_model)

    def _delay_model(self, record):
        one = np.zeros(6)
        one[0] = 1.0
        delay = float(getattr(record, self._delay_member).RealisedDelay)
        return Model(one, one.copy(), None, delay)


class ReadsRecords:
    """A block that reads other blocks' records by address: KorvanRobustTuning the tuners'.

    StepTuning and OscillationTuning take the korvan.StepTuning and korvan.OscillationTuning
    objects whose records the block reads (None: no such test); the object keeps them, and
    writes the addresses of their records. The block reads them on the parameter edge only.
    """

    # The address field, and the block whose record it points at.
    RECORD_INPUTS = {"StepTuning": "StepTuning", "OscillationTuning": "OscillationTuning"}

    def __init__(self, *, cycle, **values):
        object.__setattr__(self, "_others", {})
        super().__init__(cycle=cycle, **values)

    def _set_other(self, name, other):
        expected = self.RECORD_INPUTS[name]
        if other is not None and (not isinstance(other, Block) or other.name != expected):
            raise TypeError(
                f"{self.name}.{name} takes a korvan.{expected} object (its record is read), or "
                f"None, got {other!r:.60}"
            )
        field = self.fields[name]
        address = 0 if other is None else other._address
        with self._lock:
            ctypes.c_size_t.from_address(self._address + field.offset).value = address
            self._others[name] = other
        self._given.add(name)


def _record_input_property(name):
    def get(self):
        return self._others.get(name)

    def put(self, other):
        self._set_other(name, other)

    return property(get, put, doc=f"the korvan.{name} object whose record the block reads, or None")


class ChannelArrays:
    """The PWM schedule's per-channel arrays, exchanged with the block by address.

    DutyCycle and Power are NumPy float32 arrays that the object keeps, and whose addresses it
    writes into DutyCycleAddress and PowerAddress: write into them to change a demand, or assign
    a new array (None takes it away). PulseOut and DutyCycleOut are copies of the block's own
    tables, None while it holds none. In run(), DutyCycle and Power may be (n, channels) arrays,
    and PulseOut and DutyCycleOut are recorded as (n, channels) arrays.
    """

    # The record holds only the addresses: what they point to, one value per channel, is this.
    CHANNEL_INPUTS = {"DutyCycle": ("DutyCycleAddress", "REAL"), "Power": ("PowerAddress", "REAL")}
    CHANNEL_OUTPUTS = {
        "PulseOut": ("PulseOutAddress", "BOOL"),
        "DutyCycleOut": ("DutyCycleOutAddress", "REAL"),
    }

    def __init__(self, *, cycle, **values):
        object.__setattr__(self, "_arrays", {})
        super().__init__(cycle=cycle, **values)

    @classmethod
    def _names(cls):
        return list(cls.fields) + list(cls.CHANNEL_INPUTS) + list(cls.CHANNEL_OUTPUTS)

    def _limit(self):
        return self._library.description["limits"]["MAX_CHANNELS"]

    def _channels_read(self):
        """Values the block may read from an array: the count in use, or the next enable's."""
        requested = self._record.NumberOfChannels
        taken = requested if requested <= self._limit() else 0
        return max(self._record.Channels.ChannelCount, taken)

    def _channel_width(self):
        """The length of the block's tables for a whole run: the count it takes on enable."""
        requested = self._record.NumberOfChannels
        width = requested if requested <= self._limit() else 0
        running = self._record.Channels.ChannelCount
        if running and running != width:
            raise ValueError(
                f"{self.name}: NumberOfChannels is {requested}, but the schedule runs {running} "
                "channels (it takes the count on enable): disable it first"
            )
        return width

    def _check_before_call(self):
        needed = self._channels_read()
        for name, array in self._arrays.items():
            if len(array) < needed:
                raise ValueError(
                    f"{self.name}: {name} holds {len(array)} values, but the schedule reads "
                    f"{needed} (NumberOfChannels): give one per channel. Nothing was called."
                )

    def _set_channel_array(self, name, value):
        with self._lock:
            self._put_channel_array(name, value)

    def _put_channel_array(self, name, value):
        address_field = self.fields[self.CHANNEL_INPUTS[name][0]]
        slot = ctypes.c_size_t.from_address(self._address + address_field.offset)
        if value is None:
            self._arrays.pop(name, None)
            slot.value = 0
            return
        element = self._records.types[self.CHANNEL_INPUTS[name][1]]
        array = np.asarray(value)
        if array.dtype.kind not in "biuf" or array.ndim != 1:
            raise TypeError(
                f"{self.name}.{name} takes a 1-D array of numbers, one per channel; got "
                f"{array.dtype} of shape {array.shape}"
            )
        if array.dtype == element.dtype and not array.flags.c_contiguous:
            raise ValueError(
                f"{self.name}.{name}: a strided view is not one value after another, as the "
                "block reads it; a copy would not see later writes into it. Give a contiguous "
                "float32 array (np.ascontiguousarray(view)) and write into that."
            )
        with np.errstate(over="ignore"):
            array = np.ascontiguousarray(array, dtype=element.dtype)
        self._arrays[name] = array
        slot.value = array.ctypes.data

    def _get_channel_output(self, name):
        address_field, type_name = self.CHANNEL_OUTPUTS[name]
        address = getattr(self._record, address_field)
        if address == 0:
            return None
        element = self._records.types[type_name]
        count = self._record.Channels.ChannelCount
        table = (ctypes.c_char * (count * element.size)).from_address(address)
        return np.frombuffer(table, element.dtype).copy()

    def _input_rank(self, name):
        if name in self.CHANNEL_INPUTS:
            return 1
        if name == "NumberOfChannels":
            # The tables keep their length for the whole run.
            raise ValueError(f"{self.name}.run: set NumberOfChannels before the run, not in it")
        return super()._input_rank(name)

    def _input_column(self, name, value, keep):
        if name not in self.CHANNEL_INPUTS:
            return super()._input_column(name, value, keep)
        rows = np.asarray(value)
        needed = self._channels_read()
        if rows.dtype.kind not in "biuf" or rows.shape[1] < needed:
            raise ValueError(
                f"{self.name}.run: {name} per call takes an (n, channels) array of numbers with "
                f"at least {needed} channels (NumberOfChannels); got {rows.dtype} of shape "
                f"{rows.shape}. Nothing was called."
            )
        # The object's own array takes each call's row: a copy, never a view of the caller's.
        setattr(self, name, np.array(rows[0]) if len(rows) else np.zeros(rows.shape[1]))
        array = self._arrays[name]
        with np.errstate(over="ignore"):
            rows = np.ascontiguousarray(rows, dtype=array.dtype)
        keep.append(rows)
        row_bytes = rows.shape[1] * rows.itemsize
        return KorvanHostColumn(rows.ctypes.data, array.ctypes.data, row_bytes, row_bytes, 0)

    def _output_names(self):
        return super()._output_names() + list(self.CHANNEL_OUTPUTS)

    def _output_column(self, name, n):
        if name not in self.CHANNEL_OUTPUTS:
            return super()._output_column(name, n)
        address_field, type_name = self.CHANNEL_OUTPUTS[name]
        element = self._records.types[type_name]
        width = self._channel_width()
        values = empty(f"{self.name}.run: {name}", n, (width,), element.dtype)
        field = self.fields[address_field]
        column = KorvanHostColumn(
            values.ctypes.data, self._address + field.offset, width * element.size,
            width * element.size, 1
        )
        return values, column


def _channel_input_property(name):
    def get(self):
        return self._arrays.get(name)

    def put(self, value):
        self._set_channel_array(name, value)

    return property(get, put, doc=f"REAL per channel; its address is {name}Address")


def _channel_output_property(name):
    def get(self):
        return self._get_channel_output(name)

    return property(get, doc=f"a copy of the block's table behind {name}Address, or None")


def make_block_class(library, records, status, block, comments=None):
    """The class of one block of the description; comments, korvan.h's comment of each field
    of its record, become the fields' docstrings."""
    record_name = block["record"]
    comments = comments or {}
    fields = records.fields[record_name]
    bases = [Block]
    namespace = {
        "name": block["name"],
        "entry": block["entry"],
        "variant": block["variant"],
        "fields": dict(fields),
        "_Record": records.structures[record_name],
        "_records": records,
        "_library": library,
        "_Status": status,
        "_entry_address": library.entry_address(block["entry"]),
        "__module__": "korvan",
    }
    for field in fields.values():
        namespace[field.name] = _field_property(field, comments.get(field.name, ""))
    # The code reads as the member, which also equals the unsigned hex the pages print.
    namespace["StatusCode"] = property(
        lambda self: self.status, namespace["StatusCode"].fset, doc=namespace["StatusCode"].__doc__
    )
    namespace["_owned"] = tuple(_owned_addresses(records, fields.values()))
    if any(field.role == "Record" for field in fields.values()):
        bases.insert(0, Publishing)
    delay = [f.name for f in fields.values()
             if f.element is None and "RealisedDelay" in records.fields[f.type]]
    if delay:
        bases.insert(0, Delaying)
        namespace["_delay_member"] = delay[0]
    address_names = {f.name for f in fields.values() if f.element and f.element.kind == "address"}
    if {a for a, _ in ChannelArrays.CHANNEL_INPUTS.values()} <= address_names:
        bases.insert(0, ChannelArrays)
        for name in ChannelArrays.CHANNEL_INPUTS:
            namespace[name] = _channel_input_property(name)
        for name in ChannelArrays.CHANNEL_OUTPUTS:
            namespace[name] = _channel_output_property(name)
    if set(ReadsRecords.RECORD_INPUTS) <= address_names:
        bases.insert(0, ReadsRecords)
        for name in ReadsRecords.RECORD_INPUTS:
            namespace[name] = _record_input_property(name)
    namespace["__doc__"] = _class_doc(block, fields)
    return type(block["name"], tuple(bases), namespace)


def _owned_addresses(records, fields, base=0):
    """(offset, size) of every address a block writes: of its own memory and its own record.
    Inputs and parameters are the application's (the schedule's demands, the records a block
    reads), read only."""
    for field in fields:
        if field.element is None:
            yield from _owned_addresses(
                records, records.fields[field.type].values(), base + field.offset
            )
        elif field.element.kind == "address" and field.role not in ("Input", "Parameter"):
            yield base + field.offset, field.size


def _class_doc(block, fields):
    lines = [
        f"The {block['name']} block: its record {block['record']}, called through "
        f"{block['entry']}.",
        "",
        f"{block['name']}(cycle=seconds, **fields): fields by name as keywords; Enable is TRUE "
        "unless given.",
    ]
    for role in ("Parameter", "Input", "Output"):
        names = [f.name for f in fields.values() if f.role == role]
        if names:
            lines.append(f"{role}s: {', '.join(names)}")
    return "\n".join(lines)
