#include "tools/docs/samples.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/sim/simulator.hpp"

namespace korvan::docs {
namespace {

// The oven's surroundings and the logger: readings to 0.01 degrees C with some noise, a row per
// cycle of the 0.5 s task the test ran in.
constexpr double kAmbient = 20.0;
constexpr double kNoise = 0.05;
constexpr UDINT kCycle = 500000;
constexpr double kRestHeating = 40.0;
constexpr double kRestFor = 30.0;
// The step test: 40 -> 60 % for long enough to settle (five times the lag and dead time).
constexpr double kStepHeating = 60.0;
constexpr double kStepFor = 420.0;
// The relay test: the tuner around 110 degrees C with the full heating range, begun two minutes
// before midnight (the logger writes the date), until it is done.
constexpr double kRelaySetValue = 110.0;
constexpr double kRelayFor = 3600.0;
constexpr std::int64_t kStepClock = (8 * 3600 + 15 * 60) * std::int64_t{1000000};
constexpr std::int64_t kRelayClock =
    19783 * sim::kMicrosecondsPerDay + (23 * 3600 + 58 * 60) * std::int64_t{1000000};

// A reading as the logger writes it: two decimals, a comma for the point.
std::string Reading(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string written = text;
  std::replace(written.begin(), written.end(), '.', ',');
  return written;
}

// The logger's time stamp: a time of day to the millisecond, with the date before it when dated.
std::string Stamp(std::int64_t microseconds, bool dated) {
  std::string text = sim::ClockText(microseconds, dated);
  const std::size_t point = text.find('.');
  if (point == std::string::npos) text += ".";
  text.append(4 - (text.size() - text.find('.')), '0');
  if (dated) {
    // 2024-03-01 as 01.03.2024, the logger's order.
    text = text.substr(8, 2) + "." + text.substr(5, 2) + "." + text.substr(0, 4) + text.substr(10);
  }
  return text;
}

sim::PlantSpec Oven() {
  sim::PlantSpec plant;
  plant.gain = kSampleGain;
  plant.lag1 = kSampleLag;
  plant.deadTime = kSampleDeadTime;
  plant.noise = kNoise;
  plant.seed = 7;
  plant.cycle = 10000;
  return plant;
}

// One test: the plant in its 10 ms task, the logger in the 0.5 s task, `drive` giving the
// heating from the temperature the logger reads; a row per call of the task.
template <class Drive>
std::string Record(const sim::Module& module, const std::string& header, double length,
                   std::int64_t clock, bool dated, Drive drive) {
  sim::Progress progress(std::cerr);
  sim::Plant plant(module, Oven(), kSampleGain * kRestHeating);
  sim::Runtime runtime(progress);
  std::string csv = header + "\r\n";
  double heating = kRestHeating;
  runtime.AddTask("logger", kCycle, [&] {
    const double t = runtime.Now();
    const double reading = std::round((kAmbient + plant.Measure()) * 100.0) / 100.0;
    heating = drive(t, reading);
    csv += Stamp(clock + std::llround(t * 1e6), dated) + ";" + drive.Row() + Reading(heating, 1) +
           ";" + Reading(reading, 2) + "\r\n";
    if (drive.Done()) runtime.Stop();
  });
  runtime.AddTask("plant", Oven().cycle, [&] { plant.Step(static_cast<REAL>(heating)); });
  runtime.Run(length);
  return csv;
}

struct StepDrive {
  double operator()(double t, double) const { return t < kRestFor ? kRestHeating : kStepHeating; }
  std::string Row() const { return ""; }
  bool Done() const { return false; }
};

// The relay test is the tuner's own run: it reads the logged temperature and drives the heating.
struct RelayDrive {
  sim::Block<KorvanOscillationTuningInstance>* tuner;
  double operator()(double t, double reading) const {
    if (t < kRestFor) return kRestHeating;
    (*tuner)->ActValue = static_cast<REAL>(reading);
    (*tuner)->Start = 1;
    tuner->Call();
    return (*tuner)->Out;
  }
  std::string Row() const { return Reading(kRelaySetValue, 1) + ";"; }
  // The logger stops with the tuner's run.
  bool Done() const { return (*tuner)->TuningDone != 0; }
};

}  // namespace

void WriteLoggerSamples(const sim::Module& module, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  sim::SaveFile(folder / "oven-step.csv",
                Record(module, "Zeit;Stellgrad [%];Temperatur [°C]", kRestFor + kStepFor,
                       kStepClock, false, StepDrive{}));
  sim::Block<KorvanOscillationTuningInstance> tuner(module);
  tuner->SetValue = static_cast<REAL>(kRelaySetValue);
  tuner->MinOut = 0.0F;
  tuner->MaxOut = 100.0F;
  tuner->Enable = 1;
  sim::SaveFile(folder / "oven-relay.csv",
                Record(module, "Zeit;Sollwert [°C];Stellgrad [%];Temperatur [°C]", kRelayFor,
                       kRelayClock, true, RelayDrive{&tuner}));
}

}  // namespace korvan::docs
