"""The published models: what the linear blocks put out agrees with scipy.signal's bilinear
discretisation of the model they publish, run through lfilter; the PID publishes its own
continuous transfer function."""

import numpy as np
import pytest
from scipy import signal

import korvan

CYCLE = 0.01
RNG = np.random.default_rng(7)
# A step, then noise: slow and fast content alike.
INPUT = np.concatenate([np.ones(300), RNG.normal(scale=3.0, size=700)]).astype(np.float32)

LINEAR = {
    "PT1": lambda: korvan.PT1(Gain=2.0, TimeConstant=0.5, cycle=CYCLE),
    "PT2": lambda: korvan.PT2(Gain=1.5, TimeConstant1=0.4, TimeConstant2=0.1, cycle=CYCLE),
    "DT1": lambda: korvan.DT1(Gain=0.8, TimeConstant=0.2, cycle=CYCLE),
    "DT2": lambda: korvan.DT2(Gain=1.2, TimeConstant1=0.3, TimeConstant2=0.05, cycle=CYCLE),
    "TransferFcn in s": lambda: korvan.TransferFcn(
        Numerator=[1.0, 0.5, 0.02], Denominator=[1.0, 1.2, 0.5, 0.1], cycle=CYCLE
    ),
    "TransferFcn in z": lambda: korvan.TransferFcn(
        Numerator=[0.1, 0.2], Denominator=[-0.7, 1.0], SystemType=1, cycle=2 * CYCLE
    ),
}


def scipy_response(model, cycle, u):
    """lfilter over the model discretised as the blocks do (bilinear at the cycle time)."""
    if model.sample_time is None:
        discrete = model.scipy().to_discrete(cycle, method="bilinear")
    else:
        discrete = model.scipy()
    numerator, denominator = discrete.num, discrete.den
    numerator = np.concatenate([np.zeros(len(denominator) - len(numerator)), numerator])
    return signal.lfilter(numerator, denominator, u.astype(np.float64))


@pytest.mark.parametrize("case", LINEAR)
def test_the_block_runs_its_published_model_as_scipy_does(case):
    block = LINEAR[case]()
    out = block.run(In=INPUT, outputs="Out")["Out"]
    model = block.model()
    assert model is not None, block.status
    assert (model.sample_time is None) == (case != "TransferFcn in z")
    if model.sample_time is not None:
        assert model.sample_time == pytest.approx(block.cycle)
    expected = scipy_response(model, block.cycle, INPUT)
    # REAL rounding: the output is a float32, the filter runs in double on the same numbers.
    scale = np.abs(expected).max()
    assert np.abs(out - expected).max() <= 2.0**-22 * scale


def test_the_pid_publishes_its_continuous_transfer_function():
    gain, ti, td, tf = 1.5, 2.0, 0.4, 0.05
    pid = korvan.PID(
        Gain=gain, IntegrationTime=ti, DerivativeTime=td, FilterTime=tf, MinOut=-1, MaxOut=1,
        cycle=CYCLE,
    )
    pid.step()
    model = pid.model()
    s = 1j * np.logspace(-3, 3, 61)
    expected = gain * (1 + 1 / (ti * s) + td * s / (1 + tf * s))
    np.testing.assert_allclose(model.at(s), expected, rtol=1e-6)
    assert model.sample_time is None
    pid_tf = pid.model_scipy()
    _, response = signal.freqresp(pid_tf, s.imag)
    np.testing.assert_allclose(response, expected, rtol=1e-6)


def test_before_a_set_is_taken_the_model_is_the_one_it_gives_or_a_refusal():
    pt1 = korvan.PT1(Gain=2.0, TimeConstant=0.5, cycle=CYCLE)
    before = pt1.model()
    assert not pt1.EnableOld and korvan.outstanding_memory_blocks() == 0  # the record untouched
    pt1.step()
    after = pt1.model()
    for model in (before, after):
        assert np.array_equal(model.numerator, [2.0, 0, 0, 0, 0, 0])
        assert np.array_equal(model.denominator, [1.0, 0.5, 0, 0, 0, 0])
    pt1.configure(TimeConstant=2.0)  # waits for the next call, and model() shows it
    assert pt1.model().denominator[1] == 2.0 and pt1.TimeConstantUsed == 0.5
    pt1.Enable = False
    pt1.step()
    assert pt1.SystemReference == 0 and pt1.model().denominator[1] == 2.0
    with pytest.raises(korvan.ParameterError, match=r"PT1.model\(\): the set is refused: ErrTime"):
        korvan.PT1(TimeConstant=-1.0, cycle=CYCLE).model()
    without_gain = korvan.PT2(Gain=0.0, TimeConstant1=1.0, cycle=CYCLE)
    assert without_gain.model() is None  # a gain of 0 publishes no system
    without_gain.step()
    assert without_gain.status is korvan.Status.WarnGainZero
    assert without_gain.model() is None and without_gain.model_scipy() is None
    delay = korvan.TimeDelay(DelayTime=0.055, cycle=CYCLE)
    assert delay.model().dead_time == pytest.approx(0.06)
    assert korvan.outstanding_memory_blocks() == 0  # the trial's buffer went back


def test_a_pid_without_integral_action_has_no_scipy_model():
    pid = korvan.PID(Gain=1.0, MinOut=0, MaxOut=1, cycle=CYCLE)
    pid.step()
    assert not np.any(pid.model().denominator)
    with pytest.raises(ValueError, match="denominator is all zero"):
        pid.model_scipy()
