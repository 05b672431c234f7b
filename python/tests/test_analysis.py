"""korvan-sim's analysis from Python: the same loop built of blocks in a korvan.Loop gives the
figures and the robustness that korvan-sim's loop command writes into its summary.json."""

import json
import subprocess

import numpy as np
import pytest

import korvan
from conftest import helper

# (plant as korvan-sim reads it, PID setting, output range, set point, load step, duration)
SIM_CASES = {
    # The main job's plant with its recommended setting, and a load step.
    "lag-dominated": ("K=2 T1=5 T2=1 L=0.5", (1.637, 4.227, 0.5817, 0.05817), (0, 100), 100,
                      (-20, 40), 80),
    # An unstable loop: no Ms, and margins that say why.
    "dead-time-dominated": ("K=1 T1=2 L=8", (2.0, 5.0, 0.0, 0.0), (0, 100), 50, (0, 0), 120),
    # A derivative filter shorter than the cycle: the model of the parts that run.
    "filter too short": ("K=1.5 T1=3", (2.0, 3.0, 0.5, 0.005), (0, 100), 60, (10, 20), 40),
    # Reverse acting and integrating: the controller with Invert, the plant with its integrator.
    "reverse integrating": ("K=-0.5 I=1 T1=1 L=0.2", (0.8, 12.0, 0.0, 0.0), (-100, 100), 30,
                            (5, 30), 60),
}


def sim_summary(tmp_path, plant, setting, limits, set_point, load, duration):
    gain, ti, td, tf = setting
    load_keys = f" load={load[0]} load_at={load[1]}" if load[0] else ""
    command = [
        helper("korvan-sim", "tools", "KORVAN_BUILD_TOOLS"), "loop", "--plant", plant + load_keys,
        "--gain", str(gain), "--ti", str(ti), "--td", str(td), "--tf", str(tf),
        "--out-min", str(limits[0]), "--out-max", str(limits[1]), "--setpoint", str(set_point),
        "--duration", str(duration), "--out", str(tmp_path),
    ]
    subprocess.run(command, check=True, capture_output=True, text=True)
    return json.loads((tmp_path / "summary.json").read_text())


def plant_blocks(text):
    """The blocks korvan-sim builds for a plant, in a 1 ms task, at rest at 0."""
    keys = dict(pair.split("=") for pair in text.split())
    gain, lag1, lag2 = float(keys["K"]), float(keys.get("T1", 0)), float(keys.get("T2", 0))
    integrating, dead_time = keys.get("I") == "1", float(keys.get("L", 0))
    blocks = []
    if integrating:
        blocks.append(korvan.Integrator(Gain=gain, PresetOut=True, cycle=0.001))
    lag_gain = 1.0 if integrating else gain
    if lag1 > 0 and lag2 > 0:
        blocks.append(korvan.PT2(Gain=lag_gain, TimeConstant1=lag1, TimeConstant2=lag2,
                                 PresetOut=True, cycle=0.001))
    elif not integrating or lag1 + lag2 > 0:
        blocks.append(korvan.PT1(Gain=lag_gain, TimeConstant=lag1 + lag2, PresetOut=True,
                                 cycle=0.001))
    if dead_time > 0:
        blocks.append(korvan.TimeDelay(DelayTime=dead_time, cycle=0.001))
    return blocks, gain < 0


@pytest.mark.parametrize("case", SIM_CASES)
def test_a_loop_of_blocks_has_korvan_sims_figures_and_robustness(case, tmp_path):
    plant, setting, limits, set_point, load, duration = SIM_CASES[case]
    summary = sim_summary(tmp_path, *SIM_CASES[case])
    gain, ti, td, tf = setting
    blocks, inverted = plant_blocks(plant)
    pid = korvan.PID(Gain=gain, IntegrationTime=ti, DerivativeTime=td, FilterTime=tf,
                     MinOut=limits[0], MaxOut=limits[1], Invert=inverted, cycle=0.01)
    # Before its first call the PID's model is the one of the set it takes.
    robustness = korvan.robustness(pid, *blocks)
    loop = korvan.Loop.feedback(pid, *blocks)
    result = loop.run(
        duration=duration, outputs=["PID.ActValue", "PID.SetValue"],
        setpoint=lambda t: np.where(t >= 1.0, float(set_point), 0.0),
        load=lambda t: np.where(t >= load[1], float(load[0]), 0.0),
    )
    # korvan-sim judges the series the controller measured, at the controller's cycle.
    series = result.time[::10], result["PID.SetValue"][::10], result["PID.ActValue"][::10]
    until = load[1] if load[0] else duration
    figures = {"set_point": korvan.setpoint_figures(*series, 1.0, 0.0, set_point, until)}
    if load[0]:
        figures["load"] = korvan.load_figures(*series, load[1], set_point, duration)
    names = {"overshoot_percent": "overshoot", "peak_deviation": "peak_deviation",
             "rise_s": "rise_time", "settle_s": "settling_time", "IAE": "iae"}
    for event, found in figures.items():
        for key, name in names.items():
            assert getattr(found, name) == pytest.approx(summary[event][key], rel=1e-6), \
                (event, key)
    assert robustness.ms == summary["Ms"] and robustness.stable == summary["stable"]
    for key, margin in (("gain_margin", robustness.gain_margin),
                        ("phase_margin_deg", robustness.phase_margin)):
        assert (margin if np.isfinite(margin) else None) == summary[key], key
    assert robustness.judgement in summary["judgement"]
    # The same from the records the run leaves.
    assert korvan.robustness(pid, *blocks) == robustness


def test_models_korvan_sim_does_not_judge_are_refused_saying_why():
    pid = korvan.PID(Gain=1.0, IntegrationTime=2.0, MinOut=0, MaxOut=1, cycle=0.01)
    discrete = korvan.TransferFcn(Numerator=[0.1], Denominator=[-0.9, 1.0], SystemType=1,
                                  cycle=0.01)
    third_order = korvan.TransferFcn(Numerator=[1.0], Denominator=[1.0, 3.0, 3.0, 1.0],
                                     cycle=0.01)
    unstable = korvan.Model(np.array([1.0, 0, 0, 0, 0, 0]), np.array([-1.0, 1.0, 0, 0, 0, 0]))
    for plant, message in ((discrete, "discrete model"), (third_order, "not of the kind"),
                           (unstable, "right half-plane")):
        with pytest.raises(ValueError, match=message):
            korvan.robustness(pid, plant)
    with pytest.raises(ValueError, match="has no gain"):
        korvan.robustness(korvan.PID(MinOut=0, MaxOut=1, cycle=0.01), unstable)


def test_figures_judge_to_the_end_of_the_series_by_default():
    time = np.arange(1000) * 0.01
    value = 10.0 * (1.0 - np.exp(-np.maximum(time - 1.0, 0.0)))
    figures = korvan.setpoint_figures(time, 10.0, value, 1.0, 0.0, 10.0)
    assert figures == korvan.setpoint_figures(time, 10.0, value, 1.0, 0.0, 10.0, until=10.0)
    # A first-order response: no overshoot, rise ln 9, settling ln 50 (within a sample).
    assert figures.overshoot == 0 and figures.peak_deviation is None
    assert figures.rise_time == pytest.approx(np.log(9), abs=0.011)
    assert figures.settling_time == pytest.approx(np.log(50), abs=0.011)
