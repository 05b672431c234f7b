// The plan of a replay, from the command line and the CSV file: the block, the values given by
// --set and --params, the fields written per call, and the calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_fields.hpp"
#include "tools/sim/cli.hpp"
#include "tools/sim/record_access.hpp"
#include "tools/sim/replay_csv.hpp"

namespace korvan::sim {

inline constexpr std::string_view kDefaultTimeColumn = "time_s";

// A value of an input or a parameter from --set, --params or the default.
struct Given {
  FieldRef field;
  double value = 0.0;
  std::string text;    // as given
  std::string source;  // "--set", "params.txt line 3", "default"
};

struct ReplayPlan {
  const host::BlockInfo* block = nullptr;
  std::string source;  // the CSV file
  ReplayInput input;
  std::vector<Given> given;
  std::vector<FieldRef> written;  // per call to replay.csv: the outputs, then --fields
  std::size_t outputs = 0;        // of them the block's outputs
  std::size_t calls = 0;
  std::int64_t start = 0;   // us
  bool cycleGiven = false;  // --cycle, not the step of the time column, gives the cycle
};

std::string EntryOf(const host::BlockInfo& block);
std::string Join(const std::vector<std::string_view>& names);
// The inputs of the block that take an address: no column carries one.
std::vector<std::string_view> AddressInputs(const host::BlockInfo& block);
// The block --block names; throws UsageError with the nearest name.
const host::BlockInfo& ReadBlock(const Arguments& args);
// The record's fields and what replay does with each, for --list.
void PrintFields(const host::BlockInfo& block);
// "Gain=2, TimeConstant=5".
std::string Values(const std::vector<Given>& given);
// Throws UsageError for anything the command line or the file gets wrong.
ReplayPlan ReadReplayPlan(const Arguments& args, const host::BlockInfo& block);

}  // namespace korvan::sim
