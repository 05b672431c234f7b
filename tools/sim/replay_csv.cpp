#include "tools/sim/replay_csv.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tools/sim/errors.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

using host::FieldRole;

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
    const std::size_t open = row.find_first_not_of(" \t", begin);
    if (open != std::string_view::npos && open < row.size() && row[open] == '"') {
      const std::size_t close = row.find('"', open + 1);
      if (close != std::string_view::npos) {
        comma = std::min(row.find(',', close), row.size());
        cell = Trim(row.substr(open, comma - open));
      }
    }
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
      cell = Trim(cell.substr(1, cell.size() - 2));
    }
    cells.push_back(cell);
    if (comma == row.size()) return cells;
    begin = comma + 1;
  }
}

std::string Seconds(std::int64_t microseconds) { return MicrosecondsText(microseconds) + " s"; }

}  // namespace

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
      exponent = std::min(kLargestExponent, exponent * 10 + (text[at] - '0'));
    }
    scale += down ? -exponent : exponent;
  }
  if (at != text.size()) return TimeReading::kNotANumber;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) {
    microseconds = 0;
    return TimeReading::kTime;
  }
  if (scale < 0) {
    const auto cut = static_cast<std::size_t>(-scale);
    if (cut >= digits.size() ||
        digits.find_first_not_of('0', digits.size() - cut) != std::string::npos) {
      return TimeReading::kNotWholeMicroseconds;
    }
    digits.resize(digits.size() - cut);
  } else if (digits.size() + static_cast<std::size_t>(scale) > 19) {
    return TimeReading::kTooLarge;
  } else {
    digits.append(static_cast<std::size_t>(scale), '0');
  }
  if (digits.size() > 19) return TimeReading::kTooLarge;
  std::uint64_t magnitude = 0;
  for (const char digit : digits)
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
  if (magnitude > kLatestMicroseconds) return TimeReading::kTooLarge;
  microseconds =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return TimeReading::kTime;
}

ReplayInput ReadReplayCsv(std::string_view source, std::string_view text,
                          const host::BlockInfo& block, std::string_view timeColumn,
                          std::optional<UDINT> cycle) {
  const std::string file = Echo(source);
  const std::string entry = "Korvan" + std::string(block.name);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark

  ReplayInput input;
  std::vector<std::string_view> header;  // the names of the columns
  std::vector<std::string> names;        // as messages show them
  // Per column of the header: the index into input.columns, or none for the time column.
  std::vector<std::optional<std::size_t>> columnOf;
  bool headerRead = false;
  std::size_t line = 0;
  std::size_t headerLine = 0;
  std::size_t previousLine = 0;
  std::optional<std::int64_t> step;
  const auto at = [&](std::size_t row) { return file + " row " + std::to_string(row); };
  const auto cellAt = [&](std::size_t row, std::size_t position) {
    return at(row) + ", column " + std::to_string(position) + " (" + names[position - 1] + ")";
  };

  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view row = text.substr(begin, end - begin);
    begin = end + 1;
    ++line;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (Trim(row).empty() || Trim(row).front() == '#') continue;
    const std::vector<std::string_view> cells = Cells(row);

    if (!headerRead) {
      headerRead = true;
      headerLine = line;
      if (cells.size() == 1 && cells[0].find_first_of(";\t") != std::string_view::npos) {
        throw UsageError(at(line) +
                         ": the header holds no comma; expected cells separated by "
                         "commas, such as '" +
                         std::string(timeColumn) + ",In'");
      }
      for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::string where = at(line) + ", column " + std::to_string(c + 1);
        const std::string_view name = cells[c];
        if (name.empty()) {
          throw UsageError(where + ": no name; expected the name of an input or a parameter, or '" +
                           std::string(timeColumn) + "'");
        }
        const auto same = std::find(header.begin(), header.end(), name);
        if (same != header.end()) {
          throw UsageError(where + " (" + Echo(name) + "): named twice, also column " +
                           std::to_string(same - header.begin() + 1) + "; expected each once");
        }
        if (name == timeColumn) {
          input.timePosition = c + 1;
          columnOf.push_back(std::nullopt);
        } else {
          const FieldRef field = ResolveWritable(block, name, where, timeColumn);
          for (const CsvColumn& column : input.columns) {
            if (column.field.offset == field.offset) {
              throw UsageError(where + " (" + field.name + "): the same field as column " +
                               std::to_string(column.position) + "; expected each once");
            }
          }
          columnOf.push_back(input.columns.size());
          input.columns.push_back(CsvColumn{field, c + 1, {}});
        }
        header.push_back(name);
        names.push_back(Echo(name));
      }
      if (input.columns.empty()) {
        std::vector<std::string_view> inputs = FieldNames(block.record, {FieldRole::Input});
        inputs.resize(std::min(inputs.size(), kNamesOffered));
        std::string offered;
        for (const std::string_view name : inputs) {
          offered += (offered.empty() ? "" : ", ") + std::string(name);
        }
        throw UsageError(at(line) + ": no column names an input or a parameter of " + entry +
                         "; expected one at least, such as " + offered);
      }
      if (!cycle && !input.timePosition) {
        throw UsageError(at(line) + ": no column '" + std::string(timeColumn) +
                         "'; expected the time in s in a column of that name (--time names "
                         "another), or --cycle SECONDS for rows one cycle apart");
      }
      continue;
    }

    if (input.rows == kMostReplayRows) {
      throw UsageError(at(line) + ": more than " + std::to_string(kMostReplayRows) +
                       " rows; expected at most that many");
    }
    if (cells.size() < names.size()) {
      throw UsageError(cellAt(line, cells.size() + 1) + ": missing; the row has " +
                       std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                       ", the header " + std::to_string(names.size()));
    }
    if (cells.size() > names.size()) {
      throw UsageError(at(line) + ", column " + std::to_string(names.size() + 1) +
                       ": beyond the header's " + std::to_string(names.size()) +
                       " columns; expected " + std::to_string(names.size()) + " cells");
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::string where = cellAt(line, c + 1);
      if (columnOf[c]) {
        CsvColumn& column = input.columns[*columnOf[c]];
        column.values.push_back(ReadElement(where, column.field.type, cells[c]));
        continue;
      }
      std::int64_t time = 0;
      switch (ReadMicroseconds(cells[c], time)) {
        case TimeReading::kTime:
          break;
        case TimeReading::kNotANumber:
          Refuse(where, "a time in s", cells[c]);
        case TimeReading::kNotWholeMicroseconds:
          Refuse(where, "a time in s, a whole number of microseconds", cells[c]);
        case TimeReading::kTooLarge:
          throw UsageError(where + ": '" + Echo(cells[c]) +
                           "' lies beyond the accepted range; times are taken up to a magnitude "
                           "of " +
                           std::string(kLatestTimeText) + " s");
      }
      if (!input.times.empty()) {
        const std::int64_t previous = input.times.back();
        if (time <= previous) {
          throw UsageError(where + ": " + Seconds(time) + " does not follow " + Seconds(previous) +
                           " of row " + std::to_string(previousLine) +
                           "; expected increasing times");
        }
        const std::int64_t difference = time - previous;
        if (!cycle) {
          if (difference > std::numeric_limits<UDINT>::max()) {
            throw UsageError(where + ": a step of " + Seconds(difference) + " from row " +
                             std::to_string(previousLine) +
                             "; expected a cycle of at most 4294.967295 s");
          }
          if (step && difference != *step) {
            throw UsageError(where + ": a step of " + Seconds(difference) + " from row " +
                             std::to_string(previousLine) + ", where the rows before step by " +
                             Seconds(*step) +
                             "; expected a fixed step (or --cycle SECONDS to sample the rows in "
                             "a task of that cycle)");
          }
          step = difference;
        }
      }
      input.times.push_back(time);
    }
    previousLine = line;
    ++input.rows;
  }

  if (!headerRead) {
    throw UsageError(file + ": no header row; expected a first row naming the columns, such as '" +
                     std::string(timeColumn) + ",In'");
  }
  if (input.rows == 0) {
    throw UsageError(at(headerLine) + ": no rows follow the header; expected a row per cycle");
  }
  if (!cycle && !step) {
    throw UsageError(at(previousLine) +
                     ": a single row gives no time step; expected two rows at least, or "
                     "--cycle SECONDS");
  }
  input.cycle = cycle ? *cycle : static_cast<UDINT>(*step);
  if (cycle && !input.times.empty()) {
    const auto span = static_cast<std::uint64_t>(input.times.back() - input.times.front());
    if (span / *cycle >= kMostReplayRows) {
      throw UsageError(cellAt(previousLine, *input.timePosition) + ": the rows span " +
                       Seconds(static_cast<std::int64_t>(span)) + ", more than " +
                       std::to_string(kMostReplayRows) + " calls of a " +
                       Seconds(static_cast<std::int64_t>(*cycle)) +
                       " task; expected a shorter span or a longer --cycle");
    }
  }
  return input;
}

}  // namespace korvan::sim
