"""korvan-sim's analysis of a loop, on blocks and arrays: how robust the closed loop of a
controller and a plant is (Ms, gain and phase margins, stability, with the dead time exact), and
the figures of a set-point or load response (overshoot, rise, settling, IAE). The numbers come
from korvan-sim's own code (tools/sim/loop_analysis.cpp, tools/sim/metrics.cpp) in the native
helper, so that they are the figures of its tables.
"""

import ctypes
import math
from dataclasses import dataclass

import numpy as np

from . import blocks as _blocks
from ._library import KorvanPyFigures, KorvanPyRobustness

# Below these Ms the loop is called robust, acceptable; above, aggressive (as korvan-sim).
ROBUST_SENSITIVITY = 1.4
AGGRESSIVE_SENSITIVITY = 2.0
_COEFFICIENTS = 6


@dataclass(frozen=True)
class Robustness:
    """How robust a closed loop is. ms is the maximum sensitivity, None for an unstable loop
    (the peak means nothing there); gain_margin is 1 / |L| where the phase of L first reaches
    -180 deg, phase_margin (deg) 180 + the phase of L where |L| = 1 (the smallest): inf where
    there is no such frequency."""

    ms: float
    gain_margin: float
    phase_margin: float
    stable: bool

    @property
    def judgement(self):
        """"unstable", or by Ms "robust" (up to 1.4), "acceptable" (up to 2), "aggressive"."""
        if not self.stable:
            return "unstable"
        if self.ms <= ROBUST_SENSITIVITY:
            return "robust"
        return "acceptable" if self.ms <= AGGRESSIVE_SENSITIVITY else "aggressive"


@dataclass(frozen=True)
class Figures:
    """Figures of a response: overshoot in % of a set-point step, the peak deviation from the
    set value after a load step, the rise time (10 % to 90 % of the step, s), the settling time
    (s from the event until the value stays within 2 % of the step, or of the set value after a
    load step; None when it does not settle in the window), and the IAE (units x s). A figure
    that does not apply to the event is None."""

    overshoot: float
    peak_deviation: float
    rise_time: float
    settling_time: float
    iae: float


def _native():
    from . import _libraries

    return _libraries


def _continuous(model, what):
    if model is None:
        raise ValueError(f"robustness: {what} publishes no model")
    if model.sample_time is not None:
        raise ValueError(f"robustness: {what} has a discrete model; the loop is judged in s")
    if not np.any(model.denominator):
        raise ValueError(f"robustness: {what}'s model has no denominator")
    return model


def controller_factors(controller):
    """The controller's continuous model as korvan-sim forms it: [Model, ...] in series.

    A PID's record publishes K (1 + 1/(Ti s) + Td s/(1 + Tf s)); without integral action the
    record has no denominator, and a derivative part whose filter is shorter than a cycle does
    not run: then the model is formed from the set the block took, of the parts that run. With
    Invert a factor -1 follows. A korvan.Model is taken as it is.
    """
    if isinstance(controller, _blocks.Model):
        return [controller]
    if "ParametersUsed" not in controller.fields:
        return [_continuous(controller.model(), controller.name)]

    def read(record):
        # Copies: a trial's record is gone once it returns.
        used = record.ParametersUsed
        k, ti, td, tf = (float(getattr(used, name)) for name in
                         ("Gain", "IntegrationTime", "DerivativeTime", "FilterTime"))
        runs = not (tf < record.CycleTime and td > 0.0)
        return controller._published(record), (k, ti, td, tf), runs, bool(record.InvertUsed)

    published, (k, ti, td, tf), derivative_runs, inverted = controller._model_of_set(read)
    if published is not None and derivative_runs:
        factors = [published]
    elif k > 0.0:
        td = td if derivative_runs else 0.0
        tf = tf if td > 0.0 else 0.0
        if ti > 0.0:
            numerator, denominator = [k, k * (ti + tf), k * ti * (td + tf)], [0.0, ti, ti * tf]
        else:
            numerator, denominator = [k, k * (tf + td)], [1.0, tf]
        factors = [_blocks.Model(_padded(numerator), _padded(denominator))]
    else:
        raise ValueError(f"robustness: {controller.name} has no gain: there is no loop")
    if inverted:
        factors.append(_blocks.Model(_padded([-1.0]), _padded([1.0])))
    return factors


def _padded(coefficients):
    padded = np.zeros(_COEFFICIENTS)
    padded[: len(coefficients)] = coefficients
    return padded


def robustness(controller, *plant):
    """The robustness of the closed loop of a controller and a plant, as korvan-sim judges it.

    controller: a PID or PID2DOF block (its model as controller_factors() forms it, of the set it
    runs with, or before its first call of the set it will take) or a korvan.Model. plant: the
    plant's blocks (or korvan.Model objects) in series, each with its published continuous
    model; a TimeDelay adds the dead time it realises, and a Model its dead_time. Raises
    ValueError for a loop korvan-sim does not judge: a factor of order above two, an open-loop
    pole in the right half-plane or on the imaginary axis other than at 0, or no loop gain.
    """
    factors = controller_factors(controller)
    for item in plant:
        model = item if isinstance(item, _blocks.Model) else item.model()
        factors.append(_continuous(model, getattr(item, "name", "a plant model")))
    numerators = np.ascontiguousarray([_padded(m.numerator) for m in factors], np.float64)
    denominators = np.ascontiguousarray([_padded(m.denominator) for m in factors], np.float64)
    dead_time = float(sum(m.dead_time for m in factors))
    found = KorvanPyRobustness()
    pointer = ctypes.POINTER(ctypes.c_double)
    analysed = _native().analyse(
        numerators.ctypes.data_as(pointer), denominators.ctypes.data_as(pointer),
        _COEFFICIENTS, len(factors), dead_time, ctypes.byref(found),
    )
    if not analysed:
        raise ValueError(
            "robustness: the loop is not of the kind judged here: a factor of order above two, "
            "an open-loop pole in the right half-plane or on the imaginary axis other than at 0, "
            "or no loop gain"
        )
    stable = bool(found.stable)
    return Robustness(
        found.maxSensitivity if stable else None,
        found.gainMargin if found.hasGainMargin else math.inf,
        found.phaseMargin if found.hasPhaseMargin else math.inf,
        stable,
    )


def _series(time, set_value, process_value, until):
    time = np.ascontiguousarray(time, np.float64)
    process_value = np.ascontiguousarray(process_value, np.float64)
    set_value = np.ascontiguousarray(np.broadcast_to(set_value, time.shape), np.float64)
    if time.ndim != 1 or process_value.shape != time.shape:
        raise ValueError(
            f"the time and the process value take one value per sample each, got shapes "
            f"{time.shape} and {process_value.shape}"
        )
    if until is None:
        # The end of the series: one sample beyond the last, as a run ends.
        until = time[-1] + (time[-1] - time[-2]) if len(time) > 1 else math.inf
    pointer = ctypes.POINTER(ctypes.c_double)
    arrays = [a.ctypes.data_as(pointer) for a in (time, set_value, process_value)]
    return (time, set_value, process_value), arrays + [len(time)], float(until)


def _figures(found):
    def optional(value, has):
        return value if has else None

    return Figures(
        optional(found.overshoot, found.hasOvershoot),
        optional(found.peakDeviation, found.hasPeakDeviation),
        optional(found.riseTime, found.hasRiseTime),
        optional(found.settlingTime, found.hasSettlingTime),
        found.iae,
    )


def setpoint_figures(time, set_value, process_value, at, from_value, to_value, until=None):
    """The figures of a set-point step from from_value to to_value at `at` (s), judged over
    [at, until) of the series time (s, rising), set value (an array, or one value) and process
    value; until defaults to the end of the series."""
    keep, arguments, until = _series(time, set_value, process_value, until)
    found = KorvanPyFigures()
    _native().setpoint_figures(*arguments, float(at), float(from_value), float(to_value),
                                    until, ctypes.byref(found))
    del keep
    return _figures(found)


def load_figures(time, set_value, process_value, at, set_point, until=None):
    """The figures of a load step at `at` (s) under the set value set_point, judged over
    [at, until) as setpoint_figures() judges a set-point step."""
    keep, arguments, until = _series(time, set_value, process_value, until)
    found = KorvanPyFigures()
    _native().load_figures(*arguments, float(at), float(set_point), until,
                                ctypes.byref(found))
    del keep
    return _figures(found)
