// The pictures of the blocks with a signal In and Out: the linear elements' step responses beside
// the continuous ones, the dead time, the limiter and the level controller.
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "korvan.h"
#include "tools/docs/chart.hpp"
#include "tools/docs/picture_runs.hpp"
#include "tools/sim/simulator.hpp"

namespace korvan::docs {
namespace {

namespace fs = std::filesystem;
using sim::Block;
using sim::FormatNumber;
using sim::Module;

// ---- Linear elements: the step response beside the continuous one ---------------------------

void DrawStepResponse(const fs::path& folder, const std::string& file, const std::string& title,
                      const std::string& setting, Response response, Series continuous,
                      double duration) {
  // Shared ending of the four lag pictures, the integrator's and the transfer function's. Each
  // caller has already run its block and sampled its model, so only the chart is put together
  // here.
  TimeChart chart;
  chart.title = title;
  chart.subtitles = {setting,
                     "the block's output is held from call to call, as the task puts it out; the "
                     "continuous response of the same model beside it"};
  chart.duration = duration;
  Panel panel;
  panel.axis = "In, Out (units of the signal)";
  panel.height = 260.0;
  // The response and the continuous series come in by value and are moved on here, so both are
  // spent after this line. Read nothing from them further down.
  panel.series = {std::move(response.in), std::move(continuous), std::move(response.out)};
  chart.panels.push_back(std::move(panel));
  Save(folder, file, Draw(chart));
}

// The lags and the derivative elements of one and two time constants share their picture: Gain
// 1, TimeConstant (TimeConstant1) 1 s and TimeConstant2 0.4 s in a task of 0.1 s, In stepping
// from 0 to 1 at 0.5 s.
constexpr double kLagCycle = 0.1, kLagStep = 0.5, kLagGain = 1.0, kLagT1 = 1.0, kLagT2 = 0.4;

// What differs between the four lag pictures. The gain, the time constants, the step time and the
// cycle come from the constants above, but setting repeats them as written text, so a change to a
// constant has to be made in the texts as well.
struct LagPicture {
  const char* file;
  const char* setting;           // the subtitle: the parameters and the task
  const char* continuous;        // the continuous model, as the legend names it
  double duration;               // s
  // A plain function pointer: the lambda given for it cannot capture anything and reaches its
  // parameters through the constants of the namespace.
  double (*response)(double s);  // the continuous response s after the step
};

// Runs the block whose instance record is Record, samples its model over the same duration and
// hands both to DrawStepResponse. The title takes the block's name from the record type, so a new
// lag needs only another call with its own LagPicture.
template <class Record>
void DrawLag(const Module& module, const fs::path& folder, const LagPicture& picture) {
  Response response = RunSignal<Record>(module, kLagCycle, picture.duration, StepAt(kLagStep),
                                        [](Block<Record>& b) {
                                          b->Gain = static_cast<REAL>(kLagGain);
                                          // Tells the records with one time constant from those
                                          // with two by the field they have. The choice has to be
                                          // made at compile time, because each branch names fields
                                          // that the other kind of record lacks; a plain if would
                                          // not compile.
                                          if constexpr (requires { b->TimeConstant; }) {
                                            b->TimeConstant = static_cast<REAL>(kLagT1);
                                          } else {
                                            b->TimeConstant1 = static_cast<REAL>(kLagT1);
                                            b->TimeConstant2 = static_cast<REAL>(kLagT2);
                                          }
                                        });
  Series continuous = Continuous(picture.continuous, picture.duration, [&](double t) {
    // The models count their time from the step and hold only from there on, so the curve is kept
    // at 0 before it. At t = 1.5 s the first-order lag is asked for s = 1 and gives 1 - e^-1 =
    // 0.632.
    return t < kLagStep ? 0.0 : picture.response(t - kLagStep);
  });
  DrawStepResponse(folder, picture.file, std::string(Block<Record>::Name()) + ": step response",
                   picture.setting, std::move(response), std::move(continuous), picture.duration);
}

void DrawLags(const Module& module, const fs::path& folder) {
  DrawLag<KorvanPT1Instance>(
      module, folder,
      {"pt1.svg",
       "Gain K = 1, TimeConstant T = 1 s, task cycle 0.1 s; In steps from 0 to 1 at 0.5 s",
       "continuous K / (1 + T s)", 6.0,
       [](double s) { return kLagGain * (1.0 - std::exp(-s / kLagT1)); }});
  DrawLag<KorvanPT2Instance>(
      module, folder,
      {"pt2.svg",
       "Gain K = 1, TimeConstant1 T1 = 1 s, TimeConstant2 T2 = 0.4 s, task cycle 0.1 s; In "
       "steps from 0 to 1 at 0.5 s",
       "continuous K / ((1 + T1 s)(1 + T2 s))", 8.0, [](double s) {
         // The two exponentials of the partial fractions, divided by T1 - T2: the time constants
         // must differ, as equal ones would give 0 / 0. At s = 0 it is 1 - 0.6 / 0.6 = 0, at s = 1
         // it is 1 - (0.368 - 0.033) / 0.6 = 0.44.
         return kLagGain *
                (1.0 - (kLagT1 * std::exp(-s / kLagT1) - kLagT2 * std::exp(-s / kLagT2)) /
                           (kLagT1 - kLagT2));
       }});
  // With a single lag the response jumps to K / T = 1 at the step itself and then decays towards
  // 0, unlike the one with two lags below, which starts from 0.
  DrawLag<KorvanDT1Instance>(
      module, folder,
      {"dt1.svg",
       "Gain K = 1 s, TimeConstant T = 1 s, task cycle 0.1 s; In steps from 0 to 1 at 0.5 s",
       "continuous K s / (1 + T s)", 6.0,
       [](double s) { return kLagGain / kLagT1 * std::exp(-s / kLagT1); }});
  DrawLag<KorvanDT2Instance>(
      module, folder,
      {"dt2.svg",
       "Gain K = 1 s, TimeConstant1 T1 = 1 s, TimeConstant2 T2 = 0.4 s, task cycle 0.1 s; In "
       "steps from 0 to 1 at 0.5 s",
       "continuous K s / ((1 + T1 s)(1 + T2 s))", 8.0, [](double s) {
         // Both exponentials are 1 at s = 0, so the curve starts at 0. It peaks at about 0.54 some
         // 0.61 s after the step and then dies away. T1 and T2 must differ here too.
         return kLagGain * (std::exp(-s / kLagT1) - std::exp(-s / kLagT2)) / (kLagT1 - kLagT2);
       }});
}

void DrawIntegrator(const Module& module, const fs::path& folder) {
  // The input changes at 0.5 s and 4.5 s, which are 2 and 18 whole cycles of 0.25 s, so neither
  // change falls between two calls.
  constexpr double kCycle = 0.25, kDuration = 8.0, kGain = 0.5;
  // In is 1 from 0.5 s, -1 from 4.5 s: the integral rises, then falls back.
  const auto input = [](double t) { return t < 0.5 ? 0.0 : t < 4.5 ? 1.0 : -1.0; };
  Response response = RunSignal<KorvanIntegratorInstance>(
      module, kCycle, kDuration, input,
      [](Block<KorvanIntegratorInstance>& b) { b->Gain = static_cast<REAL>(kGain); });
  Series continuous = Continuous("continuous K / s", kDuration, [](double t) {
    // The integral of the input, piece by piece. The pieces must meet where the input changes: at
    // 4.5 s both give 0.5 * 4 = 2. The fall then lasts 3.5 s, so the picture ends at 0.5 * 0.5 =
    // 0.25 and not at 0.
    if (t < 0.5) return 0.0;
    if (t < 4.5) return kGain * (t - 0.5);
    return kGain * (4.0 - (t - 4.5));
  });
  DrawStepResponse(folder, "integrator.svg", "KorvanIntegrator: response to two steps",
                   "Gain K = 0.5 per s, task cycle 0.25 s; In is 1 from 0.5 s and -1 from 4.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

void DrawTransferFcn(const Module& module, const fs::path& folder) {
  // A second-order system with little damping: w0 = 2 rad/s, zeta = 0.25.
  constexpr double kCycle = 0.1, kDuration = 10.0, kStep = 0.5, kW0 = 2.0, kZeta = 0.25;
  Response response = RunSignal<KorvanTransferFcnInstance>(
      module, kCycle, kDuration, StepAt(kStep), [](Block<KorvanTransferFcnInstance>& b) {
        // The index of a coefficient is its power of s. With w0 = 2 and zeta = 0.25 the
        // denominator is 4 + 1 s + 1 s^2, since 2 * 0.25 * 2 = 1, and the equal constant terms
        // give a final value of 4 / 4 = 1. The legend and the subtitle spell out these numbers and
        // have to follow any change.
        b->Numerator[0] = static_cast<REAL>(kW0 * kW0);
        b->Denominator[0] = static_cast<REAL>(kW0 * kW0);
        b->Denominator[1] = static_cast<REAL>(2.0 * kZeta * kW0);
        b->Denominator[2] = 1.0F;
        b->SystemType = 0;
      });
  Series continuous = Continuous("continuous 4 / (4 + s + s^2)", kDuration, [](double t) {
    if (t < kStep) return 0.0;
    const double s = t - kStep;
    // The frequency of the damped oscillation, 2 * sqrt(0.9375) = 1.94 rad/s. The formula needs
    // zeta below 1, as the root is also a divisor below. The first crest comes pi / 1.94 = 1.62 s
    // after the step, at 1 + e^-0.81 = 1.44.
    const double damped = kW0 * std::sqrt(1.0 - kZeta * kZeta);
    return 1.0 - std::exp(-kZeta * kW0 * s) *
                     (std::cos(damped * s) +
                      kZeta / std::sqrt(1.0 - kZeta * kZeta) * std::sin(damped * s));
  });
  DrawStepResponse(folder, "transferfcn.svg", "KorvanTransferFcn: step response",
                   "Numerator {4, 0, ...}, Denominator {4, 1, 1, 0, ...} in s (SystemType 0), "
                   "task cycle 0.1 s; In steps from 0 to 1 at 0.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

// ---- Dead time ------------------------------------------------------------------------------

void DrawTimeDelay(const Module& module, const fs::path& folder) {
  // The delay is no multiple of the cycle, which is what makes the rounding visible: 0.36 / 0.1 =
  // 3.6 cycles become 4, or 0.4 s.
  constexpr double kCycle = 0.1, kDuration = 4.0, kDelay = 0.36, kInitial = 0.5;
  // The ramp stops at 3 after 3 s, so the last second shows the delayed curves catching up with a
  // constant input.
  const auto ramp = [](double t) { return std::min(t, 3.0); };
  // Filled in by the last callback of the run below from the block's own delay line. The subtitle
  // prints it, so the run has to come before the chart's texts. The 4 cycles behind it are fixed
  // text.
  double realised = 0.0;
  Response response = RunSignal<KorvanTimeDelayInstance>(
      module, kCycle, kDuration, ramp,
      [](Block<KorvanTimeDelayInstance>& b) {
        b->DelayTime = static_cast<REAL>(kDelay);
        b->InitialValue = static_cast<REAL>(kInitial);
      },
      [&](const KorvanTimeDelayInstance& b) { realised = b.DelayLine.RealisedDelay; });
  TimeChart chart;
  chart.title = "KorvanTimeDelay: a ramp delayed";
  chart.subtitles = {
      "DelayTime 0.36 s, InitialValue 0.5, task cycle 0.1 s: the delay is rounded "
      "to whole cycles, realised " +
          FormatNumber(realised, 4) + " s (4 cycles)",
      "Out shows InitialValue while the delay line fills, then In of four calls "
      "before"};
  chart.duration = kDuration;
  Panel panel;
  panel.axis = "In, Out (units of the signal)";
  panel.height = 260.0;
  // The exact curve shows what the rounding costs: at t = 1 s it is the ramp at 0.64 s, so 0.64,
  // whereas In of four calls before is 0.6. It holds InitialValue up to 0.36 s and then drops to
  // the ramp's start at 0.
  panel.series = {std::move(response.in),
                  Continuous("In delayed by exactly 0.36 s", kDuration,
                             [&](double t) { return t < kDelay ? kInitial : ramp(t - kDelay); }),
                  std::move(response.out)};
  chart.panels.push_back(std::move(panel));
  Save(folder, "timedelay.svg", Draw(chart));
}

// ---- Limiter and level controller -----------------------------------------------------------

void DrawLimiter(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.01, kDuration = 10.0;
  // A step up and one down, then a ramp up faster than the rise limit and beyond the band, and
  // one down faster than the fall limit and below it.
  const auto input = [](double t) {
    if (t < 0.5) return 0.0;
    if (t < 3.0) return 8.0;
    if (t < 4.5) return 1.0;
    // Each ramp starts from the value the piece before it ends on: up from 1 to 1 + 6 * 3 = 19,
    // then down to 19 - 12 * 2 = -5, which is held. Changing a slope or a time means working out
    // the next offset again. In passes MaxOut at 6 s and falls below MinOut shortly after 9 s.
    if (t < 7.5) return 1.0 + 6.0 * (t - 4.5);
    if (t < 9.5) return 19.0 - 12.0 * (t - 7.5);
    return -5.0;
  };
  Response response = RunSignal<KorvanLimiterInstance>(module, kCycle, kDuration, input,
                                                       [](Block<KorvanLimiterInstance>& b) {
                                                         b->MinOut = 0.0F;
                                                         b->MaxOut = 10.0F;
                                                         // The limits suit the times of the steps: rising by
                                                         // 8 at 4 per s takes 2 s, until 2.5 s, and falling
                                                         // by 7 at 8 per s takes 0.875 s, until about 3.9 s.
                                                         // Each is over before In changes again, at 3 s and
                                                         // at 4.5 s.
                                                         b->RiseRateLimit = 4.0F;
                                                         b->FallRateLimit = 8.0F;
                                                       });
  TimeChart chart;
  chart.title = "KorvanLimiter: two steps and two ramps";
  chart.subtitles = {
      "MinOut 0, MaxOut 10, RiseRateLimit 4 per s, FallRateLimit 8 per s, task "
      "cycle 10 ms",
      "In steps to 8 and back to 1, then ramps up at 6 per s and down at 12 per s"};
  chart.duration = kDuration;
  Panel panel;
  panel.axis = "In, Out (units of the signal)";
  panel.height = 280.0;
  panel.series = {std::move(response.in), std::move(response.out)};
  panel.levels = {{10.0, "MaxOut"}, {0.0, "MinOut"}};
  chart.panels.push_back(std::move(panel));
  Save(folder, "limiter.svg", Draw(chart));
}

void DrawLevelController(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.1, kDuration = 40.0;
  // A slow swing with a ripple smaller than the hysteresis.
  const auto input = [](double t) {
    // The slow part runs between 5 and 95 and makes two periods in 40 s, so it crosses all four
    // thresholds both ways. The ripple measures 6 from trough to crest, less than the 10 between
    // the On and Off thresholds of a level; a larger one could switch the output back and forth at
    // a crossing.
    return 50.0 + 45.0 * std::sin(2.0 * std::numbers::pi * t / 20.0) +
           3.0 * std::sin(2.0 * std::numbers::pi * t / 1.3);
  };
  Response response = RunSignal<KorvanLevelControllerInstance>(
      module, kCycle, kDuration, input, [](Block<KorvanLevelControllerInstance>& b) {
        b->OutLevel1 = 100.0F;
        b->OutLevel2 = 50.0F;
        b->OutLevel3 = 0.0F;
        b->Level1On = 80.0F;
        b->Level1Off = 70.0F;
        b->Level3Off = 30.0F;
        b->Level3On = 20.0F;
      });
  // In is drawn as the signal it samples, in a panel of its own.
  response.in.style = kSecondOutputStyle;
  // The style and the shape have to be set before the series is moved into its panel below.
  response.in.shape = Shape::kLine;
  TimeChart chart;
  chart.title = "KorvanLevelController: three levels with hysteresis";
  chart.subtitles = {
      "OutLevel1 100, OutLevel2 50, OutLevel3 0; Level1On 80, Level1Off 70, "
      "Level3Off 30, Level3On 20; task cycle 0.1 s",
      "In swings slowly between 5 and 95 with a ripple of 3: the ripple does not "
      "make the output chatter"};
  chart.duration = kDuration;
  Panel inputPanel;
  inputPanel.axis = "In (units of the signal)";
  inputPanel.height = 220.0;
  inputPanel.series = {std::move(response.in)};
  // The thresholds are values of In, so their lines belong in this panel and not in the output's.
  // They repeat the parameters set above and must be changed with them.
  inputPanel.levels = {
      {80.0, "Level1On"}, {70.0, "Level1Off"}, {30.0, "Level3Off"}, {20.0, "Level3On"}};
  Panel outputPanel;
  outputPanel.axis = "Out (units of the output)";
  outputPanel.height = 140.0;
  outputPanel.series = {std::move(response.out)};
  chart.panels = {std::move(inputPanel), std::move(outputPanel)};
  Save(folder, "levelcontroller.svg", Draw(chart));
}

}  // namespace

// Each call runs its own blocks and writes its own files, nine in all, and no result passes from
// one to the next. A new picture needs its function called here.
void DrawSignalPictures(const Module& module, const fs::path& folder) {
  DrawLags(module, folder);
  DrawIntegrator(module, folder);
  DrawTransferFcn(module, folder);
  DrawTimeDelay(module, folder);
  DrawLimiter(module, folder);
  DrawLevelController(module, folder);
}

}  // namespace korvan::docs
