/*
 * Builds an SVG document as text and provides the axis ticks, tick labels and line wrapping that
 * charts need. The drawing methods of Svg each append elements to one string, so later elements
 * are painted over earlier ones, and Document puts the header and a white background in front of
 * that string. Text content is escaped on the way in, while attribute strings are inserted as they
 * are given. SaveFile writes any finished text to disk, whether SVG or not.
 */
#include "tools/sim/svg.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "tools/sim/cli.hpp"
#include "tools/sim/errors.hpp"

namespace korvan::sim {
namespace {

// Coordinates to a tenth of a pixel: finer than any screen, and short.
void AppendCoordinate(std::string& text, double value) {
  char digits[48];
  // std::to_chars ignores the locale, so the decimal separator stays a point, as SVG needs. It
  // writes no terminating zero, hence the append up to the returned end.
  const auto written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
  text.append(digits, written.ptr);
}

std::string Coordinate(double value) {
  std::string text;
  AppendCoordinate(text, value);
  return text;
}

}  // namespace

std::string EscapeXml(std::string_view text) {
  std::string escaped;
  // One pass over the input: the ampersand of an entity just added is never read again, so nothing
  // is escaped twice.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

Ticks NiceTicks(double low, double high, int wanted) {
  // A range without extent has no step, so it is widened first: 5 to 5 becomes 4.5 to 5.5, and 0
  // to 0 becomes -1 to 1.
  if (!(high > low)) {
    const double pad = std::fabs(low) > 0.0 ? std::fabs(low) * 0.1 : 1.0;
    low -= pad;
    high += pad;
  }
  // Takes the first of 1, 2, 5 or 10 times the power of ten that is no smaller than the even
  // spacing. For 0 to 37 with 6 wanted, the spacing is 6.17 and the power 1, so the step is 10 and
  // the ticks run from 0 to 40. `wanted` guides the step; it is not the exact number of ticks.
  const double rough = (high - low) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) {
      break;
    }
  }
  Ticks ticks;
  ticks.low = std::floor(low / step) * step;
  ticks.high = std::ceil(high / step) * step;
  // Repeated addition gathers rounding errors; the half step of slack keeps the last tick from
  // being lost to them.
  for (double value = ticks.low; value <= ticks.high + step * 0.5; value += step) {
    // A residue such as -3e-17 becomes an exact zero, otherwise its label could read "-0.0".
    ticks.values.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
  }
  return ticks;
}

Ticks WholeTicks(double low, double high, int wanted) {
  Ticks ticks = NiceTicks(std::floor(low), std::ceil(high), wanted);
  const double step = ticks.values.size() > 1 ? ticks.values[1] - ticks.values[0] : 1.0;
  if (step >= 1.0) return ticks;
  // Fewer than `wanted` whole steps: every whole number, with room of one above and below a
  // signal that does not change.
  Ticks whole;
  // A constant signal of 3 gets the ticks 2, 3 and 4.
  whole.low = std::floor(low) - (high > low ? 0.0 : 1.0);
  whole.high = std::ceil(high) + (high > low ? 0.0 : 1.0);
  for (double value = whole.low; value <= whole.high; value += 1.0) whole.values.push_back(value);
  return whole;
}

std::vector<std::string> WrapLines(const std::vector<std::string>& lines, std::size_t columns) {
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    const std::string text = Wrap(line, 0, columns);
    // The comparison includes the end of the text, so an empty text still yields one empty line
    // and blank lines survive. After the last piece, begin is size + 1 and the loop stops.
    for (std::size_t begin = 0; begin <= text.size();) {
      const std::size_t end = std::min(text.find('\n', begin), text.size());
      wrapped.push_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
  }
  return wrapped;
}

std::string TickLabel(double value, const Ticks& ticks) {
  const double step = ticks.values.size() > 1 ? ticks.values[1] - ticks.values[0] : 1.0;
  // Just enough decimals to tell neighbouring ticks apart: a step of 0.2 gives 1, a step of 0.05
  // gives 2. The 1e-9 keeps a step of 0.01 at 2 decimals when rounding puts its logarithm slightly
  // past 2.
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

Svg::Svg(double width, double height) : width_(width), height_(height) {}

void Svg::Title(std::string_view text) { body_ += "<title>" + EscapeXml(text) + "</title>\n"; }

void Svg::Text(double x, double y, std::string_view text, std::string_view attributes) {
  body_ += "<text x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" " +
           std::string(attributes) + ">" + EscapeXml(text) + "</text>\n";
}

void Svg::Line(double x1, double y1, double x2, double y2, std::string_view attributes) {
  body_ += "<line x1=\"" + Coordinate(x1) + "\" y1=\"" + Coordinate(y1) + "\" x2=\"" +
           Coordinate(x2) + "\" y2=\"" + Coordinate(y2) + "\" " + std::string(attributes) + "/>\n";
}

void Svg::Rect(double x, double y, double width, double height, std::string_view attributes) {
  body_ += "<rect x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y) + "\" width=\"" +
           Coordinate(width) + "\" height=\"" + Coordinate(height) + "\" " +
           std::string(attributes) + "/>\n";
}

void Svg::Polyline(const std::vector<Point>& points, std::string_view attributes) {
  if (points.empty()) {
    return;
  }
  std::string list;
  // Twelve characters are what a typical point such as "123.4,456.7 " takes.
  list.reserve(points.size() * 12);
  for (const Point& point : points) {
    AppendCoordinate(list, point.x);
    list += ',';
    AppendCoordinate(list, point.y);
    list += ' ';
  }
  // Drops the space after the last point; the early return for no points guarantees there is one.
  list.pop_back();
  body_ += "<polyline fill=\"none\" points=\"" + list + "\" " + std::string(attributes) + "/>\n";
}

std::string Svg::Document() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         Coordinate(width_) + "\" height=\"" + Coordinate(height_) + "\" viewBox=\"0 0 " +
         Coordinate(width_) + " " + Coordinate(height_) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         body_ + "</svg>\n";
}

void SaveFile(const std::filesystem::path& path, const std::string& content) {
  // Binary mode keeps line ends as they are in the content on every platform.
  std::ofstream file(path, std::ios::binary);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a write that fails only then, for example on a full disk, is
  // still seen by the check below.
  file.close();
  if (!file) {
    throw RunError("cannot write " + path.string());
  }
}

}  // namespace korvan::sim
