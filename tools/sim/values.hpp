// Reading numbers and times from the command line. Every failure is a UsageError that names the
// option and says what it accepts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"

namespace korvan::sim {

// A limit of the library's header as text, for help texts and messages.
#define KORVAN_SIM_TEXT(macro) KORVAN_SIM_TEXT_OF(macro)
#define KORVAN_SIM_TEXT_OF(macro) #macro

// The largest magnitude accepted for any value: far inside REAL, so that nothing overflows on the
// way into a record.
inline constexpr double kLargestValue = 1e30;
inline constexpr std::string_view kLargestValueText = "1e30";

// `text` as a message shows it: cut to a readable length.
std::string Echo(std::string_view text);

// Refuses `text` given for `option`: "OPTION: expected ACCEPTED, got 'TEXT'".
[[noreturn]] void Refuse(std::string_view option, std::string_view accepted, std::string_view text);

// A finite number written in full ("0.5", "-2", "1e-3"), of magnitude at most kLargestValue.
double ReadNumber(std::string_view option, std::string_view text, std::string_view accepted);

// A number with a lower bound, inclusive or not.
double ReadAtLeast(std::string_view option, std::string_view text, double lowest,
                   std::string_view accepted);
double ReadAbove(std::string_view option, std::string_view text, double lowest,
                 std::string_view accepted);

// A task cycle time in seconds: a whole number of microseconds from 1 us to the largest UDINT.
UDINT ReadCycle(std::string_view option, std::string_view text);

// A comma-separated list of numbers; "V*N" stands for N copies of V. With `notANumber`, "nan"
// is a value too.
std::vector<double> ReadList(std::string_view option, std::string_view text,
                             std::string_view accepted, bool notANumber = false);

// Seconds as the terminal shows them, without trailing zeros: "0.01", "5", "0.125".
std::string FormatSeconds(double seconds);
// A number with up to `digits` significant digits, without trailing zeros.
std::string FormatNumber(double value, int digits = 6);

}  // namespace korvan::sim
