// The file that drives a replay: logged data (logger_csv.hpp) whose columns name inputs and
// parameters of the block by their field names, or are mapped to them by --columns; every other
// column is a measured trace, kept to be shown beside the block's outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_fields.hpp"
#include "korvan.h"
#include "tools/sim/logger_csv.hpp"
#include "tools/sim/record_access.hpp"

namespace korvan::sim {

// The most rows a replay takes, and the most calls it makes: each row is kept in memory.
inline constexpr std::size_t kMostReplayRows = kMostLoggedRows;

struct CsvColumn {
  FieldRef field;
  std::size_t position = 0;    // 1 for the first column
  std::string header;          // as the file names it
  std::vector<double> values;  // one per row, as ReadElement gives them
};

// A logged column that is no field of the block: "Temperatur [°C]".
struct MeasuredColumn {
  std::string header;
  std::string name;
  std::string unit;
  std::size_t position = 0;
  std::vector<double> values;
};

struct ReplayInput {
  std::vector<CsvColumn> columns;  // the field columns, in file order
  std::vector<MeasuredColumn> measured;
  std::vector<std::int64_t> times;  // per row, in us; empty without a time column
  std::size_t rows = 0;
  std::optional<std::size_t> timePosition;  // of the time column
  UDINT cycle = 0;                          // us: as given, or the time column's step
  std::string assumed;                      // what the reader assumed, one line, or empty
};

// A column of the file taken as a field: --columns In=Stellgrad.
struct ColumnMap {
  std::string field;
  std::string column;
};

// Reads `text`, the contents of the file named `source` in messages, as ReadLogged does; a
// column is a field by its name or by `map`, or measured. Throws UsageError.
ReplayInput ReadReplayCsv(std::string_view source, std::string_view text,
                          const host::BlockInfo& block, const ImportOptions& options,
                          const std::vector<ColumnMap>& map = {});

}  // namespace korvan::sim
