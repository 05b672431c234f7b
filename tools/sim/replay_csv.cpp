/*
 * Turns the text of a CSV file into what a replay runs on: the values of each field column, the
 * times and the task cycle. ReadReplayCsv cuts the text into lines and passes the cells of the
 * first one that counts to CsvReader::Header, those of the later ones to Row, and closes with
 * Finish. That order matters: Header sets up the columns that Row files its values under, and
 * Finish needs the step that the time cells gave. Times are held as whole microseconds, so steps
 * compare exactly. The first fault ends the reading with an exception.
 */
#include "tools/sim/replay_csv.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tools/sim/errors.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

using host::FieldRole;

// 1e12 s are 1e18 us, below the 9.2e18 an int64_t holds, so a magnitude up to this can be negated
// and two times subtracted (2e18 at most) without overflow.
constexpr auto kLatestMicroseconds = static_cast<std::uint64_t>(kLatestTime * 1e6);
// An exponent beyond this makes any time too large or too fine; reading stops growing it.
constexpr long kLargestExponent = 100000;
// Input names a message offers when the header names none.
constexpr std::size_t kNamesOffered = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The cells of a row, each trimmed, and out of the double quotes a spreadsheet may put around it.
// A quoted cell is one cell, commas and all ("1,5" is a decimal comma, refused as no number).
std::vector<std::string_view> Cells(std::string_view row) {
  std::vector<std::string_view> cells;
  std::size_t begin = 0;
  while (true) {
    std::size_t comma = std::min(row.find(',', begin), row.size());
    std::string_view cell = Trim(row.substr(begin, comma - begin));
    // In an empty cell the first character that is not blank is the comma itself, so a quote that
    // opens the next cell is not taken for this one.
    const std::size_t open = row.find_first_not_of(" \t", begin);
    if (open != std::string_view::npos && open < row.size() && row[open] == '"') {
      const std::size_t close = row.find('"', open + 1);
      if (close != std::string_view::npos) {
        // Looking for the comma from the closing quote on keeps the first cell of "1,5",2 whole.
        // Without a closing quote the cell ends at its first comma, like a bare one.
        comma = std::min(row.find(',', close), row.size());
        cell = Trim(row.substr(open, comma - open));
      }
    }
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
      cell = Trim(cell.substr(1, cell.size() - 2));
    }
    cells.push_back(cell);
    // A row that ends in a comma goes round once more and yields an empty last cell: 1,2, has
    // three cells.
    if (comma == row.size()) return cells;
    begin = comma + 1;
  }
}

std::string Seconds(std::int64_t microseconds) { return MicrosecondsText(microseconds) + " s"; }

}  // namespace

// Works on the digits as text, so no binary rounding enters: "1.5e-3" gives the digits 15 and the
// scale 6 - 1 - 3 = 2, hence 1500 us. `microseconds` is written only when the result is kTime.
TimeReading ReadMicroseconds(std::string_view text, std::int64_t& microseconds) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  // The value is digits x 10^scale us.
  std::string digits;
  long scale = 6;
  bool anyDigit = false;
  for (; at < text.size() && IsDigit(text[at]); ++at, anyDigit = true) digits += text[at];
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && IsDigit(text[at]); ++at, anyDigit = true) {
      digits += text[at];
      --scale;
    }
  }
  if (!anyDigit) return TimeReading::kNotANumber;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool down = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size() || !IsDigit(text[at])) return TimeReading::kNotANumber;
    long exponent = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      // The cap also keeps the product from overflowing; the remaining digits are still consumed,
      // or the check for trailing text would refuse them.
      exponent = std::min(kLargestExponent, exponent * 10 + (text[at] - '0'));
    }
    scale += down ? -exponent : exponent;
  }
  if (at != text.size()) return TimeReading::kNotANumber;
  // Leading zeros would count towards the length limits below. A value of nothing but zeros ends
  // here as 0, whatever its sign or exponent.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) {
    microseconds = 0;
    return TimeReading::kTime;
  }
  if (scale < 0) {
    const auto cut = static_cast<std::size_t>(-scale);
    // The digits cut off lie below one microsecond and must be zeros: "0.0100000" has the scale -1
    // and loses one zero to give 10000, while "1e-7" would lose its one digit and is refused.
    if (cut >= digits.size() ||
        digits.find_first_not_of('0', digits.size() - cut) != std::string::npos) {
      return TimeReading::kNotWholeMicroseconds;
    }
    digits.resize(digits.size() - cut);
  } else if (digits.size() + static_cast<std::size_t>(scale) > 19) {
    // Decided before zeros are appended, so that an exponent such as 1e100000 does not build a
    // huge string.
    return TimeReading::kTooLarge;
  } else {
    digits.append(static_cast<std::size_t>(scale), '0');
  }
  // Nineteen digits stay below 1e19, which fits an unsigned 64-bit number, so the sum below cannot
  // wrap. This catches long input that came through the cut.
  if (digits.size() > 19) return TimeReading::kTooLarge;
  std::uint64_t magnitude = 0;
  for (const char digit : digits)
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
  if (magnitude > kLatestMicroseconds) return TimeReading::kTooLarge;
  microseconds =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return TimeReading::kTime;
}

namespace {

// The reading of one CSV file, row by row: the header names the columns, every further row is
// one call. Every refusal names the file's row (the header being row 1) and the column.
class CsvReader {
 public:
  // Holds `block` by reference and `timeColumn` as a view: both must outlive the reader, as must
  // the text the header cells point into.
  CsvReader(std::string_view source, const host::BlockInfo& block, std::string_view timeColumn,
            std::optional<UDINT> cycle)
      : file_(Echo(source)),
        entry_("Korvan" + std::string(block.name)),
        block_(block),
        timeColumn_(timeColumn),
        cycle_(cycle) {}

  bool HeaderRead() const { return headerRead_; }
  void Header(std::size_t line, const std::vector<std::string_view>& cells);
  void Row(std::size_t line, const std::vector<std::string_view>& cells);
  ReplayInput Finish();

 private:
  std::string At(std::size_t row) const { return file_ + " row " + std::to_string(row); }
  // `position` counts from 1 and must lie within the header, whose names are in place once Header
  // has returned.
  std::string CellAt(std::size_t row, std::size_t position) const {
    return At(row) + ", column " + std::to_string(position) + " (" + names_[position - 1] + ")";
  }
  void HeaderCell(std::size_t line, std::size_t c, std::string_view name);
  void TimeCell(const std::string& where, std::string_view cell);

  const std::string file_;
  const std::string entry_;
  const host::BlockInfo& block_;
  const std::string_view timeColumn_;
  const std::optional<UDINT> cycle_;
  ReplayInput input_;
  std::vector<std::string_view> header_;  // the names of the columns
  std::vector<std::string> names_;        // as messages show them
  // Per column of the header: the index into input_.columns, or none for the time column.
  std::vector<std::optional<std::size_t>> columnOf_;
  bool headerRead_ = false;
  std::size_t headerLine_ = 0;
  std::size_t previousLine_ = 0;
  // Microseconds from one row to the next; stays empty when a cycle was given.
  std::optional<std::int64_t> step_;
};

// Registers the columns from left to right, then checks what can be told only from the whole
// header: at least one field to drive, and a time column unless the cycle is given.
void CsvReader::Header(std::size_t line, const std::vector<std::string_view>& cells) {
  headerRead_ = true;
  headerLine_ = line;
  if (cells.size() == 1 && cells[0].find_first_of(";\t") != std::string_view::npos) {
    throw UsageError(At(line) +
                     ": the header holds no comma; expected cells separated by "
                     "commas, such as '" +
                     std::string(timeColumn_) + ",In'");
  }
  for (std::size_t c = 0; c < cells.size(); ++c) {
    HeaderCell(line, c, cells[c]);
  }
  if (input_.columns.empty()) {
    std::vector<std::string_view> inputs = FieldNames(block_.record, {FieldRole::Input});
    inputs.resize(std::min(inputs.size(), kNamesOffered));
    std::string offered;
    for (const std::string_view name : inputs) {
      offered += (offered.empty() ? "" : ", ") + std::string(name);
    }
    throw UsageError(At(line) + ": no column names an input or a parameter of " + entry_ +
                     "; expected one at least, such as " + offered);
  }
  if (!cycle_ && !input_.timePosition) {
    throw UsageError(At(line) + ": no column '" + std::string(timeColumn_) +
                     "'; expected the time in s in a column of that name (--time names "
                     "another), or --cycle SECONDS for rows one cycle apart");
  }
}

// Each accepted cell adds one entry to header_, names_ and columnOf_ alike, so that index c means
// the same column in all three and in the cells of a row.
void CsvReader::HeaderCell(std::size_t line, std::size_t c, std::string_view name) {
  const std::string where = At(line) + ", column " + std::to_string(c + 1);
  if (name.empty()) {
    throw UsageError(where + ": no name; expected the name of an input or a parameter, or '" +
                     std::string(timeColumn_) + "'");
  }
  const auto same = std::find(header_.begin(), header_.end(), name);
  if (same != header_.end()) {
    throw UsageError(where + " (" + Echo(name) + "): named twice, also column " +
                     std::to_string(same - header_.begin() + 1) + "; expected each once");
  }
  if (name == timeColumn_) {
    input_.timePosition = c + 1;
    columnOf_.push_back(std::nullopt);
  } else {
    const FieldRef field = ResolveWritable(block_, name, where, timeColumn_);
    // Names that differ may resolve to one field; the offset in the record shows it where the
    // comparison of names above does not.
    for (const CsvColumn& column : input_.columns) {
      if (column.field.offset == field.offset) {
        throw UsageError(where + " (" + field.name + "): the same field as column " +
                         std::to_string(column.position) + "; expected each once");
      }
    }
    columnOf_.push_back(input_.columns.size());
    input_.columns.push_back(CsvColumn{field, c + 1, {}});
  }
  header_.push_back(name);
  names_.push_back(Echo(name));
}

// Both cell counts are checked before a value is stored, so that the columns and the times stay of
// equal length, one entry per row.
void CsvReader::Row(std::size_t line, const std::vector<std::string_view>& cells) {
  if (input_.rows == kMostReplayRows) {
    throw UsageError(At(line) + ": more than " + std::to_string(kMostReplayRows) +
                     " rows; expected at most that many");
  }
  if (cells.size() < names_.size()) {
    throw UsageError(CellAt(line, cells.size() + 1) + ": missing; the row has " +
                     std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                     ", the header " + std::to_string(names_.size()));
  }
  if (cells.size() > names_.size()) {
    throw UsageError(At(line) + ", column " + std::to_string(names_.size() + 1) +
                     ": beyond the header's " + std::to_string(names_.size()) +
                     " columns; expected " + std::to_string(names_.size()) + " cells");
  }
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const std::string where = CellAt(line, c + 1);
    if (columnOf_[c]) {
      CsvColumn& column = input_.columns[*columnOf_[c]];
      column.values.push_back(ReadElement(where, column.field.type, cells[c]));
    } else {
      TimeCell(where, cells[c]);
    }
  }
  // Set after the cells, since TimeCell names the row before in its messages.
  previousLine_ = line;
  ++input_.rows;
}

// A time increases from row to row; without --cycle its step is the cycle, and the same in every
// row.
void CsvReader::TimeCell(const std::string& where, std::string_view cell) {
  std::int64_t time = 0;
  // The cases without a break rely on Refuse not returning.
  switch (ReadMicroseconds(cell, time)) {
    case TimeReading::kTime:
      break;
    case TimeReading::kNotANumber:
      Refuse(where, "a time in s", cell);
    case TimeReading::kNotWholeMicroseconds:
      Refuse(where, "a time in s, a whole number of microseconds", cell);
    case TimeReading::kTooLarge:
      throw UsageError(where + ": '" + Echo(cell) +
                       "' lies beyond the accepted range; times are taken up to a magnitude "
                       "of " +
                       std::string(kLatestTimeText) + " s");
  }
  if (!input_.times.empty()) {
    const std::int64_t previous = input_.times.back();
    if (time <= previous) {
      throw UsageError(where + ": " + Seconds(time) + " does not follow " + Seconds(previous) +
                       " of row " + std::to_string(previousLine_) + "; expected increasing times");
    }
    const std::int64_t difference = time - previous;
    if (!cycle_) {
      // The step becomes the cycle, a UDINT in microseconds, so it must fit that type.
      if (difference > std::numeric_limits<UDINT>::max()) {
        throw UsageError(where + ": a step of " + Seconds(difference) + " from row " +
                         std::to_string(previousLine_) +
                         "; expected a cycle of at most 4294.967295 s");
      }
      // Whole microseconds compare exactly: 0.1, 0.2, 0.3 step by 100000 each time, where
      // differences of doubles would not be equal.
      if (step_ && difference != *step_) {
        throw UsageError(where + ": a step of " + Seconds(difference) + " from row " +
                         std::to_string(previousLine_) + ", where the rows before step by " +
                         Seconds(*step_) +
                         "; expected a fixed step (or --cycle SECONDS to sample the rows in "
                         "a task of that cycle)");
      }
      step_ = difference;
    }
  }
  input_.times.push_back(time);
}

ReplayInput CsvReader::Finish() {
  if (!headerRead_) {
    throw UsageError(file_ + ": no header row; expected a first row naming the columns, such as '" +
                     std::string(timeColumn_) + ",In'");
  }
  if (input_.rows == 0) {
    throw UsageError(At(headerLine_) + ": no rows follow the header; expected a row per cycle");
  }
  if (!cycle_ && !step_) {
    throw UsageError(At(previousLine_) +
                     ": a single row gives no time step; expected two rows at least, or "
                     "--cycle SECONDS");
  }
  // TimeCell has kept the step above 0 and within UDINT, so the cast loses nothing.
  input_.cycle = cycle_ ? *cycle_ : static_cast<UDINT>(*step_);
  if (cycle_ && !input_.times.empty()) {
    const auto span = static_cast<std::uint64_t>(input_.times.back() - input_.times.front());
    // The quotient is one less than the number of calls from the first time to the last, both
    // included, hence >=: 1 s at 100000 us gives 10, that is 11 calls. A given cycle must be above
    // 0, being the divisor.
    if (span / *cycle_ >= kMostReplayRows) {
      throw UsageError(CellAt(previousLine_, *input_.timePosition) + ": the rows span " +
                       Seconds(static_cast<std::int64_t>(span)) + ", more than " +
                       std::to_string(kMostReplayRows) + " calls of a " +
                       Seconds(static_cast<std::int64_t>(*cycle_)) +
                       " task; expected a shorter span or a longer --cycle");
    }
  }
  return input_;
}

}  // namespace

ReplayInput ReadReplayCsv(std::string_view source, std::string_view text,
                          const host::BlockInfo& block, std::string_view timeColumn,
                          std::optional<UDINT> cycle) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  CsvReader reader(source, block, timeColumn, cycle);
  std::size_t line = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    // The last line needs no line end; `begin` then passes the size and ends the loop. A quoted
    // cell cannot span lines, since lines are cut first.
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view row = text.substr(begin, end - begin);
    begin = end + 1;
    // Counted before blank lines and those starting with # are skipped, so that messages give the
    // line in the file.
    ++line;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (Trim(row).empty() || Trim(row).front() == '#') continue;
    if (reader.HeaderRead()) {
      reader.Row(line, Cells(row));
    } else {
      reader.Header(line, Cells(row));
    }
  }
  return reader.Finish();
}

}  // namespace korvan::sim
