// Parameter sets a block refuses, as the tests of several blocks try them: an error at enable,
// with the block stopped, and a warning on a later Update, with the set in force going on.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <cstddef>
#include <vector>

#include "korvan.h"

namespace korvan::test {

// One refused set of a block's parameters (`Parameters`: the test's own struct of them), with
// the codes the block shows for it at enable and on Update.
template <typename Parameters>
struct RefusedCase {
  const char* name;
  Parameters parameters;
  DINT error;
  DINT warning;
};

// A block under test for its refused sets, one output per call: its record enabled with a set,
// the set written into a running record, and what it puts out for a run of inputs (a value that
// compares with ==: the pulse blocks' letters, the level controller's outputs).
template <typename Block>
concept BlockUnderTest = requires(typename Block::Record* inst, const typename Block::Parameters& p,
                                  const std::vector<REAL>& in) {
  { Block::Enabled(p) } -> std::same_as<typename Block::Record>;
  Block::Write(inst, p);
  { Block::Run(inst, in) } -> std::equality_comparable;
};

// The block refuses the set at enable: it puts out `stopped` for `in`, with Error, not Active.
// Returns the record, for what else a block shows.
template <BlockUnderTest Block, typename Outcome>
typename Block::Record ExpectRefusedAtEnable(const RefusedCase<typename Block::Parameters>& c,
                                             const std::vector<REAL>& in, const Outcome& stopped) {
  typename Block::Record inst = Block::Enabled(c.parameters);
  EXPECT_EQ(Block::Run(&inst, in), stopped);
  EXPECT_EQ(inst.StatusCode, c.error);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  return inst;
}

// The block refuses the set on Update while it runs with `running`: after `before`, it puts out
// for `after` call for call what the same block without the Update does.
template <BlockUnderTest Block>
void ExpectRunGoesOnAfterARefusedUpdate(const RefusedCase<typename Block::Parameters>& c,
                                        const typename Block::Parameters& running,
                                        const std::vector<REAL>& before,
                                        const std::vector<REAL>& after) {
  typename Block::Record reference = Block::Enabled(running);
  typename Block::Record inst = Block::Enabled(running);
  EXPECT_EQ(Block::Run(&reference, before), Block::Run(&inst, before));
  Block::Write(&inst, c.parameters);
  inst.Update = true;
  EXPECT_EQ(Block::Run(&inst, after), Block::Run(&reference, after));
  EXPECT_EQ(inst.StatusCode, c.warning);
  EXPECT_TRUE(inst.Active);
  EXPECT_FALSE(inst.Error);
  EXPECT_FALSE(inst.UpdateDone);
}

// `calls` times the same input.
inline std::vector<REAL> Held(REAL in, int calls) {
  return std::vector<REAL>(static_cast<std::size_t>(calls), in);
}

// A PID block (KorvanPID, KorvanPID2DOF: the fields read here are the same in both) refuses the
// set at enable before any cyclic step; then takes `good` (a gain of 2 and no more) on Update; then
// refuses the set on a later Update with a warning, `good` going on.
template <typename Record, typename Settings>
void ExpectPidRefused(void (*entry)(Record*), void (*parameterise)(Record&, const Settings&),
                      Record inst, const Settings& good, const RefusedCase<Settings>& c) {
  inst.SetValue = 1.0F;
  entry(&inst);
  EXPECT_EQ(inst.StatusCode, c.error);
  EXPECT_TRUE(inst.Error);
  EXPECT_FALSE(inst.Active);
  EXPECT_FALSE(inst.Busy);
  EXPECT_FALSE(inst.ParametersValid);
  EXPECT_EQ(inst.Out, 0.0F);
  EXPECT_EQ(inst.ControlError, 0.0F);  // no cyclic step
  EXPECT_EQ(inst.SystemReference, 0U);

  parameterise(inst, good);
  inst.Update = true;
  entry(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.Active);
  EXPECT_TRUE(inst.Busy);
  EXPECT_FALSE(inst.Error);
  EXPECT_TRUE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, 2.0F);
  inst.Update = false;
  entry(&inst);
  EXPECT_FALSE(inst.UpdateDone);

  parameterise(inst, c.parameters);
  inst.Update = true;
  inst.ActValue = 0.5F;
  entry(&inst);
  EXPECT_EQ(inst.StatusCode, c.warning);
  EXPECT_TRUE(inst.Active);
  EXPECT_TRUE(inst.Busy);
  EXPECT_FALSE(inst.Error);
  EXPECT_FALSE(inst.UpdateDone);
  EXPECT_EQ(inst.Out, 1.0F);  // the old set goes on
  EXPECT_EQ(inst.ParametersUsed.Gain, 2.0F);
  EXPECT_EQ(inst.MaxOutUsed, good.maxOut);
}

}  // namespace korvan::test
