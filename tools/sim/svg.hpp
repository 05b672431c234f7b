// A small writer of SVG documents: the charts and timing diagrams of the program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::sim {

std::string EscapeXml(std::string_view text);

// Axis ticks at 1, 2 or 5 times a power of ten, covering [low, high].
struct Ticks {
  double low = 0.0;
  double high = 1.0;
  std::vector<double> values;
};
Ticks NiceTicks(double low, double high, int wanted);
// Ticks for a signal of whole numbers (a state, a count): whole steps, at least 1.
Ticks WholeTicks(double low, double high, int wanted);
// A tick value without noise digits: "0.2", "150", "-7.5".
std::string TickLabel(double value, const Ticks& ticks);

// A linear map of values in [from, to] onto pixels in [pixelFrom, pixelTo].
struct Scale {
  double from;
  double to;
  double pixelFrom;
  double pixelTo;
  double operator()(double value) const {
    return pixelFrom + (value - from) / (to - from) * (pixelTo - pixelFrom);
  }
};

struct Point {
  double x;
  double y;
};

class Svg {
 public:
  Svg(double width, double height);
  void Title(std::string_view text);
  void Text(double x, double y, std::string_view text, std::string_view attributes = "");
  void Line(double x1, double y1, double x2, double y2, std::string_view attributes);
  void Rect(double x, double y, double width, double height, std::string_view attributes);
  void Polyline(const std::vector<Point>& points, std::string_view attributes);
  // The finished document.
  std::string Document() const;

 private:
  double width_;
  double height_;
  std::string body_;
};

// The lines of a chart's subtitles, each broken into lines of at most `columns` characters.
std::vector<std::string> WrapLines(const std::vector<std::string>& lines, std::size_t columns);

// Writes a whole file at once; throws RunError when it cannot.
void SaveFile(const std::filesystem::path& path, const std::string& content);

}  // namespace korvan::sim
