/*
 * Turns command-line text into the numbers a simulated loop runs with, and writes the help that
 * explains them. The plant is read first, because the sign of its gain and its integrating flag
 * decide the controller's direction, output range and default set value; the controller comes
 * next, because its output range and cycle feed the set value and the limit on run length. Nothing
 * is kept between calls: each function works from its arguments. The numeric checks throw, so a
 * caller that gets a value back can use it without testing it again.
 */
#include "tools/sim/options.hpp"

#include <algorithm>
#include <cmath>

#include "tools/sim/errors.hpp"
#include "tools/sim/terminal.hpp"

namespace korvan::sim {
namespace {

// A loop settles within this many time scales of its process (the plant's time constants and
// dead time together) or of its slowest integral action; its run lasts so long after its last
// event, rounded up to whole tens of seconds, within these bounds.
constexpr double kSettlingTimeScales = 10.0;
constexpr double kShortestAllowance = 30.0;
constexpr double kLongestAllowance = 3600.0;
constexpr double kAllowanceRounding = 10.0;
// An integrating process has no rest output: its default output range is symmetric and its
// default set value a fixed level.
constexpr double kIntegratingOutMin = -100.0;
constexpr double kIntegratingSetValue = 50.0;

}  // namespace

// The blocks named here follow the choice the Plant constructor makes from the same keys; a change
// to that choice has to be repeated in this text.
std::string PlantHelp() {
  return "plant keys (--plant \"KEY=VALUE ...\"):\n" + PlantKeysHelp() +
         "  The process is built from the module's blocks: KorvanIntegrator (I=1), KorvanPT2 (two "
         "lags) or\n  KorvanPT1 (one lag, or a pure gain), then KorvanTimeDelay (L > 0). The "
         "load adds to the\n  manipulated variable at the process input; the noise adds to what "
         "the controller measures.\n  With K < 0 the process is reverse-acting, and the "
         "controller and the relay tuner run with Invert.\n";
}

std::string ExitHelp() {
  return Wrap(
             "exit status: 0 done; 1 a run failed, or a block refused its parameters (its "
             "status code and what it means are shown); 2 bad command line (one line names the "
             "option and what it accepts; nothing is written).",
             0) +
         "\n";
}

std::string MetricsHelp() {
  return Wrap(
      "Each response is judged from its event until the next event, the start of manual mode or "
      "hold, or the end of the run. rise: 10 % to 90 % of the step; settle: until the process "
      "value stays within 2 % of the step (set-point step) or of the set value (load step) for "
      "the rest of that stretch, and for a quarter of it at least; IAE: integral of |set value - "
      "process value| in units x s; all on the process value without measurement noise.",
      0);
}

std::string RobustnessHelp() {
  return Wrap(
      "Ms: maximum sensitivity, the largest |1 / (1 + L)| of the open loop L = controller x "
      "plant, from the continuous models the blocks publish (the PID's system reference record, "
      "the plant's lag and integrator records, the realised dead time, exact); 1 / Ms is the "
      "shortest distance of the Nyquist curve from -1. GM: gain margin, 1 / |L| where the phase "
      "first reaches -180 deg; PM: phase margin at |L| = 1; inf: no such frequency. Up to Ms "
      "1.4 a loop is robust, up to 2 acceptable, above aggressive; unstable: the Nyquist curve "
      "encircles -1. The controller's sampling is not part of the model.",
      0);
}

// The numbers come from the constants that SettlingAllowance uses, so the help follows when one of
// them is changed.
std::string RunLengthHelp() {
  return Wrap("Each loop runs until its last event and then " + FormatNumber(kSettlingTimeScales) +
                  " times the plant's time constants and dead time together, or as many integral "
                  "times if longer: " +
                  FormatNumber(kShortestAllowance) + " s at least, " +
                  FormatNumber(kLongestAllowance) + " s at most.",
              0);
}

PlantSpec ReadPlantOption(const Arguments& args) {
  return ReadPlant(args.Value("--plant", kDefaultPlant));
}

ControllerSetup ReadController(const Arguments& args, const PlantSpec& plant) {
  ControllerSetup controller;
  controller.cycle = ReadCycle("--cycle", args.Value("--cycle", kDefaultCycle));
  // The lower limit is the one default that depends on the plant. An integrating process needs
  // negative output to come back down, so its range starts at -100 instead of 0.
  controller.outMin = plant.integrating ? kIntegratingOutMin : 0.0;
  if (args.Has("--out-min")) {
    controller.outMin = ReadNumber("--out-min", args.Value("--out-min"), "a number");
  }
  // Without the option, outMax keeps the value ControllerSetup gives it.
  if (args.Has("--out-max")) {
    controller.outMax = ReadNumber("--out-max", args.Value("--out-max"), "a number");
  }
  // Taken from the gain's sign alone; no option overrides it. A gain of zero does not get this
  // far, since ReadPlant refuses it.
  controller.invert = plant.gain < 0.0;
  return controller;
}

std::string InvertNote(const ControllerSetup& controller) {
  return controller.invert ? "the plant is reverse-acting (K < 0): the controller and the relay "
                             "tuner run with Invert"
                           : "";
}

double ReadSetValue(const Arguments& args, const PlantSpec& plant,
                    const ControllerSetup& controller) {
  if (args.Has("--setpoint")) {
    return ReadNumber("--setpoint", args.Value("--setpoint"), "a number");
  }
  // The gain of an integrating process relates the input to a rate, so gain times output gives no
  // level to aim at.
  if (plant.integrating) {
    return kIntegratingSetValue;
  }
  // The level the process settles at with the output in mid-range, which leaves room to both
  // sides. With K=2 and a range of 0 to 100 it is 2 * 100 / 2 = 100; with K=-2 it is -100.
  return plant.gain * (controller.outMin + controller.outMax) / 2.0;
}

double ReadRunLength(const Arguments& args, std::string_view option,
                     const ControllerSetup& controller) {
  // The cycle is in microseconds, hence 1e-6 to get seconds. RequireRunLength computes the same
  // limit, and the two must agree.
  const double most = kMostControllerCycles * controller.cycle * 1e-6;
  const std::string accepted = "a time in s > 0, at most " + WholeNumber(kMostControllerCycles) +
                               " controller cycles (" + FormatSeconds(most) + " s at this cycle)";
  const double seconds = ReadAbove(option, args.Value(option), 0.0, accepted);
  if (seconds > most) {
    Refuse(option, accepted, args.Value(option));
  }
  return seconds;
}

// For runs whose length follows from an event and not from a length the user typed, so the message
// blames the event's option. A run of exactly the limit passes.
void RequireRunLength(std::string_view option, double duration, const ControllerSetup& controller) {
  const double most = kMostControllerCycles * controller.cycle * 1e-6;
  if (duration > most) {
    throw UsageError(std::string(option) + ": a run to " + Seconds(duration) + " s, more than " +
                     WholeNumber(kMostControllerCycles) + " controller cycles (" +
                     FormatSeconds(most) + " s at this cycle); expected an earlier instant");
  }
}

void RequireWithinRun(std::string_view option, double at, double duration) {
  // An event at the very end is refused too: in a run of 60 s, 60 is out and 59.9 is in, since
  // nothing would be left to show its effect.
  if (at >= duration) {
    throw UsageError(std::string(option) + ": " + Seconds(at) + " s lies beyond the run of " +
                     Seconds(duration) +
                     " s; expected an instant before its end (or a longer "
                     "--duration)");
  }
}

// For T1=5, T2=1, L=0.5 and shorter integral times the scale is 6.5 s, ten of them are 65 s, and
// rounding up to whole tens gives 70 s. Both bounds are multiples of ten themselves, so clamping
// keeps the result round. A plant without lags or dead time, and with no integral time, gets the
// lower bound of 30 s.
double SettlingAllowance(const PlantSpec& plant, double longestIntegralTime) {
  const double scale = std::max(SumTimeConstant(plant), longestIntegralTime);
  const double allowance =
      std::ceil(kSettlingTimeScales * scale / kAllowanceRounding) * kAllowanceRounding;
  return std::clamp(allowance, kShortestAllowance, kLongestAllowance);
}

}  // namespace korvan::sim
