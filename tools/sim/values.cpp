/*
 * Turns option text into checked numbers, cycle times and lists, and formats numbers back into
 * text. Apart from a permitted "nan" in a list, values pass through ReadNumber, which settles
 * syntax, finiteness and magnitude, so its callers test just their own bounds. A failed check
 * throws a UsageError, so a caller never gets a partial result.
 */
#include "tools/sim/values.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "tools/sim/errors.hpp"

namespace korvan::sim {
namespace {

// The longest list the program takes: the PWM schedule's channel limit with room to refuse more.
constexpr std::size_t kLongestList = 100000;
// Characters of a value that a message echoes; the rest is cut.
constexpr std::size_t kLongestEcho = 40;

}  // namespace

std::string Echo(std::string_view text) {
  return text.size() <= kLongestEcho ? std::string(text)
                                     : std::string(text.substr(0, kLongestEcho)) + "...";
}

void Refuse(std::string_view option, std::string_view accepted, std::string_view text) {
  throw UsageError(std::string(option) + ": expected " + std::string(accepted) + ", got '" +
                   Echo(text) + "'");
}

double ReadNumber(std::string_view option, std::string_view text, std::string_view accepted) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed, so "5x" and "+5" fail here, as does "inf", which parses but
  // isn't finite. An out-of-range number still passes, because value keeps its 0.0.
  const bool number = !text.empty() && stop == end && std::isfinite(value);
  // Out of range of a double, the value is left alone: the text says whether it is too large.
  const bool huge = failure == std::errc::result_out_of_range
                        ? std::fabs(std::strtod(std::string(text).c_str(), nullptr)) > kLargestValue
                        : std::fabs(value) > kLargestValue;
  if (number && huge) {
    throw UsageError(std::string(option) + ": '" + Echo(text) +
                     "' lies beyond the accepted range; numbers are taken up to a magnitude of " +
                     std::string(kLargestValueText));
  }
  // "1e-400" is refused here: it is out of range, but too small to count as huge. "1e400" has
  // already thrown above.
  if (!number || failure != std::errc{}) {
    Refuse(option, accepted, text);
  }
  return value;
}

double ReadAtLeast(std::string_view option, std::string_view text, double lowest,
                   std::string_view accepted) {
  const double value = ReadNumber(option, text, accepted);
  // ReadNumber has ruled out NaN, which would slip through this comparison.
  if (value < lowest) {
    Refuse(option, accepted, text);
  }
  return value;
}

double ReadAbove(std::string_view option, std::string_view text, double lowest,
                 std::string_view accepted) {
  const double value = ReadNumber(option, text, accepted);
  if (value <= lowest) {
    Refuse(option, accepted, text);
  }
  return value;
}

UDINT ReadCycle(std::string_view option, std::string_view text) {
  constexpr std::string_view kAccepted =
      "a cycle time in seconds > 0, a whole number of microseconds up to 4294.967295";
  const double seconds = ReadNumber(option, text, kAccepted);
  const double microseconds = seconds * 1e6;
  const double whole = std::round(microseconds);
  // Both bounds must hold before the cast below, which is undefined for a double outside UDINT.
  // 0.01 gives 10000; 0.0000015 gives about 1.5 and is refused.
  if (!(whole >= 1.0) || whole > static_cast<double>(std::numeric_limits<UDINT>::max()) ||
      std::fabs(microseconds - whole) > 1e-6 * whole) {
    Refuse(option, kAccepted, text);
  }
  return static_cast<UDINT>(whole);
}

std::vector<double> ReadList(std::string_view option, std::string_view text,
                             std::string_view accepted, bool notANumber) {
  std::vector<double> values;
  std::size_t begin = 0;
  // With <=, an empty text or the empty item after a trailing comma still reaches ReadNumber and
  // is refused. The last item sets begin to size + 1, which ends the loop. "1,2*3" yields 1, 2, 2,
  // 2.
  while (begin <= text.size()) {
    std::size_t comma = text.find(',', begin);
    if (comma == std::string_view::npos) {
      comma = text.size();
    }
    const std::string_view item = text.substr(begin, comma - begin);
    const std::size_t star = item.find('*');
    double count = 1.0;
    const std::string_view number = item.substr(0, star);
    const double value = notANumber && number == "nan" ? std::numeric_limits<double>::quiet_NaN()
                                                       : ReadNumber(option, number, accepted);
    if (star != std::string_view::npos) {
      count = ReadNumber(option, item.substr(star + 1), accepted);
      if (count < 1.0 || count != std::floor(count) || count > static_cast<double>(kLongestList)) {
        Refuse(option, accepted, item);
      }
    }
    // Tested before the insert, so the list can't outgrow the limit: 60000 copies followed by
    // 50000 are refused, though each count passes alone.
    if (values.size() + static_cast<std::size_t>(count) > kLongestList) {
      Refuse(option, accepted, text);
    }
    values.insert(values.end(), static_cast<std::size_t>(count), value);
    begin = comma + 1;
  }
  return values;
}

std::string FormatNumber(double value, int digits) {
  char text[64];
  // %g switches to an exponent for small values: 0.00001 becomes "1e-05".
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string FormatSeconds(double seconds) { return FormatNumber(seconds, 9); }

}  // namespace korvan::sim
