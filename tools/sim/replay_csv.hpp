// The CSV file that drives a replay: a header row naming the columns, a column per input or
// parameter of the block by its field name, and a time column in s, or none when the task cycle
// is given and each row is one cycle. Every fault names the row (the file's line, the header
// being row 1) and the column, on one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_fields.hpp"
#include "korvan.h"
#include "tools/sim/record_access.hpp"

namespace korvan::sim {

// The most rows a replay takes, and the most calls it makes: each row is kept in memory.
inline constexpr std::size_t kMostReplayRows = 10000000;
// Times are taken up to this magnitude in s, so that their microseconds fit the clock.
inline constexpr double kLatestTime = 1e12;
inline constexpr std::string_view kLatestTimeText = "1e12";

struct CsvColumn {
  FieldRef field;
  std::size_t position = 0;    // 1 for the first column
  std::vector<double> values;  // one per row, as ReadElement gives them
};

struct ReplayInput {
  std::vector<CsvColumn> columns;   // the field columns, in file order
  std::vector<std::int64_t> times;  // per row, in us; empty without a time column
  std::size_t rows = 0;
  std::optional<std::size_t> timePosition;  // of the time column
  UDINT cycle = 0;                          // us: as given, or the time column's step
};

enum class TimeReading { kTime, kNotANumber, kNotWholeMicroseconds, kTooLarge };

// A time in s written in decimal ("0.01", "-2", "1.5e-3"), exactly in microseconds.
TimeReading ReadMicroseconds(std::string_view text, std::int64_t& microseconds);

// Reads `text`, the contents of the file named `source` in messages. The time column is required
// unless `cycle` is given; without it the time must step by a fixed whole number of
// microseconds, which becomes the cycle. With it, rows without a time column are one cycle apart
// from 0, and rows with one may lie at any increasing times. Throws UsageError.
ReplayInput ReadReplayCsv(std::string_view source, std::string_view text,
                          const host::BlockInfo& block, std::string_view timeColumn,
                          std::optional<UDINT> cycle);

}  // namespace korvan::sim
