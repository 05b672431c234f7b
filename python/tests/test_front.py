"""The front's own behaviour: every block runs, run() is step() in a C loop, each block has its
own cycle time, memory goes back, status codes read as the enum, and misuse raises clearly."""

import copy
import gc
import math
import os
import re
import shutil
import subprocess
import sys
import threading
import tomllib

import numpy as np
import pytest

import korvan
from conftest import PYTHON_DIR


@pytest.mark.parametrize("name", korvan.BLOCKS)
def test_every_block_constructs_runs_and_binds_its_own_entry(name):
    cls = korvan.BLOCKS[name]
    # The record type and the entry come from the same line of the block list, by name.
    assert cls.entry == f"Korvan{name}" and cls._Record.__name__ == f"Korvan{name}Instance"
    assert cls._entry_address == korvan._libraries.entry_address(cls.entry)
    with cls(cycle=0.01) as block:
        block.step()
        results = block.run(n=5)
        assert results and all(len(values) == 5 for values in results.values())
        assert isinstance(block.status, (korvan.Status, int))
        assert block.CycleTime == pytest.approx(0.01)


def stepwise(block, n, inputs, names):
    """What run() should give: n steps, writing each input's value for the call first."""
    out = {name: [] for name in names}
    for i in range(n):
        for name, values in inputs.items():
            setattr(block, name, values[i] if np.ndim(values) else values)
        block.step()
        for name in names:
            out[name].append(getattr(block, name))
    return {name: np.array(values) for name, values in out.items()}


N = 400
RNG = np.random.default_rng(3)
TOGGLES = (RNG.random(N) < 0.97).astype(bool)  # Enable falling now and then

RUN_CASES = {
    "PT1": (
        lambda: korvan.PT1(Gain=2.0, TimeConstant=0.3, cycle=0.01),
        dict(In=RNG.normal(size=N), Enable=TOGGLES, PresetOut=RNG.random(N) < 0.05, OutPreset=1.5),
    ),
    "PID": (
        lambda: korvan.PID(
            Gain=1.2, IntegrationTime=0.8, DerivativeTime=0.1, FilterTime=0.02, MinOut=-5,
            MaxOut=5, cycle=0.005,
        ),
        dict(SetValue=1.0, ActValue=RNG.normal(size=N), Manual=np.arange(N) % 97 > 80,
             ManualOut=RNG.normal(size=N), Update=np.arange(N) % 50 == 0,
             Gain=np.where(np.arange(N) < 200, 1.2, 2.0), ExternalLimit=np.arange(N) % 7 - 3),
    ),
    "TimeDelay": (
        lambda: korvan.TimeDelay(DelayTime=0.05, InitialValue=-1.0, cycle=0.01),
        dict(In=np.arange(N, dtype=np.float64), Enable=TOGGLES),
    ),
    "PWMSchedule": (
        lambda: korvan.PWMSchedule(
            NumberOfChannels=3, Period=0.1, MaxPower=1500, Power=[1000, 800, 600], cycle=0.01
        ),
        dict(DutyCycle=RNG.uniform(-10, 110, size=(N, 3)), EnablePowerLimitation=TOGGLES),
    ),
}


@pytest.mark.parametrize("case", RUN_CASES)
def test_run_equals_the_same_number_of_steps(case):
    make, inputs = RUN_CASES[case]
    by_run = make()
    results = by_run.run(**inputs)
    by_step = make()
    channel_outputs = by_step.CHANNEL_OUTPUTS
    names = [name for name in results if name not in channel_outputs]
    expected = stepwise(by_step, N, inputs, names)
    for name in names:
        np.testing.assert_array_equal(results[name], expected[name], err_msg=name)
    for name in channel_outputs:
        np.testing.assert_array_equal(results[name][-1], getattr(by_step, name), err_msg=name)


def test_run_records_a_chosen_list_and_array_fields():
    tf = korvan.TransferFcn(Numerator=[1.0], Denominator=[1.0, 0.5, 0.1], cycle=0.01)
    results = tf.run(In=np.ones(20), outputs=["Out", "State", "CycleTime"])
    assert set(results) == {"Out", "State", "CycleTime"}
    assert results["State"].shape == (20, 5) and results["State"].dtype == np.float64
    assert results["Out"].dtype == np.float32 and np.all(results["CycleTime"] == np.float32(0.01))
    assert tf.run(n=0, outputs="Out")["Out"].shape == (0,)


def test_each_block_gets_its_own_cycle_time_on_every_call():
    fast = korvan.PT1(Gain=1.0, TimeConstant=0.5, cycle=0.001)
    slow = korvan.PT1(Gain=1.0, TimeConstant=0.5, cycle=0.1)
    for _ in range(3):
        fast.step()
        slow.step()
    assert fast.CycleTime == pytest.approx(0.001) and slow.CycleTime == pytest.approx(0.1)
    # A new cycle time is taken, as in C, on the next parameter path.
    slow.cycle = 0.02
    slow.Update = True
    slow.step()
    assert slow.CycleTime == pytest.approx(0.02)


def test_threads_run_blocks_at_once_each_with_its_own_cycle_time():
    # ctypes lets the threads' C loops overlap; the cycle time is the calling thread's.
    u = np.sin(np.arange(1_000_000) * 0.01).astype(np.float32)

    def make(cycle):
        return korvan.PT1(Gain=1.0, TimeConstant=0.5, cycle=cycle)

    expected = {cycle: make(cycle).run(In=u, outputs="Out")["Out"] for cycle in (0.001, 0.1)}
    # An integrator forgets nothing: calls that overlapped on its record would show.
    shared = korvan.Integrator(Gain=1.0, In=1.0, cycle=0.01)
    sequential = korvan.Integrator(Gain=1.0, In=1.0, cycle=0.01)
    sequential.run(n=2 * len(u))
    results = {}
    together = threading.Barrier(2)

    def work(cycle):
        together.wait()
        results[cycle] = make(cycle).run(In=u, outputs="Out")["Out"]
        together.wait()
        shared.run(n=len(u))

    threads = [threading.Thread(target=work, args=(cycle,)) for cycle in expected]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for cycle in expected:
        np.testing.assert_array_equal(results[cycle], expected[cycle])
    # One block shared by two threads takes one run after the other.
    assert shared.State == sequential.State


def test_blocks_give_their_platform_memory_back():
    before = korvan.outstanding_memory_blocks()
    with korvan.TimeDelay(DelayTime=0.1, cycle=0.01) as delay:
        delay.run(n=3)
        assert korvan.outstanding_memory_blocks() == before + 1
    assert korvan.outstanding_memory_blocks() == before
    schedule = korvan.PWMSchedule(NumberOfChannels=4, Period=0.1, DutyCycle=[50] * 4, cycle=0.01)
    schedule.step()
    assert korvan.outstanding_memory_blocks() == before + 4
    del schedule
    gc.collect()
    assert korvan.outstanding_memory_blocks() == before


def test_status_reads_as_the_enum_with_its_meaning():
    pt1 = korvan.PT1(Gain=1.0, TimeConstant=-1.0, cycle=0.01)
    pt1.step()
    status = pt1.status
    assert status is korvan.Status.ErrTimeConstant1Invalid and status == pt1.StatusCode
    assert status.severity == "error" and "PT1" in status.blocks
    assert status.meaning.startswith("TimeConstant (TimeConstant1) negative")
    assert str(status).startswith("ErrTimeConstant1Invalid (0xC0F00415, error): ")
    assert korvan.Status(0) is korvan.Status.NoStatus and not korvan.Status.NoStatus
    assert len(korvan.Status) == len(korvan.description()["status"]) + 1


def test_status_text_names_the_fields_that_are_not_finite():
    # A refusal of a NaN parameter, as the block makes it: the text, not_finite and the repr.
    tuner = korvan.StepTuning(SettlingTime=math.nan, StepHeight=10.0, cycle=0.01)
    tuner.step()
    status = tuner.status
    assert tuner.Error and tuner.not_finite == "SettlingTime is NaN"
    assert tuner.status_text == (
        f"{status.name} (0x{status & 0xFFFFFFFF:08X}, error): SettlingTime is NaN: {status.meaning}"
    )
    assert repr(tuner).endswith(f"status={status.name} (SettlingTime is NaN)>")
    # Records filled by hand: the input warning names the inputs, a double beyond the REAL range
    # is the infinity it became, and a text longer than the first buffer is read whole.
    pid = korvan.PID(Gain=1e40, MaxOut=math.inf, ActValue=-math.inf, ManualOut=math.nan, cycle=0.01)
    pid._record.StatusCode = korvan.Status.WarnInputNotFinite
    assert pid.status_text.startswith(
        "WarnInputNotFinite (0x80F00437, warning): ActValue is -Inf, ManualOut is NaN: an input "
    )
    pid._record.StatusCode = korvan.Status.ErrPidGainNegative
    assert pid.not_finite == "Gain is +Inf"  # the code names Gain; the infinite MaxOut is no cause
    transfer = korvan.TransferFcn(Numerator=[math.nan] * 6, Denominator=[-1e39] * 6, cycle=0.01)
    transfer._record.StatusCode = korvan.Status.ErrParameterNotFinite
    expected = ", ".join(
        [f"Numerator[{i}] is NaN" for i in range(6)]
        + [f"Denominator[{i}] is -Inf" for i in range(6)]
    )
    assert len(expected) > 256 and transfer.not_finite == expected
    transfer._record.StatusCode = 0x12345678
    assert transfer.not_finite == ""
    assert transfer.status_text == "0x12345678 (unknown): not a status code of this library"
    assert korvan.PT1(cycle=0.01).status_text == str(korvan.Status.NoStatus)


def test_the_schedule_keeps_its_arrays_and_reads_the_ones_it_is_given():
    demands = np.array([80.0, 60.0, 40.0], dtype=np.float32)
    schedule = korvan.PWMSchedule(NumberOfChannels=3, Period=0.1, DutyCycle=demands, cycle=0.01)
    # A float32 array is shared, not copied: writing into it changes the demand.
    assert schedule.DutyCycle is demands
    assert schedule.DutyCycleAddress == demands.ctypes.data
    schedule.step()
    np.testing.assert_array_equal(schedule.DutyCycleOut, [80, 60, 40])
    demands[1] = 10.0
    schedule.run(n=10)
    np.testing.assert_array_equal(schedule.DutyCycleOut, [80, 10, 40])
    # Other arrays are converted and kept by the object.
    schedule.DutyCycle = [1, 2, 3]
    del demands
    gc.collect()
    assert schedule.DutyCycle.dtype == np.float32
    schedule.DutyCycle = None
    schedule.step()
    assert schedule.status is korvan.Status.ErrDutyCycleArrayMissing
    # Demands per call are copied row by row into the object's own array, never into the rows.
    rows = np.array([[10, 20, 30], [40, 50, 60]], dtype=np.float32)
    schedule.run(DutyCycle=rows)
    np.testing.assert_array_equal(rows, [[10, 20, 30], [40, 50, 60]])
    np.testing.assert_array_equal(schedule.DutyCycle, [40, 50, 60])


def tuned(tuner, steps=20000):
    """The tuner run on a PT2 (K = 2, T1 = 5 s, T2 = 1 s) until it is done."""
    plant = korvan.PT2(Gain=2.0, TimeConstant1=5.0, TimeConstant2=1.0, cycle=0.01)
    plant.step()
    for _ in range(steps):
        tuner.ActValue = plant.Out
        tuner.step()
        if tuner.TuningDone:
            return tuner
        plant.In = tuner.Out
        plant.step()
    raise AssertionError(f"{tuner.name} found nothing: {tuner.status_text}")


def test_the_robust_setting_reads_the_tuner_objects_it_is_given():
    relay = tuned(korvan.OscillationTuning(SetValue=100.0, MaxOut=100.0, Start=True, cycle=0.01))
    step = tuned(korvan.StepTuning(SettlingTime=5.0, StepHeight=20.0, Start=True, cycle=0.01))
    robust = korvan.RobustTuning(OscillationTuning=relay, cycle=0.01)
    robust.step()
    assert robust.status is korvan.Status.ErrStepRecordMissing
    # The object keeps the tuners it is given and writes their records' addresses.
    robust.StepTuning = step
    assert robust.StepTuning is step and robust.OscillationTuning is relay
    assert robust.configure() is korvan.Status.InfoSettingOnDescribingFunction
    robust.step()  # the call after configure() takes the records
    assert robust.status is korvan.Status.InfoSettingOnDescribingFunction
    assert robust.ModelCode == robust.status
    assert 1.0 < robust.MaxSensitivity < 1.6 and robust.Gain > 0.0
    with pytest.raises(TypeError, match="takes a korvan.StepTuning object"):
        robust.StepTuning = relay
    # The step test alone rests on its own model; without either test there is no setting.
    robust.OscillationTuning = None
    assert robust.configure() is korvan.Status.InfoSettingOnStepModel
    robust.StepTuning = None
    with pytest.raises(korvan.ParameterError, match="StepTuning and OscillationTuning 0"):
        robust.configure()


# ---- status codes, parameters that take effect, raising on request --------------------------


def test_status_takes_and_equals_the_unsigned_codes_the_pages_print():
    pid = korvan.PID(Gain=1.0, IntegrationTime=1.0, cycle=0.01)
    pid.step()
    assert korvan.Status(0xC0F0000B) is korvan.Status(-1058013173) is korvan.Status.ErrPidOutputLimits
    assert pid.StatusCode == 0xC0F0000B and pid.StatusCode == -1058013173
    assert pid.status != 0xC0F00415 and korvan.Status.ErrPidOutputLimits.code == 0xC0F0000B
    with pytest.raises(ValueError):
        korvan.Status(0x12345678)
    # The refusal names the limits the zero-filled record left at 0.
    assert pid.status_text.endswith("(MinOut, MaxOut never given, so 0)")


@pytest.mark.parametrize("make", [
    lambda: korvan.PT1(Gain=2.0, TimeConstant=0.5, cycle=0.01),
    lambda: korvan.PT1(Gain=2.0, TimeConstant=0.5, cycle=0.01, Update=True),  # Update held
    lambda: korvan.TimeDelay(DelayTime=0.05, cycle=0.01),  # no Update: enabled anew
], ids=["update edge", "update held", "enable edge"])
def test_configure_judges_a_set_now_and_the_next_call_takes_it(make):
    block = make()
    block.step()
    name = "Gain" if "Gain" in block.fields else "DelayTime"
    setattr(block, name, 3.0)
    block.step()
    assert getattr(block, name + "Used") != 3.0  # an assignment alone waits for an edge
    assert f"not yet taken: {name} 3 (runs with" in repr(block)
    assert block.configure(**{name: 3.0}) is korvan.Status.NoStatus
    block.step()
    assert getattr(block, name + "Used") == 3.0 and "not yet taken" not in repr(block)
    with pytest.raises(korvan.ParameterError, match=r"\(0x[0-9A-F]{8}, (warning|error)\)") as refused:
        block.configure(**{"TimeConstant" if name == "Gain" else name: -1.0})
    assert refused.value.status.severity in ("warning", "error") and refused.value.block == block.name
    block.step()  # a refused set is not taken: the block runs on with the one it had
    assert block.status is korvan.Status.NoStatus and getattr(block, name + "Used") == 3.0
    block.close()


PID_SETTINGS = dict(Gain=2.0, IntegrationTime=3.0, DerivativeTime=1.0, FilterTime=0.1, MinOut=0.0,
                    MaxOut=100.0, SetValue=50.0)


def test_configure_makes_no_control_step_on_the_inputs_the_record_holds():
    # A tuner's result handed over while the PID's record still holds ActValue 0: the set is
    # taken in the next call, with that call's measurement, so there is no derivative kick.
    handed = korvan.PID(cycle=0.01)
    assert handed.configure(**PID_SETTINGS) is korvan.Status.NoStatus and not handed.EnableOld
    fresh = korvan.PID(cycle=0.01, **PID_SETTINGS)
    measured = np.linspace(40.0, 45.0, 30)
    taken, expected = (b.run(ActValue=measured) for b in (handed, fresh))
    assert all(np.array_equal(taken[name], expected[name]) for name in expected)
    # On a running block the take-over is the Update edge of the next call, as in a task.
    fresh.Gain = 4.0
    reference = fresh.run(ActValue=measured, Update=np.arange(30) == 0)
    handed.configure(Gain=4.0)
    taken = handed.run(ActValue=measured)
    assert all(np.array_equal(taken[name], reference[name]) for name in reference)
    assert not handed.Update and handed.ParametersUsed["Gain"] == 4.0


def test_configure_takes_a_new_cycle_and_repr_shows_the_one_in_force():
    pt1 = korvan.PT1(Gain=1.0, TimeConstant=1.0, cycle=0.01)
    pt1.step()
    pt1.cycle = 0.1
    assert repr(pt1) == "<korvan.PT1 cycle=0.01 s status=NoStatus not yet taken: cycle 0.1 s>"
    pt1.configure()
    pt1.step()
    assert repr(pt1) == "<korvan.PT1 cycle=0.1 s status=NoStatus>"
    # With Enable FALSE nothing is called: the enable edge takes them.
    pt1.Enable = False
    pt1.step()
    assert pt1.configure(Gain=2.0) is korvan.Status.NoStatus and not pt1.EnableOld


def test_run_refuses_a_parameter_array_it_would_ignore_and_n_beyond_size_t():
    pt1 = korvan.PT1(Gain=1.0, TimeConstant=1.0, cycle=0.01)
    with pytest.raises(ValueError, match="Gain per call would be ignored"):
        pt1.run(Gain=np.ones(3))
    pt1.run(Gain=[1.0, 2.0, 2.0], Update=[False, True, True])  # taken on the edge
    assert pt1.GainUsed == 2.0
    for n in (2**64 + 3, 2**64, -1):
        with pytest.raises(ValueError, match=r"n takes 0 \.\.\. 18446744073709551615 calls"):
            pt1.run(n=n, outputs=[])
    # n up to 2^64 - 1 runs, recording nothing; what memory cannot record is refused first.
    calls = pt1.run(n=1).time[0]
    with pytest.raises(MemoryError, match=r"Out: recording it over 9223372036854775808 calls "
                       r"takes 36893488147419103232 bytes; record less \(outputs=\[\]"):
        pt1.run(n=2**63, outputs=["Out"])
    assert pt1.run(n=1).time[0] == calls + 0.01


def test_raise_on_is_opt_in_and_names_the_call():
    assert korvan.PT1(TimeConstant=-1.0, cycle=0.01).run(n=2)["Error"].all()  # never raises
    failing = korvan.PT1(TimeConstant=-1.0, cycle=0.01, raise_on="error")
    with pytest.raises(korvan.BlockError, match="PT1: ErrTimeConstant1Invalid") as error:
        failing.step()
    assert error.value.status is korvan.Status.ErrTimeConstant1Invalid and error.value.call is None
    warned = korvan.PT1(Gain=1.0, TimeConstant=1.0, cycle=0.01, raise_on="warning")
    with pytest.raises(korvan.BlockError, match=r"PT1 \(call 2 of the run\): WarnInputNotFinite"):
        warned.run(In=[1.0, 2.0, np.nan, 3.0])
    with pytest.raises(ValueError, match="raise_on takes None, 'error' or 'warning'"):
        warned.raise_on = "always"


def test_field_docstrings_hold_the_header_comments():
    assert korvan.PT1.TimeConstant.__doc__.startswith(
        "REAL, parameter: T in s, 0 = pure gain, else >= one cycle; taken on Update. "
        "An assignment waits"
    )
    assert korvan.PID.Out.__doc__ == "REAL, output: controller output"


# ---- misuse --------------------------------------------------------------------------------

MISUSE = [
    ("unknown keyword", lambda: korvan.PT1(cycle=0.01, TimeConstnt=1.0),
     korvan.UnknownFieldError, "PT1 has no field 'TimeConstnt'; did you mean 'TimeConstant'?"),
    ("unknown attribute", lambda: korvan.PT1(cycle=0.01).Outt,
     korvan.UnknownFieldError, "did you mean 'Out'"),
    ("unknown run input", lambda: korvan.PT1(cycle=0.01).run(inn=np.ones(3)),
     korvan.UnknownFieldError, "did you mean 'In'"),
    ("unknown run output", lambda: korvan.PID(cycle=0.01).run(n=2, outputs=["out"]),
     korvan.UnknownFieldError, "did you mean 'Out'"),
    ("writing an output", lambda: setattr(korvan.PT1(cycle=0.01), "Out", 1.0),
     AttributeError, "PT1.Out is an output"),
    ("writing an internal field", lambda: setattr(korvan.PT1(cycle=0.01), "State", [0, 0]),
     AttributeError, "PT1.State is internal"),
    ("writing an address", lambda: setattr(korvan.PWMSchedule(cycle=0.01), "DutyCycleAddress", 8),
     AttributeError, "DutyCycleAddress is an address"),
    ("running an output", lambda: korvan.PT1(cycle=0.01).run(Out=np.ones(3)),
     AttributeError, "PT1.Out is an output"),
    ("text for a REAL", lambda: setattr(korvan.PT1(cycle=0.01), "In", "1.0"),
     TypeError, r"PT1.In \(REAL\) takes numbers, got <U3"),
    ("a fraction for a BOOL", lambda: korvan.PT1(cycle=0.01).run(Enable=np.array([0.5, 1.0])),
     TypeError, r"PT1.Enable \(BOOL\) takes truth values"),
    ("None for a BOOL", lambda: setattr(korvan.PT1(cycle=0.01), "Update", None),
     TypeError, "takes truth values"),
    ("a DINT too large", lambda: setattr(korvan.PWM(cycle=0.01), "Mode", 2**40),
     ValueError, r"PWM.Mode \(DINT\) takes -2147483648 ... 2147483647"),
    ("a negative UINT", lambda: korvan.PWMSchedule(cycle=0.01, NumberOfChannels=-1),
     ValueError, "NumberOfChannels"),
    ("too many coefficients", lambda: korvan.TransferFcn(cycle=0.01, Numerator=[1] * 7),
     ValueError, "TransferFcn.Numerator takes up to 6 values"),
    ("an array for a single value", lambda: setattr(korvan.PT1(cycle=0.01), "Gain", [[1, 2]]),
     ValueError, "PT1.Gain takes one value"),
    ("arrays of different lengths", lambda: korvan.PID(cycle=0.01).run(
        SetValue=np.ones(5), ActValue=np.ones(4)),
     ValueError, "every input array needs 5 values, one per call; ActValue has 4"),
    ("run without a length", lambda: korvan.PT1(cycle=0.01).run(In=1.0),
     TypeError, "needs n= or an input array"),
    ("no cycle time", lambda: korvan.PT1(Gain=1.0), TypeError, "cycle"),
    ("a cycle of zero", lambda: korvan.PT1(cycle=0), ValueError, "whole number of microseconds"),
    ("a cycle below a microsecond", lambda: korvan.PT1(cycle=2.5e-7), ValueError, "microseconds"),
    ("a cycle that is not a number", lambda: korvan.PT1(cycle="0.01"), TypeError, "seconds"),
    ("setting a method", lambda: setattr(korvan.PT1(cycle=0.01), "step", None),
     AttributeError, "PT1.step is no field"),
    ("copying a block", lambda: copy.copy(korvan.PT1(cycle=0.01)),
     TypeError, "cannot be copied: its record holds addresses into itself"),
    ("a 2-D demand array", lambda: setattr(korvan.PWMSchedule(cycle=0.01), "DutyCycle",
                                           np.ones((2, 2))),
     TypeError, "DutyCycle takes a 1-D array of numbers"),
    ("a strided demand view", lambda: setattr(korvan.PWMSchedule(cycle=0.01), "DutyCycle",
                                              np.zeros(8, np.float32)[::2]),
     ValueError, "DutyCycle: a strided view .* a copy would not see later writes"),
    ("configure an unknown field", lambda: korvan.PT1(cycle=0.01).configure(Gian=1.0),
     korvan.UnknownFieldError, "did you mean 'Gain'"),
    ("configure an output", lambda: korvan.PT1(cycle=0.01).configure(Gain=2.0, Out=1.0),
     AttributeError, "PT1.Out is an output"),
    ("configure the edge", lambda: korvan.PT1(cycle=0.01).configure(Update=True),
     ValueError, "configure makes the edge itself"),
]


@pytest.mark.parametrize("what, action, error, message", MISUSE, ids=[m[0] for m in MISUSE])
def test_misuse_raises_a_clear_error(what, action, error, message):
    with pytest.raises(error, match=message):
        action()


@pytest.mark.parametrize("call", ["step", "run", "run per call"])
def test_schedule_arrays_shorter_than_the_channels_are_refused_before_any_call(call):
    schedule = korvan.PWMSchedule(
        NumberOfChannels=4, Period=0.1, DutyCycle=[50, 50, 50, 50], Power=[1, 1, 1], cycle=0.01
    )
    with pytest.raises(ValueError, match=r"(Power holds 3 values, but the schedule reads 4|"
                                         r"DutyCycle per call takes .* at least 4 channels)"):
        if call == "step":
            schedule.step()
        elif call == "run":
            schedule.run(n=3)
        else:
            schedule.Power = [1, 1, 1, 1]
            schedule.run(DutyCycle=np.ones((3, 2)))
    assert not schedule.EnableOld and schedule.PulseOutAddress == 0  # never called
    assert len(schedule.DutyCycle) == 4


def test_a_missing_module_is_reported_with_the_paths_searched(tmp_path):
    environment = dict(os.environ, KORVAN_LIB_DIR=str(tmp_path), PYTHONPATH=str(PYTHON_DIR))
    finished = subprocess.run(
        [sys.executable, "-c", "import korvan"], env=environment, capture_output=True, text=True
    )
    assert finished.returncode == 1
    assert "ModuleNotFound" in finished.stderr
    assert f"looked in: {tmp_path} (KORVAN_LIB_DIR)" in finished.stderr


def test_a_copy_of_the_package_elsewhere_says_where_it_looked(tmp_path):
    shutil.copytree(PYTHON_DIR / "korvan", tmp_path / "korvan",
                    ignore=shutil.ignore_patterns("*.so", "__pycache__"))
    environment = {name: value for name, value in os.environ.items() if name != "KORVAN_LIB_DIR"}
    environment.update(PYTHONPATH=str(tmp_path), PKG_CONFIG_PATH=str(tmp_path))
    finished = subprocess.run(
        [sys.executable, "-c", "import korvan"], env=environment, capture_output=True, text=True,
        cwd=tmp_path,
    )
    assert finished.returncode == 1
    assert f"looked in: {tmp_path / 'korvan'} (next to the package)" in finished.stderr
    assert "pkg-config knows no korvan-host" in finished.stderr or "no pkg-config" in finished.stderr


def test_the_package_has_the_library_version_and_licence():
    project = tomllib.loads((PYTHON_DIR / "pyproject.toml").read_text())["project"]
    assert project["version"] == korvan.__version__
    assert project["license"] == {"text": "Apache-2.0"}


def test_the_pages_list_every_block():
    readme = (PYTHON_DIR / "README.md").read_text()
    listed = readme.split("<!-- python-blocks:", 1)[1].split("(all in", 1)[0]
    assert set(re.findall(r"`korvan\.(\w+)`", listed)) == set(korvan.BLOCKS)
