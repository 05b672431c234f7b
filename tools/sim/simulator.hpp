// The simulator as a library, for a program built on it (korvan-docs draws the pictures of the
// reference pages with it). This header is the whole of what such a program may use; the
// commands' own pieces (their options, session, tables and summary.json) stay behind it, free to
// change with the commands.
//
//   - the module and its blocks: Module, DefaultModulePath and the kModuleRelative paths the
//     program defines, Block<Record>, RequireEntries; the cyclic tasks they run in: Runtime,
//     Progress;
//   - the plant made of the module's blocks: PlantSpec, ReadPlant, kDefaultPlant, Plant,
//     Describe, PlantStructure;
//   - the runs: RunTuning, RunLoop with their setups and results, RunPwm; the recommended
//     setting: RecommendFrom, ModelText;
//   - the pictures and files: WriteChart (a run's chart), WritePwmDiagram, the SVG writer (Svg,
//     Scale, NiceTicks, TickLabel), SaveFile, JsonWriter;
//   - the command line and the messages: Arguments, OptionSpec, HelpText, UsageError, RunError
//     and the exit statuses, DescribeStatus, FormatNumber, FormatSeconds, Parameters, ClockText.
#pragma once

#include "tools/sim/block.hpp"
#include "tools/sim/cli.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/experiments.hpp"
#include "tools/sim/json.hpp"
#include "tools/sim/logger_time.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/plant.hpp"
#include "tools/sim/pwm.hpp"
#include "tools/sim/recommended.hpp"
#include "tools/sim/runtime.hpp"
#include "tools/sim/status_text.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/trace_chart.hpp"
#include "tools/sim/values.hpp"
