// The library's own tuners over a logged test: the block is called once per logged cycle with
// the logged process value, as it would have run in the field, so that its figures are those the
// block finds on the plant. The step tuner's rest window ends where the logged step begins; the
// relay tuner starts where the logged relay does, with its levels and set value.
#pragma once

#include "tools/sim/experiments.hpp"
#include "tools/sim/identify_data.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/runtime.hpp"

namespace korvan::sim {

struct DataTuning {
  TuningResult result;  // its trace is empty; its tuner's record as the data left it
  // The share of the test's calls, up to the tuner's result, in which its Out was the logged
  // input (less the rest level for the step tuner, whose Out is the step): how closely the block
  // retraces the test.
  double agreement = 0.0;
};

DataTuning TuneOnData(const Module& module, const IdentifyData& data, const TestStretch& test,
                      Progress& progress);

}  // namespace korvan::sim
