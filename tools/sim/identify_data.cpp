/*
 * Turns a logged test into one sample per controller cycle and finds in it the stretch that holds
 * a step test or a relay test. ReadIdentifyData comes first: it resolves the column names once the
 * file's header is known, reads the cells and resamples the rows on the cycle. FindTest then works
 * on that data alone: it collects the input's large jumps, decides between step and relay from
 * them unless told which, and hands them to StepTest or RelayTest. These two set the limits and
 * levels of the stretch and check that the process value responded. A log without a usable test
 * ends in a UsageError that says what was found and what was expected.
 */
#include "tools/sim/identify_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "host/record_fields.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/record_access.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// A change of the input by more than this share of its range is a switch of the test.
constexpr double kSwitchShare = 0.25;
// A step holds its levels: the input stays within this share of its range of them.
constexpr double kLevelShare = 0.1;
// A relay switches between at most this many levels (its second run is centred anew) for all but
// a few of its calls, each level as wide as this share of the range.
constexpr std::size_t kMostRelayLevels = 4;
constexpr double kRelayLevelShare = 0.02;
constexpr double kRelayLevelCalls = 0.95;
// A step and its return make two switches, so fewer than four are taken as a step test unless the
// caller names the kind.
constexpr std::size_t kLeastRelaySwitches = 4;
// A response is one when it moves the process value by this many standard deviations of its
// rest; an oscillation crosses the set value this often.
constexpr double kResponseDeviations = 5.0;
constexpr std::size_t kLeastCrossings = 4;

// With `finite` set, NaN and infinity are refused; without it they pass, and the statistics and
// the crossing count further down skip them as gaps in the measurement.
double ReadSignal(const std::string& where, std::string_view cell, bool finite) {
  const double value = ReadElement(where, host::FieldType::LREAL, cell);
  if (finite && !std::isfinite(value)) {
    Refuse(where, "a finite number (the input drives the model)", cell);
  }
  return value;
}

// The whole text must parse, so "50" is a number while "50a" and "+50" are not and get looked up
// as column names. from_chars takes neither a leading plus nor leading blanks.
bool IsNumber(std::string_view text) {
  double value = 0.0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc{} && end == text.data() + text.size();
}

// The input's big changes: the calls at which it moves by more than kSwitchShare of its range.
std::vector<std::size_t> Switches(const std::vector<double>& input, double range) {
  // An index is the first call at the new value, so it is at least 1 and callers may read the
  // input at k - 1. With a range of 100, a jump of 30 counts, while a jump of exactly 25, or a
  // ramp of 10 per call, does not.
  std::vector<std::size_t> switches;
  for (std::size_t k = 1; k < input.size(); ++k) {
    if (std::fabs(input[k] - input[k - 1]) > kSwitchShare * range) switches.push_back(k);
  }
  return switches;
}

bool HoldsLevel(const std::vector<double>& input, std::size_t from, std::size_t to, double level,
                double range) {
  return std::all_of(input.begin() + static_cast<long>(from), input.begin() + static_cast<long>(to),
                     [&](double u) { return std::fabs(u - level) <= kLevelShare * range; });
}

// Whether the input from `from` on dwells on a few levels, as a relay's output does.
bool FewLevels(const std::vector<double>& input, std::size_t from, double range) {
  // Sorting brings equal levels together, so one pass can group them. It relies on the input being
  // finite, which ReadSignal enforces, because NaN has no place in the sort's order.
  std::vector<double> sorted(input.begin() + static_cast<long>(from), input.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> counts;
  double level = NAN;
  for (const double u : sorted) {
    // A level is anchored at its lowest value: with a range of 100, the values 0, 1 and 2 share
    // one level and 3 opens the next. The negated comparison is true for the initial NAN, so the
    // first value opens a level before counts.back() is used.
    if (!(std::fabs(u - level) <= kRelayLevelShare * range)) {
      level = u;
      counts.push_back(0);
    }
    ++counts.back();
  }
  // Reverse iterators sort the counts in descending order, so the loop below adds up the four most
  // used levels. Of 1000 calls they must hold 950; the rest may be stray values between levels.
  std::sort(counts.rbegin(), counts.rend());
  std::size_t held = 0;
  for (std::size_t i = 0; i < std::min(counts.size(), kMostRelayLevels); ++i) held += counts[i];
  return static_cast<double>(held) >= kRelayLevelCalls * static_cast<double>(sorted.size());
}

std::string Near(const IdentifyData& data, std::size_t call) {
  return FormatNumber(data.time[call], 6) + " s";
}

// A call per cycle of the logged data, each with the last row at or before it, as replay drives
// a block.
void Sample(const LoggedData& logged, std::size_t input, std::size_t measured,
            std::optional<std::size_t> target, IdentifyData& data) {
  const std::int64_t start = logged.times.empty() ? 0 : logged.times.front();
  // With times 0, 10000 and 25000 us and a cycle of 10000 there are 20000 / 10000 + 1 = 3 calls,
  // at 0, 10000 and 20000, which take rows 0, 1 and 1. The row at 25000 lies after the last call
  // and is not used. Without times, rows and calls match one to one.
  const std::size_t calls =
      logged.times.empty()
          ? logged.rows
          : static_cast<std::size_t>((logged.times.back() - start) / logged.cycle) + 1;
  std::size_t row = 0;
  for (std::size_t k = 0; k < calls; ++k) {
    const std::int64_t now = start + static_cast<std::int64_t>(k) * logged.cycle;
    if (logged.times.empty()) {
      row = k;
    } else {
      while (row + 1 < logged.rows && logged.times[row + 1] <= now) ++row;
    }
    data.time.push_back(static_cast<double>(now) * 1e-6);
    data.input.push_back(logged.columns[input].values[row]);
    data.measured.push_back(logged.columns[measured].values[row]);
    if (target) data.setpoint.push_back(logged.columns[*target].values[row]);
  }
}

}  // namespace

IdentifyData ReadIdentifyData(const Arguments& args) {
  IdentifyData data;
  for (const std::string_view option : {"--csv", "--input", "--measured"}) {
    if (!args.Has(option)) {
      throw UsageError(
          std::string(option) + ": needed; expected " +
          (option == "--csv" ? "the file of the logged test" : "the name of a column of the file"));
    }
  }
  data.source = std::string(args.Value("--csv"));
  const std::string_view setpoint = args.Value("--setpoint");
  // A number given as the set point names no column, so `target` and data.setpoint stay empty;
  // FindTest receives such a value through its own argument.
  const bool setpointColumn = !setpoint.empty() && !IsNumber(setpoint);
  const ImportOptions options = ReadImportOptions(args, "time_s");
  std::size_t input = 0;
  std::size_t measured = 0;
  std::optional<std::size_t> target;
  // The callback assigns `input`, `measured` and `target` by reference while ReadLogged runs, so
  // they are valid only after it returns. Only the chosen columns get a reader. An empty `target`
  // compares unequal to every index, so no extra test is needed for it.
  const LoggedData logged = ReadLogged(
      data.source, ReadDataFile("--csv", data.source), options,
      [&](const std::vector<LoggedColumn>& columns, std::size_t) {
        input = ColumnNamed(columns, "--input", args.Value("--input"), data.source);
        measured = ColumnNamed(columns, "--measured", args.Value("--measured"), data.source);
        if (measured == input) {
          throw UsageError("--measured: '" + Echo(args.Value("--measured")) +
                           "' is the column --input names; expected the process value's");
        }
        if (setpointColumn) target = ColumnNamed(columns, "--setpoint", setpoint, data.source);
        std::vector<std::optional<CellReader>> readers(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
          if (c == input || c == measured || c == target) {
            const bool finite = c == input;
            readers[c] = [finite](const std::string& where, std::string_view cell) {
              return ReadSignal(where, cell, finite);
            };
          }
        }
        return readers;
      });
  data.inputName = logged.columns[input].header;
  data.measuredName = logged.columns[measured].header;
  if (target) data.setpointName = logged.columns[*target].header;
  data.assumed = logged.assumed;
  data.rows = logged.rows;
  data.cycle = logged.cycle * 1e-6;
  data.cycleMicroseconds = logged.cycle;
  Sample(logged, input, measured, target, data);
  return data;
}

namespace {

struct Level {
  double mean = 0.0;
  double deviation = 0.0;
  std::size_t count = 0;
};

// The mean and standard deviation of the finite values in [from, to).
Level LevelOf(const std::vector<double>& values, std::size_t from, std::size_t to) {
  // Gaps are left out of both the sums and the count. A stretch without a finite value gives mean
  // 0 and count 0, so a caller that must tell this from a true 0 checks the count.
  Level level;
  double sum = 0.0;
  double squares = 0.0;
  for (std::size_t k = from; k < to; ++k) {
    if (!std::isfinite(values[k])) continue;
    sum += values[k];
    squares += values[k] * values[k];
    ++level.count;
  }
  if (level.count == 0) return level;
  const auto n = static_cast<double>(level.count);
  level.mean = sum / n;
  // Rounding can make the difference slightly negative on a constant signal; the clamp keeps the
  // root from giving NaN. For 1, 2 and 3 it is 14/3 - 4 = 0.667, a deviation of 0.816.
  level.deviation = std::sqrt(std::max(0.0, squares / n - level.mean * level.mean));
  return level;
}

// `switches` must not be empty. The stretch runs from the start of the rest, `from`, over the step
// at `begin` to the next switch or the end of the data, so a later return of the input is left
// out.
TestStretch StepTest(const IdentifyData& data, const std::vector<std::size_t>& switches,
                     double range) {
  const std::string what = Echo(data.source) + ": no step test in it: ";
  const std::vector<double>& u = data.input;
  TestStretch test;
  test.kind = TestKind::kStep;
  test.begin = switches.front();
  test.end = switches.size() > 1 ? switches[1] : u.size();
  test.before = u[test.begin - 1];
  test.after = u[test.begin];
  // The rest: the stretch before the step over which the input held its level.
  test.from = test.begin;
  while (test.from > 0 && std::fabs(u[test.from - 1] - test.before) <= kLevelShare * range) {
    --test.from;
  }
  const std::string step =
      "the step of '" + Echo(data.inputName) + "' at " + Near(data, test.begin);
  if (test.begin - test.from < kLeastTestCalls) {
    throw UsageError(what + step + " comes after " + std::to_string(test.begin - test.from) +
                     " calls at rest; expected " + std::to_string(kLeastTestCalls) +
                     " at least before it");
  }
  if (test.end - test.begin < kLeastTestCalls ||
      !HoldsLevel(u, test.begin, test.end, test.after, range)) {
    throw UsageError(what + step + " does not hold its level for " +
                     std::to_string(kLeastTestCalls) + " calls at least after it");
  }
  const Level rest = LevelOf(data.measured, test.from, test.begin);
  // The last quarter of the step stands for the settled response: for a step from call 100 to 500
  // it is calls 400 to 499. With a rest at 20 and a deviation of 0.1, its mean must lie above 20.5
  // or below 19.5. Either direction counts, so a reverse-acting process passes too.
  const Level late = LevelOf(data.measured, test.end - (test.end - test.begin) / 4, test.end);
  if (rest.count == 0 || late.count == 0 ||
      !(std::fabs(late.mean - rest.mean) > kResponseDeviations * rest.deviation)) {
    throw UsageError(what + "no response: '" + Echo(data.measuredName) + "' stays within " +
                     FormatNumber(kResponseDeviations, 2) + " standard deviations (" +
                     FormatNumber(rest.deviation, 3) + ") of its rest after " + step +
                     "; expected the process value to move");
  }
  return test;
}

// The process value at the switches of the input up (or down).
std::vector<double> AtSwitches(const IdentifyData& data, const std::vector<std::size_t>& switches,
                               bool up) {
  std::vector<double> at;
  for (const std::size_t k : switches) {
    if ((data.input[k] > data.input[k - 1]) == up) at.push_back(data.measured[k]);
  }
  return at;
}

double MeanOf(const std::vector<double>& values) { return LevelOf(values, 0, values.size()).mean; }

// FindTest does not count the switches when the caller asks for a relay, so the count is checked
// here, before the first switch is split off below.
TestStretch RelayTest(const IdentifyData& data, const std::vector<std::size_t>& switches,
                      std::optional<double> setValue) {
  const std::string what = Echo(data.source) + ": no relay test in it: ";
  if (switches.size() < kLeastRelaySwitches) {
    throw UsageError(what + "the input '" + Echo(data.inputName) + "' switches " +
                     std::to_string(switches.size()) + " times; expected " +
                     std::to_string(kLeastRelaySwitches) + " at least");
  }
  TestStretch test;
  test.kind = TestKind::kRelay;
  test.begin = switches.front();
  test.end = data.input.size();
  // The levels are taken from the first switch on, so that a rest level outside the relay's band
  // does not pass for one of them.
  const auto [low, high] =
      std::minmax_element(data.input.begin() + static_cast<long>(test.begin), data.input.end());
  test.low = *low;
  test.high = *high;
  test.switches = switches.size();
  // Without a set value, the centre of the process value where the relay switched, its band
  // lying around the set value; the first switch starts the relay, from wherever the process is.
  const std::vector<std::size_t> relay(switches.begin() + 1, switches.end());
  const double up = MeanOf(AtSwitches(data, relay, true));
  // A given set value goes before the logged one, which is read at the first switch. Failing both,
  // switching up at 98 and down at 102 on average gives 100.
  test.setValue = setValue                 ? *setValue
                  : !data.setpoint.empty() ? data.setpoint[test.begin]
                                           : (up + MeanOf(AtSwitches(data, relay, false))) / 2.0;
  // A relay on a direct-acting process switches up below the set value. Switching up above it
  // means that a higher input lowers the process value.
  test.inverted = up > test.setValue;
  // The relay may be on from the first call: the tuner then starts there, its first level the
  // one it would choose.
  const bool upper = (data.measured[0] <= test.setValue) != test.inverted;
  const double range = test.high - test.low;
  if (std::fabs(data.input[0] - (upper ? test.high : test.low)) <= kRelayLevelShare * range) {
    test.begin = 0;
  }
  // A value equal to the set value counts as below it, so 98, 101, 100, 103 around 100 makes three
  // crossings. The first finite value only sets the side, and across a gap the values on its two
  // sides are compared.
  std::size_t crossings = 0;
  std::optional<bool> above;
  for (std::size_t k = test.begin; k < test.end; ++k) {
    if (!std::isfinite(data.measured[k])) continue;
    const bool now = data.measured[k] > test.setValue;
    crossings += above && *above != now ? 1 : 0;
    above = now;
  }
  if (crossings < kLeastCrossings) {
    throw UsageError(what + "no oscillation: '" + Echo(data.measuredName) +
                     "' crosses the set value " + FormatNumber(test.setValue) + " " +
                     std::to_string(crossings) + " times while '" + Echo(data.inputName) +
                     "' switches " + std::to_string(switches.size()) + " times; expected " +
                     std::to_string(kLeastCrossings) + " crossings at least");
  }
  return test;
}

}  // namespace

// The data must hold at least one call, since the extremes are dereferenced at once. A constant
// input is refused before its range serves as the scale for the switch and level thresholds.
TestStretch FindTest(const IdentifyData& data, std::optional<TestKind> kind,
                     std::optional<double> setValue) {
  const auto [low, high] = std::minmax_element(data.input.begin(), data.input.end());
  const double range = *high - *low;
  if (!(range > 0.0)) {
    throw UsageError(Echo(data.source) + ": no test in it: the input '" + Echo(data.inputName) +
                     "' holds " + FormatNumber(*low) + " in all " + std::to_string(data.rows) +
                     " rows; expected a step of the input from rest, or a relay switching it "
                     "between two levels");
  }
  const std::vector<std::size_t> switches = Switches(data.input, range);
  if (switches.empty()) {
    throw UsageError(Echo(data.source) + ": no test in it: the input '" + Echo(data.inputName) +
                     "' moves over " + FormatNumber(range) +
                     " but never by more than a quarter of that from one call to the next; "
                     "expected a step from rest, or a relay between two levels");
  }
  // A kind given by the caller decides alone, without the check for levels. Otherwise a relay
  // needs both enough switches and few levels; many switches without such levels are refused below
  // rather than read as a step.
  const bool relay = kind ? *kind == TestKind::kRelay
                          : switches.size() >= kLeastRelaySwitches &&
                                FewLevels(data.input, switches.front(), range);
  if (!relay && switches.size() >= kLeastRelaySwitches && !kind) {
    throw UsageError(Echo(data.source) + ": no test in it: the input '" + Echo(data.inputName) +
                     "' changes " + std::to_string(switches.size()) +
                     " times by more than a quarter of its range without dwelling on a few "
                     "levels; expected a step from rest, or a relay between two levels (--test "
                     "step or relay takes the first change as the test)");
  }
  return relay ? RelayTest(data, switches, setValue) : StepTest(data, switches, range);
}

}  // namespace korvan::sim
