"""korvan.Loop: blocks wired into a loop, run for many ticks in one C loop.

    pid = korvan.PID(Gain=1.6, IntegrationTime=4.2, MinOut=0.0, MaxOut=100.0, cycle=0.01)
    lag = korvan.PT1(Gain=2.0, TimeConstant=5.0, cycle=0.01)
    loop = korvan.Loop([pid, lag], {"PID.ActValue": "PT1.Out", "PT1.In": "PID.Out + load",
                                    "PID.SetValue": "setpoint"})
    result = loop.run(n=3000, setpoint=40.0, load=lambda t: np.where(t >= 20.0, -10.0, 0.0))
    result.time, result["PT1.Out"]

Each tick calls the blocks that are due, in the order given, each with its own cycle time, and
writes every wire into its block just before the block's call: a block reads what the blocks
before it have just put out in the same tick, and the others' outputs of the tick before, as the
calls of one PLC task do. The C side is libkorvan_python.so (python/native/run_loop.cpp).
"""

import ctypes
import math
import numbers
import operator
import re
from contextlib import ExitStack
from dataclasses import dataclass

import numpy as np

from . import blocks as _blocks
from ._library import KorvanHostColumn, KorvanPyCall, KorvanPyTerm, KorvanPyWire

# The value types a wire reads and writes, as korvan_python.h numbers them, by (kind, size).
_TYPE_CODES = {
    ("float", 4): 0, ("float", 8): 1, ("bool", 1): 2, ("unsigned", 1): 3, ("signed", 1): 4,
    ("unsigned", 2): 5, ("signed", 4): 6, ("unsigned", 4): 7,
}
_LREAL = _TYPE_CODES[("float", 8)]

_NUMBER = r"(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?"
_PATH = r"[A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*(?:\[\d+\])?"
_TOKEN = re.compile(rf"\s*(?:(?P<number>{_NUMBER})|(?P<path>{_PATH})|(?P<op>[-+*]))")
_PLACE = re.compile(r"(?P<block>[A-Za-z_]\w*)\.(?P<fields>[A-Za-z_]\w*(?:\.[A-Za-z_]\w*)*)"
                    r"(?:\[(?P<index>\d+)\])?$")
_SIGNAL = re.compile(r"[A-Za-z_]\w*$")


@dataclass(frozen=True)
class _Place:
    """A value in a block's record: a field, an element of an array or a member."""

    block: str
    text: str
    offset: int
    element: object  # the element type (korvan._records.ElementType)
    field: object  # the top-level field

    @property
    def type_code(self):
        return _TYPE_CODES.get((self.element.kind, self.element.size))


@dataclass(frozen=True)
class _Wire:
    target: _Place
    terms: tuple  # (factor, _Place or the name of a signal)
    offset: float
    text: str

    @property
    def copies(self):
        """A wire that passes one value on as it is (of the target's own type)."""
        if len(self.terms) != 1 or self.offset != 0.0 or self.terms[0][0] != 1.0:
            return False
        source = self.terms[0][1]
        return isinstance(source, str) or source.element == self.target.element


class Loop:
    """Blocks wired into a loop, run for many ticks in one C loop.

    Loop(blocks, wires=None, signals=None)

    blocks: the blocks in the order of their calls, as a dict {name: block} or a list (each then
    named after its class, a second of a class "PT1_2"). wires: {"name.Field": expression}, what
    is written into an input or parameter before each call of its block: a field of a block
    ("PT1.Out", "PID.ParametersUsed.Gain", "TransferFcn.State[0]"), a signal given to run() by
    its name ("setpoint"), a number, or a sum of them with factors ("PID.Out + 0.5 * load - 2").
    A sum is computed in LREAL and rounded once to the field's type; a BOOL or integer field
    takes one field or signal of its own type as it is. signals: default values of signals.

    The loop's tick is the greatest common divisor of the blocks' cycle times; each block is
    called every cycle / tick ticks, from the first. A block's time runs on in the loop as in its
    own step() and run() calls.
    """

    def __init__(self, blocks, wires=None, signals=None):
        given = blocks.values() if isinstance(blocks, dict) else blocks
        for block in given:
            if not isinstance(block, _blocks.Block):
                raise TypeError(f"Loop takes korvan blocks, got {block!r:.60}")
        if isinstance(blocks, dict):
            named = dict(blocks)
        else:
            named = {}
            for block in blocks:
                name, count = block.name, 2
                while name in named:
                    name, count = f"{block.name}_{count}", count + 1
                named[name] = block
        for name in named:
            if not isinstance(name, str) or not _SIGNAL.match(name):
                raise ValueError(f"Loop: a block's name is a Python name, got {name!r}")
        if len({id(block) for block in named.values()}) != len(named):
            raise ValueError("Loop: a block appears twice; each call needs a block of its own")
        if not named:
            raise ValueError("Loop: no blocks")
        self.blocks = named
        self.signals = dict(signals or {})
        self._wires = {name: [] for name in named}
        self.wires = {}
        for target_text, expression in (wires or {}).items():
            target = self._place(target_text, target=True)
            if target.text in self.wires:
                raise ValueError(f"Loop: {target.text} is wired twice")
            wire = self._wire(target, expression)
            self._wires[target.block].append(wire)
            self.wires[target.text] = wire.text
        self._check_parameters_are_taken()
        self._now = 0  # microseconds of the next tick
        self._due = {name: 0 for name in named}  # microseconds of each block's next call

    @classmethod
    def feedback(cls, controller, *plant, signals=None):
        """The usual loop: the controller's ActValue from the plant's last block, the plant's
        blocks in series, its first one's input the controller's Out plus the signal "load",
        and, where SetValue is an input of the controller (not a tuner's parameter), its
        SetValue the signal "setpoint". The signals default to the values the records hold (the
        controller's SetValue, 0)."""
        if not plant:
            raise ValueError("Loop.feedback needs the plant's blocks after the controller")
        loop_blocks = [controller, *plant]
        names = list(cls(loop_blocks).blocks)
        first, last = names[1], names[-1]
        wires = {f"{names[0]}.ActValue": f"{last}.Out", f"{first}.In": f"{names[0]}.Out + load"}
        defaults = {"load": 0.0}
        if controller.fields["SetValue"].role == "Input":
            wires[f"{names[0]}.SetValue"] = "setpoint"
            defaults["setpoint"] = controller.SetValue
        for before, after in zip(names[1:], names[2:]):
            wires[f"{after}.In"] = f"{before}.Out"
        defaults.update(signals or {})
        return cls(loop_blocks, wires, defaults)

    # -- what is wired --

    def _place(self, text, target=False):
        matched = _PLACE.match(text.strip()) if isinstance(text, str) else None
        if matched is None:
            raise ValueError(
                f"Loop: {text!r} names no field: write block.Field (PID.ActValue), an element "
                "Field[2] or a member Field.Member"
            )
        name = matched["block"]
        block = self.blocks.get(name)
        if block is None:
            raise _blocks._unknown("Loop", name, self.blocks) from None
        path = matched["fields"].split(".")
        field = block._field(path[0])
        if target and (len(path) > 1 or not field.writable):
            raise ValueError(
                f"Loop: {text} cannot be wired: a wire writes an input or a parameter of a "
                "block"
            )
        fields, offset = block.fields, 0
        for depth, part in enumerate(path):
            if fields is None:
                raise ValueError(f"Loop: {text}: {'.'.join(path[:depth])} has no members")
            member = fields.get(part)
            if member is None:
                raise _blocks._unknown(".".join([name] + path[:depth]), part, fields)
            offset += member.offset
            fields = None if member.element else block._records.fields[member.type]
        if member.element is None:
            raise ValueError(f"Loop: {text} is a record; name one of its fields")
        if matched["index"] is not None:
            index = int(matched["index"])
            if not index < member.count:
                raise ValueError(f"Loop: {text}: {member.name} has {member.count} elements")
            offset += index * member.element.size
        elif member.count != 1:
            raise ValueError(f"Loop: {text} is an array; name an element, {text}[0]")
        return _Place(name, text.strip(), offset, member.element, field)

    def _wire(self, target, expression):
        if isinstance(expression, numbers.Real) and not isinstance(expression, bool):
            terms, offset = [], float(expression)
        elif isinstance(expression, str):
            terms, offset = self._parse(expression)
        else:
            raise TypeError(f"Loop: {target.text} takes an expression as text or a number, got "
                            f"{expression!r:.60}")
        wire = _Wire(target, tuple(terms), offset,
                     expression if isinstance(expression, str) else repr(expression))
        if target.type_code is None:
            raise ValueError(f"Loop: {target.text} ({target.element.name}) cannot be wired")
        for _, source in terms:
            if not isinstance(source, str) and source.type_code is None:
                raise ValueError(f"Loop: {source.text} ({source.element.name}) cannot be read")
        if target.element.kind != "float" and not wire.copies:
            raise ValueError(
                f"Loop: {target.text} ({target.element.name}) takes one field or signal of its "
                f"own type as it is, not {wire.text!r}"
            )
        return wire

    def _parse(self, text):
        """[(factor, source)] and the offset of a sum of terms: number, source, number * source
        or source * number, each after its + or -."""
        tokens, position = [], 0
        while text[position:].strip():
            token = _TOKEN.match(text, position)
            if token is None:
                raise ValueError(f"Loop: cannot read {text!r} from {text[position:]!r}")
            tokens.append((token.lastgroup, token[token.lastgroup]))
            position = token.end()
        if not tokens:
            raise ValueError("Loop: an empty expression")

        def out_of_place(i):
            where = f"{tokens[i][1]!r} out of place" if i < len(tokens) else "it ends too soon"
            return ValueError(f"Loop: cannot read {text!r}: {where}")

        terms, offset, i = [], 0.0, 0
        while True:
            sign = 1.0
            while i < len(tokens) and tokens[i][1] in ("+", "-"):
                sign, i = (-sign if tokens[i][1] == "-" else sign), i + 1
            if i == len(tokens):
                raise out_of_place(i)
            kind, value = tokens[i]
            i += 1
            times = i < len(tokens) and tokens[i][1] == "*"
            if kind == "number" and not times:
                offset += sign * float(value)
            elif kind == "number" and i + 1 < len(tokens) and tokens[i + 1][0] == "path":
                terms.append((sign * float(value), self._source(tokens[i + 1][1])))
                i += 2
            elif kind == "path" and not times:
                terms.append((sign, self._source(value)))
            elif kind == "path" and i + 1 < len(tokens) and tokens[i + 1][0] == "number":
                terms.append((sign * float(tokens[i + 1][1]), self._source(value)))
                i += 2
            else:
                raise out_of_place(i - 1 if kind == "op" else i)
            if i == len(tokens):
                return terms, offset
            if tokens[i][1] not in ("+", "-"):
                raise out_of_place(i)

    def _source(self, text):
        if _SIGNAL.match(text):
            if text in self.blocks:
                raise ValueError(f"Loop: {text} is a block; name one of its fields, {text}.Out")
            self.signals.setdefault(text, None)
            return text
        return self._place(text)

    def _check_parameters_are_taken(self):
        for name, wires in self._wires.items():
            parameters = [w.target.text for w in wires if w.target.field.role == "Parameter"]
            edges = {w.target.field.name for w in wires} & {"Enable", "Update"}
            if parameters and not edges:
                raise ValueError(
                    f"Loop: {', '.join(parameters)} would be ignored: the block takes parameters "
                    f"only on the enable edge or an Update edge. Wire {name}.Update (or "
                    f"{name}.Enable) too, or configure() the block between runs."
                )

    # -- running --

    @property
    def cycle(self):
        """The loop's tick in seconds: the greatest common divisor of the blocks' cycles."""
        return self._tick() / 1e6

    def _tick(self):
        return math.gcd(*(block._cycle for block in self.blocks.values()))

    def run(self, n=None, duration=None, outputs=None, **signals):
        """n ticks (or duration seconds of them) in one C loop; returns a korvan.Result:
        {name: NumPy array, one row per tick, of the value after the tick's calls} with .time,
        the time of each tick in s, from the loop's first.

        outputs names what to record, "block.Field" as the wires name fields (or a block's
        channel outputs, "PWMSchedule.PulseOut"); by default every block's outputs. Signals are
        given by name: a value for every tick, an array of one value per tick, or a function of
        the ticks' times (a NumPy array, s) that returns either.
        """
        tick = self._tick()
        n = self._ticks(n, duration, tick)
        unknown = set(signals) - set(self.signals)
        if unknown:
            name = sorted(unknown)[0]
            raise _blocks._unknown("Loop.run", name, self.signals) from None
        given = {**self.signals, **signals}
        missing = [name for name, value in given.items() if value is None]
        if missing:
            raise TypeError(f"Loop.run: the signal {missing[0]} is wired, so it needs a value")
        with ExitStack() as held:
            for block in self.blocks.values():
                held.enter_context(block._lock)
            return self._run(n, tick, outputs, given)

    def _ticks(self, n, duration, tick):
        if (n is None) == (duration is None):
            raise TypeError("Loop.run takes n= (ticks) or duration= (seconds)")
        if duration is not None:
            microseconds = round(float(duration) * 1e6)
            if microseconds < 0 or microseconds % tick:
                raise ValueError(
                    f"Loop.run: duration {duration!r} s is no whole number of ticks of "
                    f"{tick / 1e6:g} s"
                )
            n = microseconds // tick
        n = operator.index(n)
        if not 0 <= n <= _blocks._MOST_CALLS:
            raise ValueError(f"Loop.run: n takes 0 ... {_blocks._MOST_CALLS} ticks, got {n}")
        return n

    def _run(self, n, tick, outputs, given):
        start = self._now
        functions = any(callable(value) for value in given.values())
        time = _blocks.Result({}, start, tick, n).time if functions else None
        keep = []  # every array the C side reads or writes, alive until it returns
        results, columns = self._outputs(outputs, n, keep)
        codes = self._codes(n, columns)
        calls, wires, terms = [], [], []
        armed, waits = [], {}
        for name, block in self.blocks.items():
            block._check_before_call()
            wait = max(0, -(-(self._due[name] - start) // tick))
            waits[name] = wait
            call = KorvanPyCall(
                block._entry_address, block._address, block._cycle, block._cycle // tick, wait,
                len(wires), len(self._wires[name]), 0, 0, 0,
            )
            for wire in self._wires[name]:
                wires.append(self._wire_struct(wire, terms, given, n, time, keep))
            if block._armed and wait < n:
                armed.append((block, call))
            calls.append(call)
        for block, call in armed:  # everything checked: now the records may change
            self._arm(block, call)
        call_array = (KorvanPyCall * len(calls))(*calls)
        wire_array = (KorvanPyWire * max(1, len(wires)))(*wires)
        term_array = (KorvanPyTerm * max(1, len(terms)))(*terms)
        column_array = (KorvanHostColumn * max(1, len(columns)))(*columns)
        if n:
            self._library().run_loop(call_array, len(calls), wire_array, term_array,
                                     column_array, len(columns), n)
        end = start + n * tick
        for block, _ in armed:
            object.__setattr__(block, "_armed", False)
        for (name, block), call in zip(self.blocks.items(), call_array):
            block._count_calls(call.calls)
            self._due[name] = end + call.wait * tick
        self._now = end
        self._raise_reported(codes, waits, tick)
        return _blocks.Result(results, start, tick, n)

    def _library(self):
        return next(iter(self.blocks.values()))._library

    def _arm(self, block, call):
        """The set configure() wrote is taken in the block's first call of the run: its Update
        edge, whatever is wired to Update."""
        block._record.UpdateDone = 0
        call.update = block._address + block.fields["Update"].offset
        call.updateOld = block._address + block.fields["UpdateOld"].offset

    def _wire_struct(self, wire, terms, given, n, time, keep):
        first = len(terms)
        for factor, source in wire.terms:
            if isinstance(source, str):
                values = self._signal(source, given[source], wire, n, time)
                keep.append(values)
                code = wire.target.type_code if wire.copies else _LREAL
                stride = values.itemsize if values.ndim else 0
                terms.append(KorvanPyTerm(values.ctypes.data, code, stride, factor))
            else:
                block = self.blocks[source.block]
                terms.append(KorvanPyTerm(block._address + source.offset, source.type_code, 0,
                                          factor))
        target = wire.target
        return KorvanPyWire(
            self.blocks[target.block]._address + target.offset, target.type_code,
            1 if wire.copies else 0, target.element.size, len(wire.terms), first, wire.offset,
        )

    def _signal(self, name, value, wire, n, time):
        """A signal's values for the wire: of the target's type for a copy, else LREAL; one
        value, or one per tick."""
        if callable(value):
            value = value(time)
        target = wire.target
        if wire.copies:
            values = _blocks.coerce(target.block, target.field, value)
        else:
            values = np.asarray(value, dtype=np.float64)
            if values.dtype.kind not in "biuf":
                raise TypeError(f"Loop.run: the signal {name} takes numbers, got {values.dtype}")
        if values.ndim > 1 or (values.ndim == 1 and len(values) != n):
            raise ValueError(
                f"Loop.run: the signal {name} takes a value, or one per tick ({n}); got shape "
                f"{values.shape}"
            )
        # np.asarray with order="C", not np.ascontiguousarray: that would make one value 1-D.
        return np.asarray(values, order="C")

    def _outputs(self, outputs, n, keep):
        if outputs is None:
            names = [f"{name}.{field}" for name, block in self.blocks.items()
                     for field in block._output_names()]
        else:
            names = [outputs] if isinstance(outputs, str) else list(outputs)
        results, columns = {}, []
        for text in names:
            block_name, _, field = text.partition(".")
            block = self.blocks.get(block_name)
            if block is not None and field in block._names():
                values, column = block._output_column(field, n)
            else:
                place = self._place(text)
                values = _blocks.empty(f"Loop.run: {text}", n, (), place.element.dtype)
                address = self.blocks[place.block]._address + place.offset
                size = place.element.size
                column = KorvanHostColumn(values.ctypes.data, address, size, size, 0)
            results[text] = values
            columns.append(column)
            keep.append(values)
        return results, columns

    def _codes(self, n, columns):
        """StatusCode of every block with raise_on, to name its first call that reports."""
        codes = {}
        for name, block in self.blocks.items():
            if _blocks._RAISE_LEVELS[block.raise_on]:
                codes[name], column = block._output_column("StatusCode", n)
                columns.append(column)
        return codes

    def _raise_reported(self, codes, waits, tick):
        for name, code in codes.items():
            block = self.blocks[name]
            levels = _blocks._RAISE_LEVELS[block.raise_on]
            reported = [c for c in np.unique(code) if block._severity(c) in levels]
            if reported:
                first = int(np.argmax(np.isin(code, reported)))
                # A status changes only in a call: the tick is one of the block's calls.
                call = (first - waits[name]) // (block._cycle // tick)
                block._raise_if_reported(code[first], call)

    def __repr__(self):
        order = " -> ".join(self.blocks)
        return f"<korvan.Loop {order}, tick {self.cycle:g} s, {len(self.wires)} wires>"
