"""korvan.Loop: wired blocks run in C exactly as the same calls made one by one, with several
cycle times, across runs, with configure() and with bad wiring refused before anything runs."""

import numpy as np
import pytest

import korvan

N = 600
RNG = np.random.default_rng(11)
LOAD = np.where(np.arange(N) >= 300, -3.0, 0.0) + RNG.normal(scale=0.1, size=N)


def pid(**values):
    return korvan.PID(Gain=1.5, IntegrationTime=2.0, DerivativeTime=0.4, FilterTime=0.05,
                      MinOut=0.0, MaxOut=100.0, cycle=0.01, **values)


def lag():
    return korvan.PT1(Gain=2.0, TimeConstant=1.5, cycle=0.01)


def test_a_loop_is_its_calls_made_one_by_one():
    # In each cycle the PID reads the lag's output of the cycle before, as in a task.
    controller, process = pid(), lag()
    loop = korvan.Loop({"c": controller, "p": process}, {
        "c.ActValue": "p.Out", "c.SetValue": "setpoint",
        "p.In": "c.Out - 0.5 * load + bias",
    })
    result = loop.run(n=N, setpoint=lambda t: np.where(t >= 1.0, 40.0, 0.0), load=LOAD, bias=2.0,
                      outputs=["p.Out", "c.Out", "c.ParametersUsed.Gain", "p.State[0]"])
    controller, process = pid(), lag()
    expected = {"p.Out": [], "c.Out": [], "p.State[0]": []}
    for k in range(N):
        controller.ActValue = process.Out
        controller.SetValue = 40.0 if k >= 100 else 0.0
        controller.step()
        process.In = controller.Out - 0.5 * LOAD[k] + 2
        process.step()
        for name, value in (("p.Out", process.Out), ("c.Out", controller.Out),
                            ("p.State[0]", process.State[0])):
            expected[name].append(value)
    for name, values in expected.items():
        np.testing.assert_array_equal(result[name], np.array(values, result[name].dtype), name)
    assert np.all(result["c.ParametersUsed.Gain"] == np.float32(1.5))
    np.testing.assert_array_equal(result.time, np.arange(N) / 100)
    # The blocks' own time ran on with the loop.
    assert controller.run(n=1).time[0] == process.run(n=1).time[0] == N / 100


def test_blocks_of_other_cycles_are_called_every_so_many_ticks_and_runs_go_on():
    def make():
        plant = korvan.PT2(Gain=2.0, TimeConstant1=2.0, TimeConstant2=0.5, cycle=0.001)
        delay = korvan.TimeDelay(DelayTime=0.2, cycle=0.001)
        return korvan.Loop.feedback(pid(SetValue=10.0), plant, delay)

    whole = make().run(n=4000, load=-1.0, outputs=["PID.Out", "TimeDelay.Out"])
    loop = make()
    assert loop.cycle == 0.001 and loop.wires["PT2.In"] == "PID.Out + load"
    parts = [loop.run(n=n, load=-1.0, outputs=["PID.Out", "TimeDelay.Out"])
             for n in (1234, 5, 2761)]
    for name in whole:
        np.testing.assert_array_equal(np.concatenate([p[name] for p in parts]), whole[name])
    np.testing.assert_array_equal(np.concatenate([p.time for p in parts]), whole.time)
    # The PID's output changes only at its own calls, every tenth tick.
    changes = np.nonzero(np.diff(whole["PID.Out"]))[0] + 1
    assert len(changes) > 100 and np.all(changes % 10 == 0)


@pytest.mark.parametrize("name", korvan.BLOCKS)
def test_every_block_runs_in_a_loop_as_in_its_own_run(name):
    alone, looped = korvan.BLOCKS[name](cycle=0.01), korvan.BLOCKS[name](cycle=0.01)
    expected = alone.run(n=5)
    result = korvan.Loop([looped]).run(n=5)
    assert list(result) == [f"{name}.{output}" for output in expected]
    for output, values in expected.items():
        np.testing.assert_array_equal(result[f"{name}.{output}"], values)
    looped.close()
    alone.close()


def test_parameters_are_wired_with_their_update_and_configure_takes_its_set_first():
    gains = np.where(np.arange(40) < 20, 2.0, 5.0)
    edges = np.arange(40) == 20
    by_run = lag()
    expected = by_run.run(In=1.0, Gain=gains, Update=edges)
    looped = lag()
    loop = korvan.Loop([looped], {"PT1.In": 1.0, "PT1.Gain": "gain", "PT1.Update": "edge"})
    result = loop.run(n=40, gain=gains, edge=edges)
    np.testing.assert_array_equal(result["PT1.Out"], expected["Out"])
    # A set configure() wrote is taken in the first call, whatever is wired to Update.
    looped.configure(TimeConstant=0.5)
    loop.run(n=3, gain=5.0, edge=False)
    assert looped.TimeConstantUsed == 0.5 and not looped.Update


def test_a_block_with_raise_on_names_its_own_call():
    process = korvan.PT1(Gain=1.0, TimeConstant=0.5, cycle=0.001)
    controller = pid(raise_on="warning")
    loop = korvan.Loop([controller, process],
                       {"PID.ActValue": "PT1.Out + bad", "PT1.In": "PID.Out"})
    bad = np.where((np.arange(100) >= 35) & (np.arange(100) < 45), np.nan, 0.0)
    with pytest.raises(korvan.BlockError, match=r"PID \(call 4 of the run\): WarnInputNotFinite"):
        loop.run(n=100, bad=bad)


MISWIRED = [
    ("an unknown block", {"PIDD.ActValue": "PT1.Out"}, {}, korvan.UnknownFieldError,
     "did you mean 'PID'"),
    ("an unknown field", {"PID.ActValue": "PT1.Outt"}, {}, korvan.UnknownFieldError,
     "did you mean 'Out'"),
    ("an output as target", {"PT1.Out": "PID.Out"}, {}, ValueError,
     "a wire writes an input or a parameter"),
    ("a sum into a BOOL", {"PID.Manual": "PT1.Out + 1"}, {}, ValueError,
     r"PID.Manual \(BOOL\) takes one field or signal of its own type"),
    ("a parameter without its edge", {"PT1.Gain": "PID.Out"}, {}, ValueError,
     "PT1.Gain would be ignored"),
    ("a block as a value", {"PT1.In": "PID"}, {}, ValueError, "PID is a block"),
    ("a whole array", {"PT1.In": "PT1.State"}, {}, ValueError, r"an array; name an element"),
    ("text that is no sum", {"PT1.In": "PID.Out * * 2"}, {}, ValueError, "'\\*' out of place"),
    ("a sum that ends early", {"PT1.In": "PID.Out +"}, {}, ValueError, "ends too soon"),
    ("a missing signal", {"PT1.In": "u"}, {"n": 3}, TypeError, "the signal u is wired"),
    ("an unknown signal", {"PT1.In": "u"}, {"n": 3, "u": 1.0, "v": 2.0},
     korvan.UnknownFieldError, "Loop.run has no field 'v'"),
    ("a signal of another length", {"PT1.In": "u"}, {"n": 3, "u": np.ones(4)}, ValueError,
     r"the signal u takes a value, or one per tick \(3\)"),
    ("a duration of part of a tick", {}, {"duration": 0.015}, ValueError,
     "no whole number of ticks of 0.01 s"),
    ("recording more than memory holds", {}, {"n": 2**63}, MemoryError,
     "recording it over 9223372036854775808 calls"),
]


@pytest.mark.parametrize("what, wires, run, error, message", MISWIRED,
                         ids=[case[0] for case in MISWIRED])
def test_miswiring_is_refused_before_anything_runs(what, wires, run, error, message):
    controller, process = pid(), lag()
    with pytest.raises(error, match=message):
        korvan.Loop([controller, process], wires).run(**run)
    assert not controller.EnableOld and not process.EnableOld
