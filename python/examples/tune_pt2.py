"""Tunes a simulated process with the relay-oscillation tuner, closes the loop with the PID
parameters it finds, judges the loop as korvan-sim does, and plots both runs into a PNG.

The process is made of the module's own blocks: a PT2 (K = 2, T1 = 5 s, T2 = 1 s) and a dead time
of 0.5 s, both called every 1 ms; the tuner and the PID run every 10 ms. Each run is a korvan.Loop
of the controller and the process, in C.

    python3 tune_pt2.py --output loop.png
"""

import argparse

import numpy as np

import korvan

CONTROLLER_CYCLE = 0.01  # s
PROCESS_CYCLE = 0.001  # s
PER_CONTROLLER_CYCLE = round(CONTROLLER_CYCLE / PROCESS_CYCLE)
OUTPUT_LIMITS = dict(MinOut=0.0, MaxOut=100.0)
RESULTS = ("Gain", "IntegrationTime", "DerivativeTime", "FilterTime")


def process(gain=2.0, lag1=5.0, lag2=1.0, dead_time=0.5):
    """PT2 and dead time in series, with their own cycle time."""
    return (
        korvan.PT2(Gain=gain, TimeConstant1=lag1, TimeConstant2=lag2, cycle=PROCESS_CYCLE),
        korvan.TimeDelay(DelayTime=dead_time, cycle=PROCESS_CYCLE),
    )


def controller_trace(result, name):
    """(time, measured process value, output) at each of the controller's cycles."""
    every = slice(None, None, PER_CONTROLLER_CYCLE)
    return np.column_stack([result.time[every], result[f"{name}.ActValue"][every],
                            result[f"{name}.Out"][every]])


def tune(set_value=100.0, limit=600.0, chunk=10.0):
    """A relay tuning run from rest; returns the PID parameters found, the quality and the run's
    trace up to the result."""
    tuner = korvan.OscillationTuning(
        SetValue=set_value, Start=True, cycle=CONTROLLER_CYCLE, **OUTPUT_LIMITS
    )
    loop = korvan.Loop.feedback(tuner, *process())
    outputs = ["OscillationTuning.ActValue", "OscillationTuning.Out",
               "OscillationTuning.TuningDone", "OscillationTuning.Error"]
    traces = []
    for _ in range(round(limit / chunk)):  # until a result, a chunk of process time at a time
        result = loop.run(duration=chunk, outputs=outputs)
        ended = result["OscillationTuning.TuningDone"] | result["OscillationTuning.Error"]
        end = int(np.argmax(ended)) + 1 if ended.any() else len(ended)
        traces.append(controller_trace(result, "OscillationTuning")[: -(-end // 10)])
        if ended.any():
            break
    if not tuner.TuningDone:
        raise RuntimeError(f"the tuner found nothing: {tuner.status}")
    found = {name: getattr(tuner, name) for name in RESULTS}
    return found, tuner.Quality, np.concatenate(traces)


def close_loop(parameters, set_value=100.0, duration=60.0):
    """A set-point step 0 -> set_value at t = 0 from rest, with the PID set to `parameters`;
    returns the trace and the loop's robustness (Ms, margins) from the blocks' models."""
    pid = korvan.PID(SetValue=set_value, cycle=CONTROLLER_CYCLE, **parameters, **OUTPUT_LIMITS)
    lag, delay = process()
    robustness = korvan.robustness(pid, lag, delay)
    result = korvan.Loop.feedback(pid, lag, delay).run(
        duration=duration, outputs=["PID.ActValue", "PID.Out"]
    )
    return controller_trace(result, "PID"), robustness


def figures(trace, set_value):
    """Overshoot, rise, 2 % settling and IAE of the set-point step at 0 s, as korvan-sim's."""
    return korvan.setpoint_figures(trace[:, 0], set_value, trace[:, 1], 0.0, 0.0, set_value)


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
    loop, robustness = close_loop(parameters, arguments.set_value)
    found = figures(loop, arguments.set_value)
    print(
        "found: "
        + ", ".join(f"{name} {value:.4g}" for name, value in parameters.items())
        + f" (quality {quality:.1f} %, after {tuning[-1, 0]:.2f} s of process time)"
    )
    settled = found.settling_time
    print(
        f"loop: overshoot {found.overshoot:.2f} %, "
        + ("never settles" if settled is None else f"settled into 2 % after {settled:.2f} s")
        + f", IAE {found.iae:.4g}; Ms {robustness.ms:.3g}, gain margin "
        f"{robustness.gain_margin:.3g}, phase margin {robustness.phase_margin:.3g} deg: "
        f"{robustness.judgement}"
    )
    plot(tuning, loop, arguments.set_value, parameters, arguments.output)
    print(f"wrote {arguments.output}")


if __name__ == "__main__":
    main()
