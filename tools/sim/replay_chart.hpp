// The chart of a replay: each numeric signal in a panel of its own against time, the BOOL
// signals as rows of a timing diagram beneath. The calls of a long replay are not kept: each
// signal is sketched as it comes, by its lowest, highest and last value per two pixels.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace korvan::sim {

class Sketch {
 public:
  // Times from `from` to `to` s, the width of the chart.
  Sketch(double from, double to);
  void Add(double time, double value);

  // The points to draw, in time order; values that are not finite are left out.
  std::vector<std::pair<double, double>> Points() const;
  bool Empty() const { return count_ == 0; }
  double First() const { return first_; }
  double Last() const { return last_; }
  double Lowest() const { return lowest_; }
  double Highest() const { return highest_; }
  std::size_t NotFinite() const { return notFinite_; }

 private:
  struct Bucket {
    double lowAt, low, highAt, high, lastAt, last;
    bool used = false;
  };
  double from_;
  double scale_;  // buckets per s
  std::vector<Bucket> buckets_;
  std::size_t count_ = 0;
  std::size_t notFinite_ = 0;
  double first_ = 0.0;
  double last_ = 0.0;
  double lowest_ = 0.0;
  double highest_ = 0.0;
};

// Where a signal comes from, which gives its colour.
enum class SignalKind { kInput, kOutput, kField, kMeasured };

struct ChartSignal {
  std::string label;  // "In (input)", "IntegrationTime / s (output)"
  bool digital = false;
  SignalKind kind = SignalKind::kOutput;
  Sketch sketch;
  bool whole = false;  // whole numbers only (a state, a count): whole ticks
};

void WriteReplayChart(const std::filesystem::path& path, const std::string& title,
                      const std::vector<std::string>& subtitles,
                      const std::vector<ChartSignal>& signals, double from, double to);

}  // namespace korvan::sim
