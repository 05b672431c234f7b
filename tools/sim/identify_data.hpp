// The data of identify: a logged test of the process, the input that drove it and the process
// value it measured, sampled in the task the tuners run in, and the test found in it: a step of
// the input from rest, or a relay switching it between two levels.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/cli.hpp"
#include "tools/sim/logger_csv.hpp"

namespace korvan::sim {

// A step test needs this many calls at rest before the step, and as many after it.
inline constexpr std::size_t kLeastTestCalls = 10;

struct IdentifyData {
  std::string source;
  std::string inputName;  // the columns, as their headers name them
  std::string measuredName;
  std::string setpointName;  // empty without a set-point column
  std::string assumed;       // what the reader assumed, one line, or empty
  std::size_t rows = 0;
  double cycle = 0.0;  // s, of the task the tuners run in: a call per cycle
  UDINT cycleMicroseconds = 0;
  std::vector<double> time;  // s, per call
  std::vector<double> input;
  std::vector<double> measured;  // not finite where the logger had no sample
  std::vector<double> setpoint;  // empty without a set-point column
};

enum class TestKind { kStep, kRelay };

struct TestStretch {
  TestKind kind = TestKind::kStep;
  std::size_t from = 0;   // the first call the test covers: the rest before it
  std::size_t begin = 0;  // the call of the step, or of the relay's first switch
  std::size_t end = 0;    // one past the test's last call
  double before = 0.0;    // step: the input at rest, and after the step
  double after = 0.0;
  double low = 0.0;  // relay: its levels, the set value and its sense
  double high = 0.0;
  double setValue = 0.0;
  bool inverted = false;  // the relay raised the input while the process value was above
  std::size_t switches = 0;
};

// The columns --input, --measured and --setpoint name, read from --csv as the import options
// say. Throws UsageError.
IdentifyData ReadIdentifyData(const Arguments& args);

// The test in the data, of the kind --test names or the one the input shows; `setValue` from
// --setpoint when it is a number. Throws UsageError, saying what is missing, for data that holds
// no test.
TestStretch FindTest(const IdentifyData& data, std::optional<TestKind> kind,
                     std::optional<double> setValue);

}  // namespace korvan::sim
