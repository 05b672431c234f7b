/*
 * Turns the text of logged times into microseconds and writes clock times back as text. Plain
 * numbers are scaled as a string of decimal digits, so no floating-point rounding enters, and the
 * result says why a number was refused. Clock times are read left to right with a shared position
 * `at`: an optional date first, then hours, minutes and optional seconds with a fraction, and
 * leftover text refuses the whole. ClockText splits a count into day and time of day and reverses
 * the date arithmetic.
 */
#include "tools/sim/logger_time.hpp"

#include <algorithm>
#include <cstdio>

#include "tools/sim/logger_csv.hpp"

namespace korvan::sim {
namespace {

// Bounds the magnitude, so ReadMicroseconds applies the same limit on both sides of zero.
constexpr auto kLatestMicroseconds = static_cast<std::uint64_t>(kLatestTime * 1e6);
// An exponent beyond this makes any time too large or too fine; reading stops growing it.
constexpr long kLargestExponent = 100000;
// Digits of a whole number of microseconds that an unsigned 64-bit count holds.
constexpr std::size_t kMostDigits = 19;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole number of `count` digits at `at`, which moves past them; none when they are not all
// digits.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t count) {
  // Checking the length first lets the loop index without testing for the end. On a non-digit,
  // `at` stays where reading stopped, so a caller that tries another form must restart from a
  // saved position.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i, ++at) {
    if (!IsDigit(text[at])) return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

// A mismatch leaves `at` alone, so alternatives can be tried one after another.
bool Take(std::string_view text, std::size_t& at, char c) {
  if (at < text.size() && text[at] == c) {
    ++at;
    return true;
  }
  return false;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 gives y 1969, era 4,
  // yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t{era} * 146097 + doe - 719468;
}

// A date at the start of `text`, with the separator after it; none where there is none.
std::optional<std::int64_t> ReadDate(std::string_view text, std::size_t& at) {
  // Works on a copy: `at` moves only once a whole date and its separator are read, so ReadClock
  // can read a time from the same place after a failure.
  std::size_t from = at;
  std::optional<int> year = Digits(text, from, 4);
  int month = 0;
  int day = 0;
  if (year && (Take(text, from, '-') || Take(text, from, '/'))) {
    // The second separator must equal the first: "2024-03/01" is refused.
    const char separator = text[from - 1];
    const std::optional<int> m = Digits(text, from, 2);
    if (!m || !Take(text, from, separator)) return std::nullopt;
    const std::optional<int> d = Digits(text, from, 2);
    if (!d) return std::nullopt;
    month = *m;
    day = *d;
  } else {
    // The attempt at a four-digit year may have moved `from`, on "01.03.2024" by two digits, so
    // the day starts over.
    from = at;
    const std::optional<int> d = Digits(text, from, 2);
    if (!d || !Take(text, from, '.')) return std::nullopt;
    const std::optional<int> m = Digits(text, from, 2);
    if (!m || !Take(text, from, '.')) return std::nullopt;
    year = Digits(text, from, 4);
    month = *m;
    day = *d;
  }
  if (!year || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (!Take(text, from, 'T') && !Take(text, from, ' ')) return std::nullopt;
  while (Take(text, from, ' ')) {
  }
  at = from;
  return DaysFromCivil(*year, month, day);
}

}  // namespace

TimeReading ReadMicroseconds(std::string_view text, std::int64_t& microseconds, int unitExponent) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  // The value is digits x 10^scale us.
  std::string digits;
  // `unitExponent` is the power of ten from the text's unit to microseconds: 6 for seconds, 3 for
  // milliseconds. "1.5" in seconds becomes digits "15" and scale 5, hence 1500000.
  long scale = unitExponent;
  bool anyDigit = false;
  for (; at < text.size() && IsDigit(text[at]); ++at, anyDigit = true) digits += text[at];
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && IsDigit(text[at]); ++at, anyDigit = true) {
      digits += text[at];
      --scale;
    }
  }
  // "5." and ".5" pass, while an empty text, a lone sign or a lone point does not.
  if (!anyDigit) return TimeReading::kNotANumber;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool down = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size() || !IsDigit(text[at])) return TimeReading::kNotANumber;
    long exponent = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      // Capped at each digit, so a long exponent cannot overflow while its digits are still
      // consumed.
      exponent = std::min(kLargestExponent, exponent * 10 + (text[at] - '0'));
    }
    scale += down ? -exponent : exponent;
  }
  if (at != text.size()) return TimeReading::kNotANumber;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  // Zero is settled before scaling, so "0e99" is 0 and not too large.
  if (digits.empty()) {
    microseconds = 0;
    return TimeReading::kTime;
  }
  if (scale < 0) {
    // Only zeros may be cut: "1.50000000" s is digits "150000000" at scale -2, which loses two
    // zeros, while "0.0000001" s would lose its only nonzero digit.
    const auto cut = static_cast<std::size_t>(-scale);
    if (cut >= digits.size() ||
        digits.find_first_not_of('0', digits.size() - cut) != std::string::npos) {
      return TimeReading::kNotWholeMicroseconds;
    }
    digits.resize(digits.size() - cut);
  } else if (digits.size() + static_cast<std::size_t>(scale) > kMostDigits) {
    return TimeReading::kTooLarge;
  } else {
    digits.append(static_cast<std::size_t>(scale), '0');
  }
  std::uint64_t magnitude = 0;
  for (const char digit : digits)
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
  if (magnitude > kLatestMicroseconds) return TimeReading::kTooLarge;
  microseconds =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return TimeReading::kTime;
}

std::optional<ClockTime> ReadClock(std::string_view text) {
  std::size_t at = 0;
  const std::optional<std::int64_t> days = ReadDate(text, at);
  // A colon right after the first digit means a one-digit hour, as in "8:15".
  const std::size_t hourDigits = at + 1 < text.size() && text[at + 1] == ':' ? 1 : 2;
  const std::optional<int> hours = Digits(text, at, hourDigits);
  if (!hours || *hours > 23 || !Take(text, at, ':')) return std::nullopt;
  const std::optional<int> minutes = Digits(text, at, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  int seconds = 0;
  // The fraction of the second in whole microseconds, and what finer digits add to them.
  std::int64_t micro = 0;
  double finer = 0.0;
  if (Take(text, at, ':')) {
    const std::optional<int> s = Digits(text, at, 2);
    if (!s || *s > 59) return std::nullopt;
    seconds = *s;
    if (Take(text, at, '.') || Take(text, at, ',')) {
      const std::size_t first = at;
      std::int64_t unit = kMicrosecondsPerSecond;
      double place = 0.1;
      for (; at < text.size() && IsDigit(text[at]); ++at) {
        // Six digits fill `micro`; later ones go to `finer` as fractions of a microsecond.
        // ".1234567" gives 123456 and 0.7.
        if (unit > 1) {
          unit /= 10;
          micro += (text[at] - '0') * unit;
        } else {
          finer += (text[at] - '0') * place;
          place /= 10.0;
        }
      }
      if (at == first) return std::nullopt;
    }
  }
  if (at != text.size()) return std::nullopt;
  // Days before 1970 are negative and the time of day still adds forward: 1969-12-31 23:59:59 is
  // -86400 + 86399 = -1 s.
  const std::int64_t whole =
      ((std::int64_t{*hours} * 60 + *minutes) * 60 + seconds) + (days ? *days * 86400 : 0);
  return ClockTime{static_cast<double>(whole * kMicrosecondsPerSecond + micro) + finer,
                   days.has_value()};
}

std::string ClockText(std::int64_t microseconds, bool dated) {
  // Rounds down for negative counts too, so `within` is never negative: -1 us is day -1 at
  // 23:59:59.999999.
  const std::int64_t day = microseconds >= 0 ? microseconds / kMicrosecondsPerDay
                                             : (microseconds + 1) / kMicrosecondsPerDay - 1;
  const std::int64_t within = microseconds - day * kMicrosecondsPerDay;
  const std::int64_t seconds = within / kMicrosecondsPerSecond;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  std::string text = clock;
  if (std::int64_t fraction = within % kMicrosecondsPerSecond; fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(fraction));
    std::string tail = digits;
    // The fraction is not zero here, so a digit remains: 1500 us gives "001500", then ".0015".
    tail.erase(tail.find_last_not_of('0') + 1);
    text += "." + tail;
  }
  if (!dated) return text;
  // The civil date of the day count, the inverse of DaysFromCivil.
  const std::int64_t z = day + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // `mp` counts months from March as 0, so 10 and 11 are January and February, which belong to the
  // next civil year.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char date[32];
  std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld ", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return date + text;
}

}  // namespace korvan::sim
