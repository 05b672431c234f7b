"""The front against C: the records lie where the C compiler puts them, and every scenario gives
the same bytes after every call as the same calls made from C++ on the linked library."""

import ctypes

import pytest

import korvan
import scenario_player
from conftest import helper

SCENARIOS = scenario_player.load()


@pytest.fixture(scope="module")
def c_results():
    return scenario_player.c_lines(helper("korvan_py_scenarios"))


def test_every_record_and_field_lies_as_in_c(c_layout):
    structures = korvan._record_set.structures
    assert set(structures) == set(c_layout)
    for name, (size, fields) in c_layout.items():
        structure = structures[name]
        assert ctypes.sizeof(structure) == size, name
        laid = {f: (getattr(structure, f).offset, getattr(structure, f).size) for f, _ in
                structure._fields_}
        assert laid == fields, name


def test_every_scenario_plays_a_block_of_the_list():
    assert {s.block for s in SCENARIOS.values()} <= set(korvan.BLOCKS)


@pytest.mark.parametrize("name", SCENARIOS)
def test_steps_give_the_bytes_c_gives(name, c_results):
    scenario = SCENARIOS[name]
    names = scenario_player.token_names(korvan.BLOCKS[scenario.block])
    lines = scenario_player.play(scenario, use_run=False)
    assert scenario_player.mismatch(lines, c_results[name], names) is None


@pytest.mark.parametrize("name", [n for n, s in SCENARIOS.items() if not s.closed_loop])
def test_runs_give_the_bytes_c_gives(name, c_results):
    scenario = SCENARIOS[name]
    names = scenario_player.token_names(korvan.BLOCKS[scenario.block])
    lines = scenario_player.play(scenario, use_run=True)
    assert scenario_player.mismatch(lines, c_results[name], names) is None
