// Reading numbers and times from the command line. Every failure is a UsageError that names the
// option and says what it accepts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"

namespace korvan::sim {

// The largest magnitude accepted for any value: far inside REAL, so that nothing overflows on the
// way into a record.
inline constexpr double kLargestValue = 1e30;

// Refuses `text` given for `option`: "OPTION: expected ACCEPTED, got 'TEXT'".
[[noreturn]] void Refuse(std::string_view option, std::string_view accepted, std::string_view text);

// A finite number written in full ("0.5", "-2", "1e-3"), within kLargestValue.
double ReadNumber(std::string_view option, std::string_view text, std::string_view accepted);

// A number with a lower bound, inclusive or not.
double ReadAtLeast(std::string_view option, std::string_view text, double lowest,
                   std::string_view accepted);
double ReadAbove(std::string_view option, std::string_view text, double lowest,
                 std::string_view accepted);

// A task cycle time in seconds: a whole number of microseconds from 1 us to the largest UDINT.
UDINT ReadCycle(std::string_view option, std::string_view text);

// A comma-separated list of numbers; "V*N" stands for N copies of V.
std::vector<double> ReadList(std::string_view option, std::string_view text,
                             std::string_view accepted);

// Seconds as the terminal shows them, without trailing zeros: "0.01", "5", "0.125".
std::string FormatSeconds(double seconds);
// A number with up to `digits` significant digits, without trailing zeros.
std::string FormatNumber(double value, int digits = 6);

}  // namespace korvan::sim
