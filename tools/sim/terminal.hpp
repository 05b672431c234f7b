// How the commands write to the terminal: numbers in the units the tables use, a PID setting,
// the plant line and the notes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvan.h"
#include "tools/sim/plant.hpp"

namespace korvan::sim {

std::string Seconds(double value);
std::string WholeNumber(double value);
std::string Milliseconds(double seconds);
// The value with its unit, or "-" for none.
std::string Optional(const std::optional<double>& value, const std::string& unit = "");
// "Gain 1.002, Ti 5.15 s, Td 1.249 s, Tf 0.1249 s".
std::string Parameters(const PIDParameters& parameters);

// "plant:      K=2 T1=5 ...  (KorvanPT2 -> KorvanTimeDelay, 0.001 s task)".
void PrintPlant(const PlantSpec& plant);
// A line "note: ..." each.
void PrintNotes(const std::vector<std::string>& notes);

}  // namespace korvan::sim
