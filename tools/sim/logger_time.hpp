// The times of logged data that are no plain number: a time of day, with a date before it or
// not, as loggers write them ("08:15:00.100", "2024-03-01 23:59:59,9", "01.03.2024 08:15").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::sim {

inline constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000;

struct ClockTime {
  double microseconds = 0.0;  // since midnight of 1970-01-01 with a date, else of its own day
  bool dated = false;
};

// "H:MM", "H:MM:SS" or "H:MM:SS.f..." (a point or a comma before the fraction), after a date
// "YYYY-MM-DD", "YYYY/MM/DD" or "DD.MM.YYYY" and a space or a 'T', or without one; none for any
// other text.
std::optional<ClockTime> ReadClock(std::string_view text);

// The time as ReadClock reads it: "08:15:00.1", "2024-03-01 08:15:00.1".
std::string ClockText(std::int64_t microseconds, bool dated);

}  // namespace korvan::sim
