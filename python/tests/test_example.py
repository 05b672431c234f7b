"""The example: a relay tuning run on the simulated PT2 process, then the PID with what it found
settles the loop; and the script writes its PNG."""

import os
import subprocess
import sys

import numpy as np

from conftest import PYTHON_DIR

EXAMPLE = PYTHON_DIR / "examples" / "tune_pt2.py"
sys.path.insert(0, str(EXAMPLE.parent))

import tune_pt2  # noqa: E402


def test_relay_tuning_then_the_pid_settles_the_loop():
    parameters, quality, tuning = tune_pt2.tune(set_value=100.0)
    assert parameters["Gain"] > 0 and parameters["IntegrationTime"] > 0 and quality > 90
    loop, robustness = tune_pt2.close_loop(parameters, set_value=100.0, duration=60.0)
    figures = tune_pt2.figures(loop, 100.0)
    assert figures.settling_time is not None and figures.settling_time < 20.0
    assert figures.overshoot < 10.0 and loop[:, 1].max() < 110.0
    assert np.abs(loop[-500:, 1] - 100.0).max() < 0.1
    assert robustness.stable and robustness.ms < 2.0


def test_the_example_script_writes_its_png(tmp_path):
    png = tmp_path / "loop.png"
    environment = dict(os.environ, PYTHONPATH=str(PYTHON_DIR))
    finished = subprocess.run(
        [sys.executable, EXAMPLE, "--output", png], env=environment, capture_output=True,
        text=True, timeout=120,
    )
    assert finished.returncode == 0, finished.stderr
    assert "settled into 2 %" in finished.stdout
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 10000
