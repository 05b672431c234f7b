"""Plays scenarios.txt through the front, with step() or with run(), and reads what the C++
player (korvan_py_scenarios) made of the same file. Each call gives a line of tokens: the bytes of
every field that holds no address, in record order, in hex; the schedule adds its two tables."""

import ctypes
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

import korvan

SCENARIO_FILE = Path(__file__).with_name("scenarios.txt")


@dataclass
class Scenario:
    name: str
    block: str
    cycle: int  # microseconds
    commands: list = field(default_factory=list)  # (command, [words])

    @property
    def closed_loop(self):
        return any(command == "loop" for command, _ in self.commands)


def load():
    scenarios = {}
    current = None
    for text in SCENARIO_FILE.read_text().splitlines():
        words = text.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "scenario":
            current = Scenario(words[1], words[2], int(words[3]))
            scenarios[current.name] = current
        else:
            current.commands.append((words[0], words[1:]))
    return scenarios


def c_lines(program):
    """{scenario: [line per call]} from the C++ player."""
    output = subprocess.run(
        [program, SCENARIO_FILE], check=True, capture_output=True, text=True
    ).stdout
    lines = {}
    for line in output.splitlines():
        if line.startswith("scenario "):
            current = lines[line.split()[1]] = []
        else:
            current.append(line)
    return lines


def _holds_no_address(record_fields, f):
    if f.element is not None:
        return f.element.kind != "address"
    return all(_holds_no_address(record_fields, m) for m in record_fields[f.type].values())


def compared_fields(block_class):
    members = block_class._records.fields
    return [f for f in block_class.fields.values() if _holds_no_address(members, f)]


def line(block):
    """The tokens of one call, from the record as it is now."""
    tokens = [
        ctypes.string_at(block._address + f.offset, f.size).hex()
        for f in compared_fields(type(block))
    ]
    for name in block.CHANNEL_OUTPUTS:
        table = getattr(block, name)
        tokens.append("-" if table is None else table.tobytes().hex() or "-")
    return tokens


def _value(f, text):
    return float(text) if f.element.kind == "float" else int(text, 0)


def _assign(block, words):
    for word in words:
        name, text = word.split("=", 1)
        f = block.fields[name]
        values = [_value(f, t) for t in text.split(",")]
        setattr(block, name, values[0] if f.count == 1 else values)


def _channels(block, words):
    for word in words:
        name, text = word.split("=", 1)
        setattr(block, name, [float(t) for t in text.split(",")])


def play(scenario, use_run):
    """The lines of every call; with use_run, each `call N` is one run() of N calls, and the
    tokens that run() cannot record (member records) are None except after a run's last call."""
    block = korvan.BLOCKS[scenario.block](cycle=scenario.cycle / 1e6, Enable=False)
    plant = None
    lines = []
    try:
        for command, words in scenario.commands:
            if command == "set":
                _assign(block, words)
            elif command == "channels":
                _channels(block, words)
            elif command == "cycle":
                block.cycle = int(words[0]) / 1e6
                if plant is not None:
                    plant.cycle = block.cycle
            elif command == "loop":
                plant = korvan.BLOCKS[words[0]](cycle=block.cycle)
                _assign(plant, words[1:])
            elif command == "call" and use_run:
                lines += _run_lines(block, int(words[0]))
            elif command == "call":
                for _ in range(int(words[0])):
                    if plant is not None:
                        block.ActValue = plant.Out
                    block.step()
                    if plant is not None:
                        plant.In = block.Out
                        plant.step()
                    lines.append(line(block))
            else:
                raise ValueError(f"unknown command {command}")
    finally:
        block.close()
        if plant is not None:
            plant.close()
    return lines


def _run_lines(block, n):
    compared = compared_fields(type(block))
    recorded = [f.name for f in compared if f.element is not None]
    recorded += list(block.CHANNEL_OUTPUTS)
    results = block.run(n=n, outputs=recorded)
    lines = []
    for i in range(n):
        tokens = [
            results[f.name][i].tobytes().hex() if f.element is not None else None
            for f in compared
        ]
        tokens += [results[name][i].tobytes().hex() for name in block.CHANNEL_OUTPUTS]
        lines.append(tokens)
    if lines:
        lines[-1] = [
            token if token is not None else whole
            for token, whole in zip(lines[-1], line(block))
        ]
    return lines


def mismatch(front_lines, c_lines_of_scenario, names):
    """The first call whose tokens differ, described; None when all agree. In a run's lines a
    table of zeros stands for a table the block does not hold ("-")."""
    if len(front_lines) != len(c_lines_of_scenario):
        return f"{len(front_lines)} calls from the front, {len(c_lines_of_scenario)} from C"
    for call, (front, c) in enumerate(zip(front_lines, c_lines_of_scenario)):
        c_tokens = c.split()
        for name, mine, theirs in zip(names, front, c_tokens):
            if mine is None or mine == theirs:
                continue
            if theirs == "-" and not np.any(bytes.fromhex(mine or "")):
                continue
            return f"call {call + 1}: {name} is {mine} from the front, {theirs} from C"
        if len(front) != len(c_tokens):
            return f"call {call + 1}: {len(front)} tokens from the front, {len(c_tokens)} from C"
    return None


def token_names(block_class):
    return [f.name for f in compared_fields(block_class)] + list(block_class.CHANNEL_OUTPUTS)
