// Logged data as files hold it: written by a data logger or a spreadsheet as often as by hand.
// The reader detects the separator (',', ';' or a tab, from the header row), a decimal comma,
// units in the header ("Temperatur [°C]"), the time column and how it counts (seconds,
// milliseconds, minutes, or a time of day with or without a date), and says in one line what it
// assumed; options settle what cannot be detected. A plain comma-separated file with a time_s
// column is read exactly as it is written. Every refusal names the row (the file's line, the
// header being row 1) and the column, on one line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"
#include "tools/sim/cli.hpp"

namespace korvan::sim {

// Times are taken up to this magnitude in s, so that their microseconds fit the clock.
inline constexpr double kLatestTime = 1e12;
inline constexpr std::string_view kLatestTimeText = "1e12";
// The most rows a file gives: each is kept in memory.
inline constexpr std::size_t kMostLoggedRows = 10000000;

// What the file cannot tell, from the command line.
struct ImportOptions {
  std::string timeColumn;        // --time, or the command's default
  bool timeColumnGiven = false;  // without --time, a column named as a time is taken
  std::optional<UDINT> cycle;    // --cycle, us: rows at any increasing times
  std::optional<char> separator;
  std::optional<bool> decimalComma;
  bool holdEmpty = false;               // an empty cell takes the value of the row before
  std::optional<double> timeUnit;       // us per unit of a numeric time
  std::optional<double> timeTolerance;  // s a time may lie off the cycle's grid
};

inline constexpr OptionSpec kSeparatorOption{
    "--separator", "comma|semicolon|tab",
    "the cell separator; default the one of the header row (a semicolon or a tab where it has "
    "one, else a comma)"};
inline constexpr OptionSpec kDecimalOption{
    "--decimal", "point|comma",
    "the decimal mark of the numbers; default a point in a comma-separated file, else the mark "
    "the first number with one shows"};
inline constexpr OptionSpec kEmptyOption{
    "--empty", "refuse|hold",
    "an empty cell: refused, or holding the value of the row before; default refuse"};
inline constexpr OptionSpec kTimeUnitOption{
    "--time-unit", "s|ms|min",
    "the unit of a numeric time column; default the unit its header names (\"Zeit [ms]\", "
    "time_ms), else s; a time of day (08:15:00.100, with a date before it or not) counts from "
    "the first row's"};
inline constexpr OptionSpec kTimeToleranceOption{
    "--time-tolerance", "SECONDS",
    "without --cycle, how far a time may lie from the grid of the rows' step and be rounded onto "
    "it (times written as floats); default 1 % of the step"};

// The options above and --time, --cycle; `timeColumn` is the default of --time.
ImportOptions ReadImportOptions(const Arguments& args, std::string_view timeColumn);

struct LoggedColumn {
  std::string header;          // as the header row names it, readable: "Temperatur [°C]"
  std::string name;            // without the unit: "Temperatur"
  std::string unit;            // "°C"; empty without
  std::size_t position = 0;    // 1 for the first column of the file
  std::vector<double> values;  // one per row, when the column is read
};

// The value of a cell of one column; throws UsageError "WHERE: ..." for a cell it refuses.
using CellReader = std::function<double(const std::string& where, std::string_view cell)>;
// Given the columns of the header but the time column, and the header's row: the reader of each
// column's cells, or none for a column that is left unread. Throws UsageError for a header it
// refuses.
using ColumnChoice = std::function<std::vector<std::optional<CellReader>>(
    const std::vector<LoggedColumn>& columns, std::size_t headerRow)>;

struct LoggedData {
  std::vector<LoggedColumn> columns;        // every column but the time column, in file order
  std::vector<std::int64_t> times;          // per row, in us; empty without a time column
  std::optional<std::size_t> timePosition;  // of the time column
  std::size_t rows = 0;
  std::size_t lastRow = 0;  // the file's row of the last row read
  UDINT cycle = 0;          // us: as given, or the time column's step
  std::string assumed;      // what was detected or assumed, one line; empty for a plain file
};

// Reads `text`, the contents of the file named `source` in messages. The time column is required
// unless a cycle is given; without a cycle the time must step by a fixed amount, which becomes
// the cycle. With it, rows without a time column are one cycle apart from 0, and rows with one
// may lie at any increasing times. Throws UsageError.
LoggedData ReadLogged(std::string_view source, std::string_view text, const ImportOptions& options,
                      const ColumnChoice& choose);

// The whole file named by `option` (--csv); throws UsageError when it cannot be read, or is
// larger than any file of the most rows.
std::string ReadDataFile(std::string_view option, const std::string& path);

// "data.csv row 3, column 2 (In)", as every refusal of a cell begins.
std::string CellPlace(std::string_view source, std::size_t row, std::size_t position,
                      std::string_view name);

// The column the command line names: by its header, or by its name without the unit.
bool NamesColumn(std::string_view given, const LoggedColumn& column);
// The index of the column `given` names; throws UsageError "OPTION: no column 'X' in FILE;
// nearest ..." (a header that begins with the name first, else the nearest by edits).
std::size_t ColumnNamed(const std::vector<LoggedColumn>& columns, std::string_view option,
                        std::string_view given, std::string_view source);

enum class TimeReading { kTime, kNotANumber, kNotWholeMicroseconds, kTooLarge };

// A time written in decimal ("0.01", "-2", "1.5e-3"), exactly in microseconds; its unit is
// 10^`unitExponent` us (6 for s, 3 for ms).
TimeReading ReadMicroseconds(std::string_view text, std::int64_t& microseconds,
                             int unitExponent = 6);

}  // namespace korvan::sim
