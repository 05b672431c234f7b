#include "tools/sim/logger_text.hpp"

#include <algorithm>

#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// The names a time column goes by, without their unit and letter case aside.
constexpr std::string_view kTimeNames[] = {"time",     "zeit",      "timestamp",  "zeitstempel",
                                           "datetime", "date/time", "datum/zeit", "datum/uhrzeit",
                                           "uhrzeit",  "time_s",    "time_ms"};

// Units of time that a time column may name but that are not read: refused as such.
constexpr std::string_view kOtherTimeUnits[] = {"h", "us", "\xC2\xB5s", "ns", "d"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

// The cells of a row, each trimmed, and out of the double quotes a spreadsheet may put around it.
// A quoted cell is one cell, separators and all.
std::vector<std::string_view> Cells(std::string_view row, char separator) {
  std::vector<std::string_view> cells;
  std::size_t begin = 0;
  while (true) {
    std::size_t end = std::min(row.find(separator, begin), row.size());
    std::string_view cell = Trim(row.substr(begin, end - begin));
    const std::size_t open = row.find_first_not_of(" \t", begin);
    if (open != std::string_view::npos && open < row.size() && row[open] == '"') {
      const std::size_t close = row.find('"', open + 1);
      if (close != std::string_view::npos) {
        end = std::min(row.find(separator, close), row.size());
        cell = Trim(row.substr(open, end - open));
      }
    }
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
      cell = Trim(cell.substr(1, cell.size() - 2));
    }
    cells.push_back(cell);
    if (end == row.size()) return cells;
    begin = end + 1;
  }
}

// The separator the header row uses outside its quotes: a semicolon or a tab where it has one.
char SeparatorOf(std::string_view header) {
  bool quoted = false;
  bool tab = false;
  for (const char c : header) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ';') return ';';
    tab = tab || (!quoted && c == '\t');
  }
  return tab ? '\t' : ',';
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

// Latin-1 as UTF-8: what a logger that writes "°C" in its own code page means.
std::string FromLatin1(std::string_view text) {
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// "Temperatur [°C]" is Temperatur in °C, "Zeit (ms)" Zeit in ms; an index "[2]" is no unit.
void SplitUnit(LoggedColumn& column) {
  const std::string& header = column.header;
  const char close = header.empty() ? '\0' : header.back();
  const char open = close == ']' ? '[' : close == ')' ? '(' : '\0';
  const std::size_t at = open == '\0' ? std::string::npos : header.rfind(open);
  const std::string_view inside =
      at == std::string::npos ? ""
                              : std::string_view(header).substr(at + 1, header.size() - at - 2);
  const bool index =
      std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (at == std::string::npos || at == 0 || index) {
    column.name = header;
    return;
  }
  column.name = std::string(Trim(std::string_view(header).substr(0, at)));
  column.unit = std::string(Trim(inside));
}

// Microseconds per unit of a numeric time, by the unit's name; none for a name that is none.
std::optional<double> TimeUnitNamed(std::string_view unit) {
  const std::string name = Lowered(unit);
  if (name == "s" || name == "sec") return 1e6;
  if (name == "ms") return 1e3;
  if (name == "min") return 60e6;
  return std::nullopt;
}

// A column named as a time, in a unit of time or none: "Zeit", "Time [ms]", not "Zeit [°C]".
bool IsTimeName(const LoggedColumn& column) {
  const std::string name = Lowered(column.name);
  return std::find(std::begin(kTimeNames), std::end(kTimeNames), name) != std::end(kTimeNames) &&
         (column.unit.empty() || TimeUnitNamed(column.unit) ||
          std::find(std::begin(kOtherTimeUnits), std::end(kOtherTimeUnits), Lowered(column.unit)) !=
              std::end(kOtherTimeUnits));
}

// A cell that reads as a number with a decimal mark: digits, one point or comma, digits, and an
// exponent perhaps.
bool NumberLike(std::string_view cell) {
  std::size_t at = cell.starts_with('-') || cell.starts_with('+') ? 1 : 0;
  std::size_t digits = 0;
  std::size_t marks = 0;
  for (; at < cell.size(); ++at) {
    const char c = cell[at];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' || c == ',') {
      ++marks;
    } else {
      break;
    }
  }
  if (at < cell.size() && (cell[at] == 'e' || cell[at] == 'E')) at = cell.size();
  return digits > 0 && marks > 0 && at == cell.size();
}

}  // namespace korvan::sim
