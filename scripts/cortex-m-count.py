#!/usr/bin/env python3
"""Counts the instructions of every entry's steady call on a Cortex-M core under qemu-system-arm.

Runs the image of tests/target/count.c with a trace of every instruction executed (one
instruction per translation block), pairs the cases the image prints with the stretches of the
trace between its markers, and prints a table per case: the median and the largest count of its
calls, the share spent in libgcc's software double-precision routines, the worst-case stack
depth of the entry and the code it needs in an image (both from the image's disassembly), and
a table of the library's code size per source file (text, data, bss). The counts are
deterministic: the emulator executes the same instructions in every run.

With --bounds FILE it fails when a case's median exceeds its bound in FILE by more than 10 %.

Usage: cortex-m-count.py IMAGE OBJECT-DIR [--machine M] [--bounds FILE]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
from collections import defaultdict

# The harness's own functions (tests/target/count.c): never counted.
HARNESS = re.compile(r"^(Count[A-Z]\w*|count_\w*|main)$")
# libgcc's software double-precision arithmetic, conversions and comparisons.
SOFT_DOUBLE = re.compile(r"^__(aeabi_(d\w*|cd\w*|[uil]+2d|f2d)|\w*df\d?)$")
TRACE = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/[0-9a-f]+/[0-9a-f]+\] ?(\S*)")


def run_trace(image, machine):
    """The cases in the order the image printed them, and per stretch the symbols executed."""
    with tempfile.TemporaryDirectory() as scratch:
        trace = os.path.join(scratch, "trace.log")
        output = os.path.join(scratch, "output.txt")
        subprocess.run(
            ["qemu-system-arm", "-M", machine, "-display", "none", "-monitor", "none",
             "-serial", "none", "-chardev", f"file,id=out,path={output}",
             "-semihosting-config", "enable=on,target=native,chardev=out",
             "-singlestep", "-d", "exec,nochain", "-D", trace, "-kernel", image],
            check=True, timeout=900)
        with open(output) as f:
            lines = f.read().splitlines()
        if not lines or lines[-1] != "count: done":
            sys.exit("cortex-m-count: the image failed:\n" + "\n".join(lines[-10:]))
        cases = [line[len("case "):] for line in lines if line.startswith("case ")]
        stretches = []
        current = None
        with open(trace) as f:
            for line in f:
                match = TRACE.match(line)
                if not match:
                    continue
                symbol = match.group(2)
                if symbol == "CountBegin":
                    if current is None:
                        current = defaultdict(int)
                elif symbol == "CountEnd":
                    if current is not None:
                        stretches.append(current)
                        current = None
                elif current is not None and not HARNESS.match(symbol):
                    current[symbol or "0x" + match.group(1)] += 1
    if len(cases) != len(stretches):
        sys.exit(f"cortex-m-count: {len(cases)} cases printed, {len(stretches)} traced")
    return cases, stretches


# ---- The disassembly: stack frames, calls and sizes --------------------------------------------

FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSTRUCTION = re.compile(r"^\s+([0-9a-f]+):\s+[0-9a-f]{4}(?: [0-9a-f]{4})?\s+(\S+)\s*(.*)$")
TARGET = re.compile(r"\b[0-9a-f]+ <([^>+]+)>")


def register_count(operands):
    """Registers in a list such as {r4, r5, r6, lr} or {d8-d10}, with the bytes of each."""
    inside = operands[operands.index("{") + 1:operands.index("}")]
    total = 0
    for item in inside.split(","):
        item = item.strip()
        size = 8 if item.startswith("d") else 4
        if "-" in item:
            first, last = item.split("-")
            total += (int(last[1:]) - int(first[1:]) + 1) * size
        else:
            total += size
    return total


def analyse(image):
    """Per function: its frame in bytes, its callees, its code size, and whether it calls through
    a register or moves the stack pointer by a run-time amount (both unbounded here)."""
    text = subprocess.run(["arm-none-eabi-objdump", "-d", "--no-show-raw-insn", image],
                          check=True, capture_output=True, text=True).stdout
    frame, calls, start, unbounded = defaultdict(int), defaultdict(set), {}, set()
    order = []
    name = None
    for line in text.splitlines():
        match = FUNCTION.match(line)
        if match:
            name = match.group(2)
            start[name] = int(match.group(1), 16)
            order.append(name)
            continue
        match = re.match(r"^\s+([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if not match or name is None:
            continue
        op, operands = match.group(2), match.group(3)
        base = re.sub(r"(eq|ne|cs|cc|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)?(\.w|\.n)?$", "", op)
        if base in ("push", "vpush") or (base in ("stmdb", "vstmdb") and operands.startswith("sp!")):
            frame[name] += register_count(operands)
        elif base in ("sub", "subw") and re.match(r"sp, (sp, )?#\d+", operands):
            frame[name] += int(re.search(r"#(\d+)", operands).group(1))
        elif base in ("sub", "subw") and operands.startswith("sp,"):
            unbounded.add(name)
        elif re.search(r"\[sp, #-(\d+)\]!", operands) and base.startswith(("str", "vstr")):
            frame[name] += int(re.search(r"\[sp, #-(\d+)\]!", operands).group(1))
        elif base in ("bl", "blx", "b", "bx") or (op.startswith("b") and TARGET.search(operands)):
            target = TARGET.search(operands)
            if target and target.group(1) != name:
                calls[name].add(target.group(1))
            elif base == "blx" and not target:
                unbounded.add(name)
    # A branch to a label of the same function is no call; one into another function's start is.
    for caller in calls:
        calls[caller] = {c for c in calls[caller] if c in start}
    ends = sorted(start.values())
    size = {}
    for n in order:
        later = [e for e in ends if e > start[n]]
        size[n] = (later[0] if later else start[n]) - start[n]
    return frame, calls, size, unbounded


def deepest(entry, frame, calls, unbounded, seen=()):
    """The worst-case stack depth below the caller's stack pointer: the entry's frame plus that of
    its deepest callee. None when a path recurses or cannot be bounded."""
    if entry in seen or entry in unbounded:
        return None
    below = 0
    for callee in calls.get(entry, ()):
        depth = deepest(callee, frame, calls, unbounded, seen + (entry,))
        if depth is None:
            return None
        below = max(below, depth)
    return frame.get(entry, 0) + below


def deepest_path(entry, frame, calls):
    """The frames along the deepest path from the entry, for --explain."""
    best, path = 0, []
    for callee in calls.get(entry, ()):
        depth, below = deepest_path(callee, frame, calls)
        if depth > best:
            best, path = depth, below
    return frame.get(entry, 0) + best, [(entry, frame.get(entry, 0))] + path


def reachable(entry, calls):
    found, todo = set(), [entry]
    while todo:
        n = todo.pop()
        if n not in found:
            found.add(n)
            todo.extend(calls.get(n, ()))
    return found


def source_of(path):
    return re.sub(r"^.*korvan_objects\.dir/", "", path)[:-len(".obj")]


def object_sizes(directory):
    """text, data and bss of every object file of the library, by source path (from the
    repository's root); objects left by sources removed since are skipped."""
    objects = []
    for root, _, files in os.walk(directory):
        objects += [os.path.join(root, f) for f in files if f.endswith(".obj")]
    objects = [o for o in objects if os.path.exists(source_of(o))]
    out = subprocess.run(["arm-none-eabi-size"] + sorted(objects), check=True,
                         capture_output=True, text=True).stdout.splitlines()[1:]
    rows = []
    for line in out:
        text, data, bss, _, _, path = line.split(None, 5)
        rows.append((source_of(path), int(text), int(data), int(bss)))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("image")
    parser.add_argument("objects", help="the library's object directory (korvan_objects.dir)")
    parser.add_argument("--machine", default="mps2-an386")
    parser.add_argument("--bounds")
    parser.add_argument("--explain", metavar="CASE",
                        help="also print the instructions per function of CASE's median call and "
                        "the frames of its entry's deepest stack path")
    args = parser.parse_args()

    cases, stretches = run_trace(args.image, args.machine)
    frame, calls, size, unbounded = analyse(args.image)
    per_case = defaultdict(list)
    for case, stretch in zip(cases, stretches):
        per_case[case].append(stretch)

    print("| call | instructions, median | largest | of it soft double | stack, bytes | code, bytes |")
    print("|---|---|---|---|---|---|")
    medians = {}
    for case, runs in per_case.items():
        totals = [sum(s.values()) for s in runs]
        median = int(statistics.median_low(totals))
        medians[case] = median
        chosen = runs[totals.index(median)]
        soft = sum(v for k, v in chosen.items() if SOFT_DOUBLE.match(k))
        share = f"{round(100 * soft / median)} %" if soft else "–"
        entry = case.split(",")[0]
        depth = deepest(entry, frame, calls, unbounded)
        code = sum(size[n] for n in reachable(entry, calls) if n in size)
        print(f"| `{entry}`{case[len(entry):]} | {median} | {max(totals)} | {share} | "
              f"{depth if depth is not None else 'unbounded'} | {code} |")
        if case == args.explain:
            explained = (chosen, deepest_path(entry, frame, calls)[1])

    if args.explain:
        chosen, path = explained
        for symbol, count in sorted(chosen.items(), key=lambda item: -item[1]):
            print(f"  {count:7d}  {symbol}")
        print("  deepest path: " + " > ".join(f"{n} ({b})" for n, b in path))

    print()
    print("| source | text | data | bss |")
    print("|---|---|---|---|")
    for source, text, data, bss in object_sizes(args.objects):
        print(f"| `{source}` | {text} | {data} | {bss} |")

    if args.bounds:
        failed = False
        with open(args.bounds) as f:
            for line in f:
                if not line.strip() or line.startswith("#"):
                    continue
                case, bound = line.rstrip("\n").rsplit("\t", 1)
                if case not in medians:
                    print(f"cortex-m-count: no case '{case}' in the image", file=sys.stderr)
                    failed = True
                elif medians[case] > int(bound) * 1.1:
                    print(f"cortex-m-count: {case}: {medians[case]} instructions, more than 10 % "
                          f"over the bound {bound}", file=sys.stderr)
                    failed = True
        missing = set(medians) - {l.rsplit("\t", 1)[0] for l in open(args.bounds)
                                  if l.strip() and not l.startswith("#")}
        for case in sorted(missing):
            print(f"cortex-m-count: no bound for '{case}' in {args.bounds}", file=sys.stderr)
            failed = True
        if failed:
            sys.exit(1)
        print(f"\ncounts: every case within 10 % of its bound in {args.bounds}")


if __name__ == "__main__":
    main()
