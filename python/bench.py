"""How fast run() calls the blocks: PT1 and the PID over 10^6 cycles each, in block calls per
second, next to the same cycles in a C loop (korvan_py_loop, built with the tree) and to a Python
loop of step() calls; and a closed loop of the PID and PT1 in korvan.Loop, next to the same loop in
C and as a Python loop of step() calls. A measurement, not a test: the best of five repetitions is
printed.

    python3 python/bench.py [--cycles N] [--markdown docs/measured/python-bench.md]
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
import korvan  # noqa: E402

REPETITIONS = 5
CYCLE = 0.01


def make_pt1():
    return korvan.PT1(Gain=2.0, TimeConstant=0.5, cycle=CYCLE)


def make_pid():
    return korvan.PID(
        Gain=1.0, IntegrationTime=2.0, DerivativeTime=0.5, FilterTime=0.1, MinOut=-100.0,
        MaxOut=100.0, SetValue=5.0, cycle=CYCLE,
    )


def best_rate(measure, cycles):
    best = min(measure() for _ in range(REPETITIONS))
    return cycles / best


def run_rate(make, input_name, values, outputs):
    def measure():
        block = make()
        start = time.perf_counter()
        block.run(outputs=outputs, **{input_name: values})
        return time.perf_counter() - start

    return best_rate(measure, len(values))


def step_rate(make, input_name, values):
    def measure():
        block = make()
        start = time.perf_counter()
        for value in values:
            setattr(block, input_name, value)
            block.step()
            block.Out
        return time.perf_counter() - start

    return best_rate(measure, len(values))


def feedback(make_loop):
    """The PID on the lag's output and the lag on the PID's, as korvan_py_loop's closed loop."""
    pid, pt1 = make_pid(), make_pt1()
    pid.SetValue = 5.0
    return pid, pt1, make_loop(pid, pt1)


def wired(pid, pt1):
    return korvan.Loop([pid, pt1], {"PID.ActValue": "PT1.Out", "PT1.In": "PID.Out"})


def loop_rate(cycles, outputs):
    def measure():
        loop = feedback(wired)[2]
        start = time.perf_counter()
        loop.run(n=cycles, outputs=outputs)
        return time.perf_counter() - start

    return best_rate(measure, 2 * cycles)


def stepped_loop_rate(cycles):
    def measure():
        pid, pt1, _ = feedback(lambda *blocks: None)
        start = time.perf_counter()
        for _ in range(cycles):
            pid.ActValue = pt1.Out
            pid.step()
            pt1.In = pid.Out
            pt1.step()
        return time.perf_counter() - start

    return best_rate(measure, 2 * cycles)


def c_loop_program():
    build = Path(os.environ.get("KORVAN_LIB_DIR") or korvan.LIBRARY_DIRECTORY)
    return build / "python" / "native" / "korvan_py_loop"


def c_loop_rates(cycles):
    program = c_loop_program()
    if not program.is_file():
        return {}
    output = subprocess.run([program, str(cycles)], check=True, capture_output=True, text=True)
    rates = {}
    for line in output.stdout.splitlines():
        words = line.split()
        if words[0] in ("PT1", "PID", "PID+PT1"):
            rates[words[0]] = float(words[2])
    return rates


def markdown_table(cycles, rows, loop, stepped):
    """The table of docs/measured/python-bench.md, which the README links."""

    def million(rate):
        return f"{rate / 1e6:.0f} million" if rate else "not built"

    machine = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                    if line.startswith("model name")), "an unnamed CPU")
    lines = [
        "<!-- Written by python/bench.py --markdown: run it, do not edit. -->",
        "",
        f"Measured {time.strftime('%Y-%m-%d', time.gmtime())} on {machine} ({os.cpu_count()} "
        f"CPUs), {cycles} cycles, best of {REPETITIONS}, block calls per second; load average "
        f"{os.getloadavg()[0]:.1f} at the end.",
        "",
        "| Block | `run()`, recording `Out` | `run()`, recording every output | C loop |",
        "|---|---|---|---|",
    ]
    for name, only_out, all_outputs, c_rate, _ in rows:
        lines.append(f"| `{name}` | {million(only_out)} | {million(all_outputs)} | "
                     f"{million(c_rate)} |")
    only_out, all_outputs, c_rate = loop
    lines.append("| `PID` and `PT1` in a closed loop, `korvan.Loop` (recording `PT1.Out`) | "
                 f"{million(only_out)} | {million(all_outputs)} | {million(c_rate)} |")
    lines += ["", f"A Python loop of `step()` calls: {stepped / 1e6:.1f} million block calls per "
              "second in the closed loop, "
              + ", ".join(f"{row[4] / 1e6:.1f} million for `{row[0]}`" for row in rows) + "."]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cycles", type=int, default=1_000_000)
    parser.add_argument("--markdown", metavar="FILE",
                        help="also write the figures as a Markdown table to FILE "
                        "(docs/measured/python-bench.md)")
    args = parser.parse_args()
    cycles = args.cycles
    # The saw the C loop feeds too.
    saw = (np.arange(cycles) % 1000).astype(np.float32) * np.float32(0.01)
    c_rates = c_loop_rates(cycles)
    step_cycles = min(cycles, 20_000)

    def mega(rate):
        return f"{rate / 1e6:8.1f} M/s"

    print(f"{cycles} cycles per run, best of {REPETITIONS}; block calls per second")
    print(f"{'block':6} {'run(), Out':>14} {'run(), outputs':>15} {'C loop':>12} "
          f"{'C / run(Out)':>13} {'step() loop':>12}")
    rows = []
    for name, make, input_name in (("PT1", make_pt1, "In"), ("PID", make_pid, "ActValue")):
        only_out = run_rate(make, input_name, saw, ["Out"])
        all_outputs = run_rate(make, input_name, saw, None)
        stepped = step_rate(make, input_name, saw[:step_cycles])
        c_rate = c_rates.get(name)
        rows.append((name, only_out, all_outputs, c_rate, stepped))
        print(
            f"{name:6} {mega(only_out):>14} {mega(all_outputs):>15} "
            f"{mega(c_rate) if c_rate else 'not built':>12} "
            f"{(f'{c_rate / only_out:.1f} x') if c_rate else '':>13} {mega(stepped):>12}"
        )
    c_rate = c_rates.get("PID+PT1")
    print(f"\nclosed loop PID + PT1 in korvan.Loop, {cycles} cycles, block calls per second")
    print(f"{'recording PT1.Out':>18} {'every output':>13} {'C loop':>12} "
          f"{'C / Loop(Out)':>14} {'step() loop':>12}")
    only_out = loop_rate(cycles, ["PT1.Out"])
    all_outputs = loop_rate(cycles, None)
    stepped = stepped_loop_rate(step_cycles // 2)
    print(
        f"{mega(only_out):>18} {mega(all_outputs):>13} "
        f"{mega(c_rate) if c_rate else 'not built':>12} "
        f"{(f'{c_rate / only_out:.1f} x') if c_rate else '':>14} "
        f"{mega(stepped):>12}"
    )
    if not c_rates:
        print(f"C loop: {c_loop_program()} is missing; it comes with a build configured with "
              "-DKORVAN_BUILD_TESTS=ON (KORVAN_LIB_DIR names the build)")
    if args.markdown:
        Path(args.markdown).write_text(
            markdown_table(cycles, rows, (only_out, all_outputs, c_rate), stepped))


if __name__ == "__main__":
    main()
