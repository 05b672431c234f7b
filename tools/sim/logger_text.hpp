// The text of logged data before it is a number: the cells of a row, the separator and the
// decimal mark a file uses, its code page, and the unit a column's header names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/logger_csv.hpp"

namespace korvan::sim {

std::string Lowered(std::string_view text);

// The cells of a row, each trimmed, and out of the double quotes a spreadsheet may put around it.
// A quoted cell is one cell, separators and all.
std::vector<std::string_view> Cells(std::string_view row, char separator);

// The separator the header row uses outside its quotes: a semicolon or a tab where it has one,
// else a comma.
char SeparatorOf(std::string_view header);

bool ValidUtf8(std::string_view text);
// Latin-1 as UTF-8: what a logger that writes "°C" in its own code page means.
std::string FromLatin1(std::string_view text);

// The name and unit of a column from its header: "Temperatur [°C]" is Temperatur in °C, "Zeit
// (ms)" Zeit in ms; an index "[2]" is no unit.
void SplitUnit(LoggedColumn& column);

// Microseconds per unit of a numeric time, by the unit's name (s, ms, min); none for another.
std::optional<double> TimeUnitNamed(std::string_view unit);

// A column named as a time, in a unit of time or none: "Zeit", "Time [ms]", "Zeit [h]" (whose
// unit is refused), not "Zeit [°C]".
bool IsTimeName(const LoggedColumn& column);

// A cell that reads as a number with a decimal mark: digits, one point or comma, digits, and an
// exponent perhaps.
bool NumberLike(std::string_view cell);

}  // namespace korvan::sim
