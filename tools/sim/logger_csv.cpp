/*
 * Turns the text of a logged table into columns of numbers and one time per row in microseconds.
 * ReadLogged cuts the text into rows and hands them to a LoggerReader, whose first row fixes the
 * layout (separator, names, time column, cell readers) that the later rows are read against. A
 * time cell becomes a raw double in us and then passes through Place, which learns the step from
 * the first two rows and rounds later ones onto it. Finish comes last and once, since it checks
 * the whole, sets the cycle and moves the data out.
 */
#include "tools/sim/logger_csv.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tools/sim/errors.hpp"
#include "tools/sim/logger_text.hpp"
#include "tools/sim/logger_time.hpp"
#include "tools/sim/record_access.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// Without --time-tolerance, a time may lie this share of the step off the grid of the rows.
constexpr double kToleranceShare = 0.01;
// A time of day that falls back by more than this went on past midnight.
constexpr double kMidnightFall = 23.0 * 3600e6;
constexpr double kMicrosecondsPerSecond = 1e6;

// The reading of one file, row by row: the header names the columns, every further row is one
// sample. Every refusal names the file's row (the header being row 1) and the column.
class LoggerReader {
 public:
  // Keeps references to the options and the column choice, so both must outlive the reader.
  LoggerReader(std::string_view source, const ImportOptions& options, const ColumnChoice& choose)
      : file_(Echo(source)), options_(options), choose_(choose) {}

  // The first row that arrives is the header, whatever its line number; blank and comment rows
  // have been dropped by then.
  void Line(std::size_t line, std::string_view row) {
    if (headerRead_) {
      Row(line, row);
    } else {
      Header(line, row);
    }
  }
  LoggedData Finish();

 private:
  std::string At(std::size_t row) const { return file_ + " row " + std::to_string(row); }
  // `position` counts from 1, and Header has to fill shown_ first. Unlike data_.columns, shown_
  // keeps the time column, so a file position can index it.
  std::string CellAt(std::size_t row, std::size_t position) const {
    return CellPlace(file_, row, position, shown_[position - 1]);
  }
  void Header(std::size_t line, std::string_view row);
  void FindTimeColumn(std::size_t line);
  void Row(std::size_t line, std::string_view row);
  void ValueCell(const std::string& where, std::size_t c, std::string_view cell);
  std::string_view Decimal(const std::string& where, std::string_view cell);
  void TimeCell(const std::string& where, std::string_view cell);
  double NumericTime(const std::string& where, std::string_view cell);
  double ClockTimeOf(const std::string& where, std::string_view cell);
  void Place(const std::string& where, double raw, std::string shown);
  std::string Assumed() const;

  const std::string file_;
  const ImportOptions& options_;
  const ColumnChoice& choose_;
  LoggedData data_;
  char separator_ = ',';
  bool trailingEmpty_ = false;  // every row ends in a separator, the header too
  bool latin1_ = false;
  bool anyUnit_ = false;
  std::vector<std::string> shown_;              // the names of the columns, as messages show them
  std::vector<std::optional<std::size_t>> of_;  // per file column: index into data_.columns
  // Indexed like data_.columns, without the time column; an entry without a reader marks a column
  // whose cells are skipped.
  std::vector<std::optional<CellReader>> readers_;
  bool headerRead_ = false;
  std::size_t headerLine_ = 0;
  std::size_t previousLine_ = 0;
  std::size_t row_ = 0;  // the row being read
  // The decimal mark: given, fixed by a comma separator, or seen first in the row named.
  std::optional<bool> comma_;
  std::size_t markRow_ = 0;
  // Holds the rewritten number that Decimal returns a view of; the next rewritten cell overwrites
  // it.
  std::string buffer_;
  std::size_t held_ = 0;
  // The time column: how its cells count, where it starts and how it steps.
  double timeUnit_ = kMicrosecondsPerSecond;
  std::string timeUnitFrom_;  // "the header's" or "--time-unit"
  bool timeDetected_ = false;
  std::optional<bool> clock_;  // times of day, dated or not
  bool dated_ = false;
  double clockOrigin_ = 0.0;
  double clockDays_ = 0.0;  // days added past midnight
  double previousClock_ = 0.0;
  double previousRaw_ = 0.0;
  std::string previousShown_;
  // In us; set by the second row, and only without --cycle.
  std::optional<std::int64_t> step_;
  double largestRounding_ = 0.0;
};

// The order matters here: FindTimeColumn takes the time out of data_.columns before choose_ sees
// them, and of_ relies on the position it found.
void LoggerReader::Header(std::size_t line, std::string_view row) {
  headerRead_ = true;
  headerLine_ = line;
  separator_ = options_.separator.value_or(SeparatorOf(row));
  comma_ = options_.decimalComma;
  if (!comma_ && separator_ == ',') comma_ = false;
  // Judged by the header row alone. The flag converts the names and is reported by Assumed, while
  // the cells of later rows are passed on as they stand.
  latin1_ = !ValidUtf8(row);
  std::vector<std::string_view> cells = Cells(row, separator_);
  // A header 'a;b;' gives three cells, the last one empty, but names two columns. The size check
  // keeps a lone empty cell, so that it is refused below for having no name.
  if (cells.size() > 1 && cells.back().empty()) {
    trailingEmpty_ = true;
    cells.pop_back();
  }
  std::vector<LoggedColumn> columns;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const std::string where = At(line) + ", column " + std::to_string(c + 1);
    if (cells[c].empty()) {
      throw UsageError(where + ": no name; expected a name for every column");
    }
    // Compares whole cells, unit included, so 'T [°C]' and 'T [K]' may stand side by side; a
    // lookup by the bare name then takes the first.
    for (std::size_t before = 0; before < c; ++before) {
      if (cells[before] == cells[c]) {
        throw UsageError(where + " (" + Echo(cells[c]) + "): named twice, also column " +
                         std::to_string(before + 1) + "; expected each once");
      }
    }
    // The whole name, for the command line to name the column by; messages show it cut short.
    LoggedColumn column;
    column.header = latin1_ ? FromLatin1(cells[c]) : std::string(cells[c]);
    // The cast matters where char is signed: bytes from 0x80 up, as in '°', would count as
    // negative and be replaced as well.
    std::replace_if(
        column.header.begin(), column.header.end(),
        [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == '\x7f'; }, '?');
    column.position = c + 1;
    SplitUnit(column);
    anyUnit_ = anyUnit_ || !column.unit.empty();
    shown_.push_back(Echo(column.header));
    columns.push_back(std::move(column));
  }
  data_.columns = std::move(columns);
  FindTimeColumn(line);
  readers_ = choose_(data_.columns, line);
  // The index advances only past columns that are not the time: with the time in column 2 of 3,
  // of_ becomes 0, none, 1.
  for (std::size_t c = 0, index = 0; c < shown_.size(); ++c) {
    of_.push_back(data_.timePosition == c + 1 ? std::nullopt : std::optional(index++));
  }
  // With a cycle the time column may be absent; data_.times then stays empty.
  if (!options_.cycle && !data_.timePosition) {
    throw UsageError(At(line) + ": no column '" + Echo(options_.timeColumn) +
                     "'; expected the time in s in a column of that name (--time names another), "
                     "or --cycle SECONDS for rows one cycle apart");
  }
}

// The column --time names, or without it one whose name says it is the time; it leaves the
// columns that the caller reads.
void LoggerReader::FindTimeColumn(std::size_t line) {
  std::vector<LoggedColumn>& columns = data_.columns;
  auto time = std::find_if(columns.begin(), columns.end(), [&](const LoggedColumn& column) {
    return NamesColumn(options_.timeColumn, column);
  });
  // The fallback by name applies only without --time, so a name the user chose is not replaced by
  // a guess.
  if (time == columns.end() && !options_.timeColumnGiven) {
    time = std::find_if(columns.begin(), columns.end(), IsTimeName);
    timeDetected_ = time != columns.end();
  }
  if (time == columns.end()) return;
  data_.timePosition = time->position;
  const std::string name = Lowered(time->name);
  // The suffix of the name wins over a separate unit: 'time_ms [s]' counts in ms.
  const std::string unit = name.ends_with("_ms") ? "ms" : name.ends_with("_s") ? "s" : time->unit;
  // --time-unit overrides the header, whose unit is then not looked up, so one that TimeUnitNamed
  // does not know is no hindrance.
  if (options_.timeUnit) {
    timeUnit_ = *options_.timeUnit;
    timeUnitFrom_ = "--time-unit";
  } else if (!unit.empty()) {
    const std::optional<double> named = TimeUnitNamed(unit);
    if (!named) {
      throw UsageError(At(line) + ", column " + std::to_string(time->position) + " (" +
                       Echo(time->header) + "): the unit '" + Echo(unit) +
                       "' of the time is none of s, ms and min; expected one (--time-unit)");
    }
    timeUnit_ = *named;
    // Seconds are what a time column holds anyway: only another unit is worth a word.
    if (timeUnit_ != kMicrosecondsPerSecond) timeUnitFrom_ = "the header's";
  }
  // Comes last because erasing invalidates `time`, which the code above still reads. Later columns
  // move down by one, which of_ makes up for; their `position` stays that of the file.
  columns.erase(time);
}

// Checks the number of cells before reading any, because of_ and shown_ are indexed by cell.
void LoggerReader::Row(std::size_t line, std::string_view row) {
  if (data_.rows == kMostLoggedRows) {
    throw UsageError(At(line) + ": more than " + std::to_string(kMostLoggedRows) +
                     " rows; expected at most that many");
  }
  std::vector<std::string_view> cells = Cells(row, separator_);
  const std::size_t expected = shown_.size();
  // The trailing empty cell is optional in a row: after the header 'a;b;' both '1;2;' and '1;2'
  // count as two cells.
  if (trailingEmpty_ && cells.size() == expected + 1 && cells.back().empty()) cells.pop_back();
  if (cells.size() < expected) {
    // Names the first missing column: two cells under a header of three point to column 3.
    throw UsageError(CellAt(line, cells.size() + 1) + ": missing; the row has " +
                     std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                     ", the header " + std::to_string(expected));
  }
  if (cells.size() > expected) {
    throw UsageError(At(line) + ", column " + std::to_string(expected + 1) +
                     ": beyond the header's " + std::to_string(expected) + " columns; expected " +
                     std::to_string(expected) + " cells");
  }
  // Set before the cells are read, since Decimal records it as the row that showed the mark.
  // previousLine_ changes only after them, so that messages can still name the row before.
  row_ = line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const std::string where = CellAt(line, c + 1);
    if (of_[c]) {
      ValueCell(where, *of_[c], cells[c]);
    } else {
      TimeCell(where, cells[c]);
    }
  }
  previousLine_ = line;
  data_.lastRow = line;
  ++data_.rows;
}

// Adds exactly one value to a column that is read, or throws, so that its values stay in step with
// data_.rows. An unread column returns first: its empty cells are neither refused nor counted as
// held.
void LoggerReader::ValueCell(const std::string& where, std::size_t c, std::string_view cell) {
  const std::optional<CellReader>& reader = readers_[c];
  if (!reader) return;
  std::vector<double>& values = data_.columns[c].values;
  if (cell.empty() && options_.holdEmpty) {
    if (values.empty()) {
      throw UsageError(where +
                       ": empty in the first row, where no value before it can hold; "
                       "expected a value");
    }
    // back() may itself be a held value, so a run of empty cells repeats it: 3, empty, empty gives
    // 3, 3, 3 and adds 2 to held_.
    values.push_back(values.back());
    ++held_;
    return;
  }
  if (cell.empty()) {
    try {
      // The column's reader decides about an empty cell; if it refuses, its message is passed on
      // with the option that would help.
      values.push_back((*reader)(where, cell));
    } catch (const UsageError& refused) {
      throw UsageError(std::string(refused.what()) +
                       " (--empty hold takes the value of the row before)");
    }
    return;
  }
  values.push_back((*reader)(where, Decimal(where, cell)));
}

// The cell with a decimal point in place of a comma where the file writes commas; a number whose
// mark differs from the one the file has shown is refused rather than misread.
std::string_view LoggerReader::Decimal(const std::string& where, std::string_view cell) {
  // Cells that are not like numbers pass untouched and do not settle the mark, so a text with a
  // comma in it is left to the cell's reader.
  if (!NumberLike(cell)) return cell;
  const bool hasComma = cell.find(',') != std::string_view::npos;
  const bool hasPoint = cell.find('.') != std::string_view::npos;
  if (hasComma && hasPoint) {
    throw UsageError(where + ": '" + Echo(cell) +
                     "' holds both a point and a comma; expected a number with one decimal mark "
                     "(thousands separators are not read)");
  }
  if (!comma_) {
    // One mark holds for all columns, the time included, so a value cell can settle it for the
    // time cells too.
    comma_ = hasComma;
    markRow_ = row_;
  }
  // A mark that was given or fixed by the separator does not lead to this refusal: a cell with the
  // other mark goes on unchanged for its reader to judge.
  const bool given = options_.decimalComma.has_value() || separator_ == ',';
  if (*comma_ != hasComma && !given) {
    throw UsageError(where + ": '" + Echo(cell) + "' has a decimal " +
                     (hasComma ? "comma" : "point") + ", where row " + std::to_string(markRow_) +
                     " has a decimal " + (hasComma ? "point" : "comma") +
                     "; expected one decimal mark throughout (--decimal settles it)");
  }
  if (!hasComma || !*comma_) return cell;
  buffer_.assign(cell);
  std::replace(buffer_.begin(), buffer_.end(), ',', '.');
  return buffer_;
}

void LoggerReader::TimeCell(const std::string& where, std::string_view cell) {
  // The first time cell decides for the whole column by holding a colon or not.
  if (!clock_) clock_ = cell.find(':') != std::string_view::npos;
  const bool clock = *clock_;
  const double raw = clock ? ClockTimeOf(where, cell) : NumericTime(where, cell);
  // Built by appending: GCC 12 misreads "'" + text as an overlapping copy.
  std::string shown;
  if (clock) {
    shown += '\'';
    shown += Echo(cell);
    shown += '\'';
  } else {
    shown = MicrosecondsText(std::llround(raw)) + " s";
  }
  // Equal times are refused too. The raw values are compared, before Place rounds them, so even a
  // step back of less than a microsecond is noticed.
  if (!data_.times.empty() && !(raw > previousRaw_)) {
    throw UsageError(where + ": " + shown + " does not follow " + previousShown_ + " of row " +
                     std::to_string(previousLine_) + "; expected increasing times");
  }
  Place(where, raw, std::move(shown));
}

// Reads seconds and milliseconds exactly where they are whole microseconds: '12.5' in ms gives
// 12500. Other numbers go through a double and may keep a fraction, which Place rounds.
double LoggerReader::NumericTime(const std::string& where, std::string_view cell) {
  const std::string unitName = timeUnit_ == 1e3 ? "ms" : timeUnit_ == 60e6 ? "min" : "s";
  const std::string_view text = Decimal(where, cell);
  const int exponent = timeUnit_ == 1e3 ? 3 : 6;
  std::int64_t microseconds = 0;
  // Minutes skip the exact reading, whose unit has to be a power of ten; 0.5 min comes out as 0.5
  // * 60e6 = 30000000 us.
  const TimeReading reading = timeUnit_ == 60e6 ? TimeReading::kNotWholeMicroseconds
                                                : ReadMicroseconds(text, microseconds, exponent);
  if (reading == TimeReading::kTime) return static_cast<double>(microseconds);
  double value = 0.0;
  // The number has to fill the whole text: a parse that stops short of the end, as in '1.5x', is
  // refused.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (reading == TimeReading::kNotANumber || failure != std::errc{} ||
      end != text.data() + text.size() || !std::isfinite(value)) {
    Refuse(where, "a time in " + unitName, cell);
  }
  const double raw = value * timeUnit_;
  // 1e12 s are 1e18 us, which an int64 (up to about 9.2e18) can hold, so llround on the value
  // returned below does not overflow.
  if (reading == TimeReading::kTooLarge || std::fabs(raw) > kLatestTime * 1e6) {
    throw UsageError(where + ": '" + Echo(cell) +
                     "' lies beyond the accepted range; times are taken up to a magnitude of " +
                     std::string(kLatestTimeText) + " s");
  }
  return raw;
}

// A time of day in us from the first row's; one that falls back by most of a day has gone past
// midnight, where no date says so.
double LoggerReader::ClockTimeOf(const std::string& where, std::string_view cell) {
  // The first row may be dated or not and the later ones have to match it, since only undated
  // times are carried past midnight.
  const std::optional<ClockTime> clock = ReadClock(cell);
  if (!clock || (!data_.times.empty() && clock->dated != dated_)) {
    Refuse(where,
           data_.times.empty() ? "a time of day such as 08:15:00.100"
           : dated_            ? "a date and time of day as in the first row"
                               : "a time of day without a date, as in the first row",
           cell);
  }
  if (data_.times.empty()) {
    dated_ = clock->dated;
    clockOrigin_ = clock->microseconds;
  } else if (!dated_ && clock->microseconds + clockDays_ < previousClock_ - kMidnightFall) {
    // 23:59:59 followed by 00:00:01 falls back 86398 s, more than the 82800 s of kMidnightFall, so
    // a day is added and the row lies 2 s after the one before. A fall of 2 h adds nothing, and
    // TimeCell refuses the row. The days stay for later rows, so several midnights add up.
    clockDays_ += static_cast<double>(kMicrosecondsPerDay);
  }
  previousClock_ = clock->microseconds + clockDays_;
  return previousClock_ - clockOrigin_;
}

// Without a cycle the rows lie one step apart, the step of the first two: a time within the
// tolerance of that grid is rounded onto it. With a cycle, times are rounded to microseconds.
void LoggerReader::Place(const std::string& where, double raw, std::string shown) {
  // With a cycle, or in the first two rows, this rounding is all that happens to the time.
  std::int64_t time = std::llround(raw);
  const std::vector<std::int64_t>& times = data_.times;
  if (!options_.cycle && step_) {
    const std::int64_t first = times.front();
    const auto index = static_cast<std::int64_t>(times.size());
    // With the first time at 0 and a step of 10000 us, the third row (index 2) belongs at 20000. A
    // raw 20040 is 40 off, within the default 100, and becomes 20000; 20150 is refused. Counting
    // from the first row keeps roundings from adding up.
    const std::int64_t expected = first + index * *step_;
    // A time nearer to another grid point is reported as a wrong step: 30000 at index 2 gives 3.
    // As this check comes first, a --time-tolerance above half a step allows no more than half a
    // step.
    if (std::llround((raw - static_cast<double>(first)) / static_cast<double>(*step_)) != index) {
      throw UsageError(where + ": a step of " + MicrosecondsText(time - times.back()) +
                       " s from row " + std::to_string(previousLine_) +
                       ", where the rows before step by " + MicrosecondsText(*step_) +
                       " s; expected a fixed step (or --cycle SECONDS to sample the rows in a "
                       "task of that cycle)");
    }
    const double tolerance = options_.timeTolerance ? *options_.timeTolerance * 1e6
                                                    : kToleranceShare * static_cast<double>(*step_);
    const double off = std::fabs(raw - static_cast<double>(expected));
    if (off > tolerance) {
      throw UsageError(where + ": " + shown + " lies " + FormatNumber(off * 1e-6, 3) +
                       " s off the grid of the rows' step of " + MicrosecondsText(*step_) +
                       " s, beyond the tolerance of " + FormatNumber(tolerance * 1e-6, 3) +
                       " s; expected times one step apart (--time-tolerance widens it, --cycle "
                       "SECONDS samples the rows in a task instead)");
    }
    time = expected;
  }
  // Raw times in order can still meet after rounding: 1.2 and 1.4 us both become 1. The check also
  // keeps step_ from being 0, which the division above needs.
  if (!times.empty() && time <= times.back()) {
    throw UsageError(where + ": " + shown + " does not follow " + previousShown_ + " of row " +
                     std::to_string(previousLine_) + "; expected increasing times");
  }
  if (!options_.cycle && !step_ && !times.empty()) {
    const std::int64_t difference = time - times.back();
    // 4294967295 us is the largest UDINT, the type Finish casts the step to.
    if (difference > std::numeric_limits<UDINT>::max()) {
      throw UsageError(where + ": a step of " + MicrosecondsText(difference) + " s from row " +
                       std::to_string(previousLine_) +
                       "; expected a cycle of at most 4294.967295 s");
    }
    step_ = difference;
  }
  largestRounding_ = std::max(largestRounding_, std::fabs(raw - static_cast<double>(time)));
  data_.times.push_back(time);
  // Kept unrounded, because TimeCell compares raw with raw.
  previousRaw_ = raw;
  previousShown_ = std::move(shown);
}

// Lists only what departs from a plain file; when nothing does, no part is added and the text is
// empty.
std::string LoggerReader::Assumed() const {
  std::vector<std::string> parts;
  if (separator_ != ',') parts.push_back(separator_ == ';' ? "';'-separated" : "tab-separated");
  if (comma_.value_or(false)) parts.push_back("decimal comma");
  if (latin1_) parts.push_back("Latin-1 text");
  if (anyUnit_) parts.push_back("units in the header");
  // The clock is asked before the unit, because times of day do not use timeUnit_. A header 'Zeit
  // [ms]' in column 1 gives "time in column 1 (Zeit [ms]) in ms (the header's unit)".
  if (data_.timePosition && (timeDetected_ || clock_.value_or(false) || !timeUnitFrom_.empty())) {
    const std::string column = " in column " + std::to_string(*data_.timePosition) + " (" +
                               shown_[*data_.timePosition - 1] + ")";
    std::string time = "time" + column;
    if (clock_.value_or(false)) {
      time = "a time of day" + column + " from " + ClockText(std::llround(clockOrigin_), dated_) +
             ", counted from 0 s";
    } else if (!timeUnitFrom_.empty()) {
      time += " in " +
              std::string(timeUnit_ == 1e3    ? "ms"
                          : timeUnit_ == 60e6 ? "min"
                                              : "s") +
              " (" + timeUnitFrom_ + " unit)";
    }
    parts.push_back(time);
  }
  if (largestRounding_ > 0.0) {
    parts.push_back(options_.cycle ? "times rounded to whole microseconds, by at most " +
                                         FormatNumber(largestRounding_ * 1e-6, 3) + " s"
                                   : "times rounded onto the grid of the rows' step, by at most " +
                                         FormatNumber(largestRounding_ * 1e-6, 3) + " s");
  }
  if (held_ > 0) {
    parts.push_back(std::to_string(held_) +
                    (held_ == 1 ? " empty cell holds" : " empty cells hold") +
                    " the value of the row before");
  }
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : ", ") + part;
  return line;
}

LoggedData LoggerReader::Finish() {
  if (!headerRead_) {
    throw UsageError(file_ + ": no header row; expected a first row naming the columns, such as '" +
                     Echo(options_.timeColumn) + ",In'");
  }
  if (data_.rows == 0) {
    throw UsageError(At(headerLine_) + ": no rows follow the header; expected a row per cycle");
  }
  // Without a cycle Header made sure of a time column, so only a missing second row can leave
  // step_ unset; the dereference below rests on this.
  if (!options_.cycle && !step_) {
    throw UsageError(At(previousLine_) +
                     ": a single row gives no time step; expected two rows at least, or "
                     "--cycle SECONDS");
  }
  data_.cycle = options_.cycle ? *options_.cycle : static_cast<UDINT>(*step_);
  if (options_.cycle && !data_.times.empty()) {
    const auto span = static_cast<std::uint64_t>(data_.times.back() - data_.times.front());
    // Bounds the calls that a short cycle makes of a long span: at 10000 us the span has to stay
    // below 100000 s. The times increase, so the unsigned span keeps its value; the cycle must not
    // be 0 here.
    if (span / *options_.cycle >= kMostLoggedRows) {
      throw UsageError(CellAt(previousLine_, *data_.timePosition) + ": the rows span " +
                       MicrosecondsText(static_cast<std::int64_t>(span)) + " s, more than " +
                       std::to_string(kMostLoggedRows) + " calls of a " +
                       MicrosecondsText(static_cast<std::int64_t>(*options_.cycle)) +
                       " s task; expected a shorter span or a longer --cycle");
    }
  }
  data_.assumed = Assumed();
  return std::move(data_);
}

}  // namespace

LoggedData ReadLogged(std::string_view source, std::string_view text, const ImportOptions& options,
                      const ColumnChoice& choose) {
  // Asked before the rows are cut, where the NUL check would meet such text with a vaguer message.
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    throw UsageError(Echo(source) +
                     ": UTF-16 text; expected UTF-8 or ASCII text (save the file "
                     "as UTF-8)");
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  LoggerReader reader(source, options, choose);
  std::size_t line = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    // find gives npos for a last row without a newline, and min turns that into the end of the
    // text. Rows are cut before cells, so a cell cannot contain a line break.
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view row = text.substr(begin, end - begin);
    begin = end + 1;
    // Skipped lines count too, so the numbers in messages match the file: a header below two
    // comment lines is row 3.
    ++line;
    if (row.find('\0') != std::string_view::npos) {
      throw UsageError(Echo(source) + " row " + std::to_string(line) +
                       ": a NUL byte; expected text (a file saved as UTF-16 or a binary file?)");
    }
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    // front() is reached only for a row that is not blank. The row itself goes on untrimmed, as a
    // leading separator stands for an empty first cell.
    if (Trim(row).empty() || Trim(row).front() == '#') continue;
    reader.Line(line, row);
  }
  return reader.Finish();
}

}  // namespace korvan::sim
