/*
 * Holds what the picture families share: a way to run a block over time, curves to draw beside it,
 * and saving. Each run builds a fresh runtime with one task and passes that runtime's time to the
 * step, so every picture starts its own clock.
 */
#include "tools/docs/pictures.hpp"

#include <cmath>
#include <utility>

#include "tools/docs/picture_runs.hpp"

namespace korvan::docs {
namespace {

// Rounding matters because a plain cast truncates: a product just below 10000 would become 9999.
UDINT Microseconds(double seconds) { return static_cast<UDINT>(std::llround(seconds * 1e6)); }

}  // namespace

std::ostream& Quiet() {
  // A stream without a buffer is in a failed state and discards what is written to it.
  static std::ostream none(nullptr);
  return none;
}

void RunTask(double cycle, double duration, const std::function<void(double)>& step) {
  sim::Progress progress(Quiet());
  sim::Runtime runtime(progress);
  runtime.AddTask("block", Microseconds(cycle), [&] { step(runtime.Now()); });
  runtime.Run(duration);
}

Series Continuous(std::string name, double duration, const std::function<double(double)>& f) {
  Series series{std::move(name), kContinuousStyle, Shape::kLine, {}, {}};
  constexpr int kPoints = 800;
  // The bound is inclusive, giving 801 points, so the curve reaches `duration` itself.
  for (int i = 0; i <= kPoints; ++i) {
    const double t = duration * i / kPoints;
    series.Add(t, f(t));
  }
  return series;
}

std::function<double(double)> StepAt(double at, double height) {
  return [=](double t) { return t >= at ? height : 0.0; };
}

void Save(const std::filesystem::path& folder, const std::string& file,
          const std::string& document) {
  sim::SaveFile(folder / file, document);
}

void DrawPictures(const sim::Module& module, const std::filesystem::path& folder) {
  DrawSignalPictures(module, folder);
  DrawPulsePictures(module, folder);
  DrawLoopPictures(module, folder);
}

}  // namespace korvan::docs
