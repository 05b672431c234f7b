"""Tunes a simulated process with the relay-oscillation tuner, closes the loop with the PID
parameters it finds, and plots both runs into a PNG.

The process is made of the module's own blocks: a PT2 (K = 2, T1 = 5 s, T2 = 1 s) and a dead time
of 0.5 s, both called every 1 ms; the tuner and the PID run every 10 ms. Between two controller
calls the process runs ten cycles in one run() of each block.

    python3 tune_pt2.py --output loop.png
"""

import argparse

import numpy as np

import korvan

CONTROLLER_CYCLE = 0.01  # s
PROCESS_CYCLE = 0.001  # s
PER_CONTROLLER_CYCLE = round(CONTROLLER_CYCLE / PROCESS_CYCLE)
OUTPUT_LIMITS = dict(MinOut=0.0, MaxOut=100.0)


class Process:
    """PT2 and dead time in series, with their own cycle time."""

    def __init__(self, gain=2.0, lag1=5.0, lag2=1.0, dead_time=0.5):
        self.lag = korvan.PT2(
            Gain=gain, TimeConstant1=lag1, TimeConstant2=lag2, cycle=PROCESS_CYCLE
        )
        self.delay = korvan.TimeDelay(DelayTime=dead_time, cycle=PROCESS_CYCLE)
        self.value = 0.0

    def advance(self, manipulated):
        """One controller cycle of process time with the manipulated value held; the value at
        its end is what the controller measures next."""
        lagged = self.lag.run(n=PER_CONTROLLER_CYCLE, In=manipulated, outputs="Out")["Out"]
        self.value = float(self.delay.run(In=lagged, outputs="Out")["Out"][-1])
        return self.value


def tune(set_value=100.0, limit=600.0):
    """A relay tuning run from rest; returns the PID parameters found and the run's trace."""
    process = Process()
    tuner = korvan.OscillationTuning(
        SetValue=set_value, Start=True, cycle=CONTROLLER_CYCLE, **OUTPUT_LIMITS
    )
    trace = []
    for step in range(round(limit / CONTROLLER_CYCLE)):
        tuner.ActValue = process.value
        tuner.step()
        trace.append((step * CONTROLLER_CYCLE, process.value, tuner.Out))
        if tuner.TuningDone or tuner.Error:
            break
        process.advance(tuner.Out)
    if not tuner.TuningDone:
        raise RuntimeError(f"the tuner found nothing: {tuner.status}")
    found = {
        name: getattr(tuner, name)
        for name in ("Gain", "IntegrationTime", "DerivativeTime", "FilterTime")
    }
    return found, tuner.Quality, np.array(trace)


def close_loop(parameters, set_value=100.0, duration=60.0):
    """A set-point step 0 -> set_value at t = 0 from rest, with the PID set to `parameters`."""
    process = Process()
    pid = korvan.PID(SetValue=set_value, cycle=CONTROLLER_CYCLE, **parameters, **OUTPUT_LIMITS)
    trace = []
    for step in range(round(duration / CONTROLLER_CYCLE)):
        pid.ActValue = process.value
        pid.step()
        trace.append((step * CONTROLLER_CYCLE, process.value, pid.Out))
        process.advance(pid.Out)
    return np.array(trace)


def settling_time(trace, set_value, band=0.02):
    """When the process value entered the band around the set value for good (None: never)."""
    outside = np.nonzero(np.abs(trace[:, 1] - set_value) > band * abs(set_value))[0]
    if len(outside) == 0:
        return 0.0
    if outside[-1] == len(trace) - 1:
        return None
    return float(trace[outside[-1] + 1, 0])


def plot(tuning, loop, set_value, parameters, path):
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib import pyplot

    figure, axes = pyplot.subplots(2, 1, figsize=(9, 7), constrained_layout=True)
    found = (
        "Kp {Gain:.3f}, Ti {IntegrationTime:.3f} s, Td {DerivativeTime:.3f} s, "
        "Tf {FilterTime:.4f} s".format(**parameters)
    )
    for axis, trace, title in (
        (axes[0], tuning, "relay tuning"),
        (axes[1], loop, f"PID loop, set-point step: {found}"),
    ):
        axis.plot(trace[:, 0], trace[:, 1], label="process value")
        axis.plot(trace[:, 0], trace[:, 2], label="controller output", alpha=0.7)
        axis.axhline(set_value, color="grey", linestyle="--", linewidth=0.8, label="set value")
        axis.set_title(title)
        axis.set_xlabel("t / s")
        axis.grid(True, alpha=0.3)
        axis.legend(loc="lower right")
    figure.savefig(path, dpi=100)
    pyplot.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", default="korvan-tune-pt2.png", help="PNG file to write")
    parser.add_argument("--set-value", type=float, default=100.0, help="set point (default 100)")
    arguments = parser.parse_args()

    parameters, quality, tuning = tune(arguments.set_value)
    loop = close_loop(parameters, arguments.set_value)
    peak = loop[:, 1].max()
    settled = settling_time(loop, arguments.set_value)
    print(
        "found: "
        + ", ".join(f"{name} {value:.4g}" for name, value in parameters.items())
        + f" (quality {quality:.1f} %, after {tuning[-1, 0]:.2f} s of process time)"
    )
    print(
        f"loop: overshoot {max(0.0, peak / arguments.set_value - 1) * 100:.2f} %, "
        + ("never settles" if settled is None else f"settled into 2 % after {settled:.2f} s")
    )
    plot(tuning, loop, arguments.set_value, parameters, arguments.output)
    print(f"wrote {arguments.output}")


if __name__ == "__main__":
    main()
