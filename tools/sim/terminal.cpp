/*
 * Formats figures and PID settings as short text and prints the plant line and the notes to
 * standard output. Seconds, Optional and Parameters all pass 4 to FormatNumber, so the same figure
 * reads alike wherever it appears.
 */
#include "tools/sim/terminal.hpp"

#include <cstdio>
#include <iostream>

#include "tools/sim/values.hpp"

namespace korvan::sim {

std::string Seconds(double value) { return FormatNumber(value, 4); }
// The cast drops the fraction instead of rounding: 2.9 gives "2".
std::string WholeNumber(double value) { return std::to_string(static_cast<long long>(value)); }
std::string Milliseconds(double seconds) {
  char text[32];
  // Takes seconds: 0.01234 becomes "12.3 ms".
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}
std::string Optional(const std::optional<double>& value, const std::string& unit) {
  return value ? FormatNumber(*value, 4) + unit : "-";
}

std::string Parameters(const PIDParameters& p) {
  return "Gain " + FormatNumber(p.Gain, 4) + ", Ti " + Seconds(p.IntegrationTime) + " s, Td " +
         Seconds(p.DerivativeTime) + " s, Tf " + Seconds(p.FilterTime) + " s";
}

void PrintPlant(const PlantSpec& plant) {
  // The plant's cycle is in microseconds, so it is scaled to seconds for display.
  std::cout << "plant:      " << Describe(plant) << "  (" << PlantStructure(plant) << ", "
            << FormatSeconds(plant.cycle * 1e-6) << " s task)\n";
}

void PrintNotes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) {
    std::cout << "note: " << note << "\n";
  }
}

}  // namespace korvan::sim
