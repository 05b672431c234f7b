// How the pictures run the module's blocks: in a task of the picture's cycle, quietly, with In
// and Out recorded call by call; and the continuous responses drawn beside them.
#pragma once

#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "korvan.h"
#include "tools/docs/chart.hpp"
#include "tools/sim/simulator.hpp"

namespace korvan::docs {

// Where the runtime's progress lines go: nowhere, the pages are drawn in well under a second.
std::ostream& Quiet();

// Calls `step` with the time of the call once per task cycle from 0 until `duration`, as a PLC
// task calls its blocks, with the cycle time in force that TaskTiming reports.
void RunTask(double cycle, double duration, const std::function<void(double)>& step);

// A continuous signal sampled finely enough to look smooth.
Series Continuous(std::string name, double duration, const std::function<double(double)>& f);

// A step of `height` at `at` s.
std::function<double(double)> StepAt(double at, double height = 1.0);

void Save(const std::filesystem::path& folder, const std::string& file,
          const std::string& document);

struct Response {
  Series in{"In", kInputStyle, Shape::kSteps, {}, {}};
  Series out;
};

// Runs a block on `input` and records In and Out call by call; `configure` writes the block's
// parameters, and `observe` sees the record after each call.
template <class Record>
Response RunSignal(const sim::Module& module, double cycle, double duration,
                   const std::function<double(double)>& input,
                   const std::function<void(sim::Block<Record>&)>& configure,
                   const std::function<void(const Record&)>& observe = {}) {
  sim::Block<Record> block(module);
  configure(block);
  block->Enable = 1;
  Response response;
  response.out = {std::string("Out of ") + sim::Block<Record>::Name() + ", held between calls",
                  kOutputStyle,
                  Shape::kSteps,
                  {},
                  {}};
  RunTask(cycle, duration, [&](double t) {
    block->In = static_cast<REAL>(input(t));
    block.Call();
    block.RequireAccepted("the parameters of the picture");
    response.in.Add(t, block->In);
    response.out.Add(t, block->Out);
    if (observe) {
      observe(*block);
    }
  });
  return response;
}

// The pictures of each family of blocks; pictures.hpp's DrawPictures draws them all.
void DrawSignalPictures(const sim::Module& module, const std::filesystem::path& folder);
void DrawPulsePictures(const sim::Module& module, const std::filesystem::path& folder);
void DrawLoopPictures(const sim::Module& module, const std::filesystem::path& folder);

}  // namespace korvan::docs
