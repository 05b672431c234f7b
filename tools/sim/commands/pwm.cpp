// korvan-sim pwm: the PWM schedule over given channels, its patterns over one period and a timing
// diagram of several.
#include "tools/sim/pwm.hpp"

#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"
#include "tools/sim/cli.hpp"
#include "tools/sim/commands.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/summary.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// The table serves both the parsing in PwmCommand and the help text. The defaults named in these
// descriptions are only words: the values that apply are the fallbacks in ReadPwmSetup, so a
// default has to be changed in both places, and in the prose of PrintPwmHelp where it is repeated.
const OptionSpec kPwmOptions[] = {
    {"--demands", "LIST",
     "demanded duty cycles in %, one per channel, comma-separated, V*N for N channels of V; "
     "1 ... " KORVAN_SIM_TEXT(KORVAN_MAX_CHANNELS) " channels; <= 0 is off, >= 100 on, nan "
                                                   "counts as 0; default 80,60,40"},
    {"--powers", "LIST",
     "power of each channel (any unit), one value for all or one per channel; \"none\" passes "
     "no array; default 1000"},
    {"--max-power", "VALUE",
     "power limit of all channels together, on the average over the period, same unit; \"off\" "
     "switches the power limitation off; default 1500"},
    {"--period", "SECONDS",
     "common PWM period in s, above the cycle time and at most 1000 cycles; default 0.1"},
    {"--cycle", "SECONDS",
     "cycle time of the task in s, a whole number of microseconds; default 0.01"},
    {"--min-pulse", "SECONDS", "shortest pulse in s, 0 = one cycle; default 0"},
    {"--min-pause", "SECONDS", "shortest pause in s, 0 = none; default 0"},
    {"--mode", "move|split",
     "a pulse that does not fit into the rest of the period: move it to the period end, or "
     "split it around the period end; default move"},
    kOutOption,
    kModuleOption,
};

void PrintPwmHelp() {
  std::cout << HelpText(
      "korvan-sim pwm [OPTIONS]",
      "Runs KorvanPWMSchedule over a set of channels and prints each channel's duty cycle in "
      "force and its pulse pattern over one period, one letter per task cycle (H on, L off), "
      "with RequiredPower and TotalPower. Writes pwm.svg, a timing diagram of several periods "
      "with the power in use and its average over the period against MaxPower, and "
      "summary.json. The defaults are three channels of power 1000 at 80, 60 and 40 % under a "
      "limit of 1500.",
      kPwmOptions, ExitHelp());
}

// A period within this share of kMostCallsPerPeriod cycles counts as that many: the quotient of
// two decimal times is seldom exact.
constexpr double kCallsTolerance = 1e-9;

// The schedule from the options: the channels' demands and powers, MaxPower and the timing.
PwmSetup ReadPwmSetup(const Arguments& args) {
  PwmSetup setup;
  const std::string_view demandsAccepted =
      "a comma-separated list of duty cycles in %, such as 80,60,40 or 50*20";
  // The fallback text goes through the same parser as a list from the command line, so the default
  // needs no path of its own.
  for (const double demand :
       ReadList("--demands", args.Value("--demands", "80,60,40"), demandsAccepted, true)) {
    setup.demands.push_back(static_cast<REAL>(demand));
  }
  // The count is taken after the list is expanded: 50*20 is one word on the command line but
  // counts as 20 channels here.
  if (setup.demands.size() > kMostChannels) {
    throw UsageError("--demands: at most " + std::to_string(kMostChannels) + " channels, got " +
                     std::to_string(setup.demands.size()));
  }
  // "none" leaves setup.powers empty, which is not the same as powers of zero: the table then
  // shows "-" and the summary gets no value for the channel's power.
  const std::string_view powers = args.Value("--powers", "1000");
  if (powers != "none") {
    const std::vector<double> values = ReadList(
        "--powers", powers, "a comma-separated list of powers, one for all or one per channel");
    // With three demands, 1000 and 1000,500,200 are accepted, while two powers are refused because
    // nothing says which channel the missing one belongs to.
    if (values.size() != 1 && values.size() != setup.demands.size()) {
      throw UsageError("--powers: expected one power for all channels or one per channel (" +
                       std::to_string(setup.demands.size()) + "), got " +
                       std::to_string(values.size()));
    }
    // A single power is repeated for each channel, so from here on setup.powers is either empty or
    // exactly as long as setup.demands. PrintSchedule and WritePwmSummary index it by channel and
    // rely on that.
    for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
      setup.powers.push_back(static_cast<REAL>(values[values.size() == 1 ? 0 : channel]));
    }
  }
  const std::string_view maxPower = args.Value("--max-power", "1500");
  // "off" leaves maxPower without a value instead of setting it to a number that would have to be
  // told apart from a real limit.
  if (maxPower != "off") {
    setup.maxPower = ReadNumber("--max-power", maxPower, "a power, or off");
  }
  setup.cycle = ReadCycle("--cycle", args.Value("--cycle", kDefaultCycle));
  setup.period = ReadAbove("--period", args.Value("--period", "0.1"), 0.0, "a period in s > 0");
  // The period is kept in seconds but the cycle in microseconds, hence the factor. The defaults
  // give 0.1 / (10000 * 1e-6) = 10 calls.
  const double calls = setup.period / (setup.cycle * 1e-6);
  // The tolerance is relative to the limit: with 1000 cycles, quotients up to 1000.000001 pass, so
  // a period of exactly the limit is not refused for a rounding error in the division.
  if (calls > kMostCallsPerPeriod * (1.0 + kCallsTolerance)) {
    throw UsageError("--period: at most " + WholeNumber(kMostCallsPerPeriod) +
                     " task cycles per period, so that the pattern can be shown; got " +
                     FormatNumber(calls));
  }
  setup.minPulse =
      ReadAtLeast("--min-pulse", args.Value("--min-pulse", "0"), 0.0, "a time in s >= 0");
  setup.minPause =
      ReadAtLeast("--min-pause", args.Value("--min-pause", "0"), 0.0, "a time in s >= 0");
  const std::string_view mode = args.Value("--mode", "move");
  // The word has to be checked before it becomes a number, since the assignment below turns
  // everything but "split" into 0.
  if (mode != "move" && mode != "split") {
    Refuse("--mode", "move or split", mode);
  }
  setup.mode = mode == "split" ? 1 : 0;
  return setup;
}

// The reverse of the mapping at the end of ReadPwmSetup; the terminal and summary.json both take
// the word from here, so they use the same names as the option.
std::string_view ModeName(const PwmSetup& setup) { return setup.mode == 1 ? "split" : "move"; }

// The schedule in force, a row per channel with its pattern over the first period, and the
// powers the block reports.
void PrintSchedule(const PwmSetup& setup, const PwmResult& result) {
  std::cout << "schedule:   " << setup.demands.size() << " channels, period "
            << FormatSeconds(setup.period) << " s, cycle " << FormatSeconds(setup.cycle * 1e-6)
            << " s: " << result.callsPerPeriod << " calls per period; mode " << ModeName(setup)
            << "\n\n";
  Table table({"channel", "demand %", "in force %", "power", "<pattern (H on, L off)"});
  // A pattern holds a letter per call and may run over more than one period, so it is cut to the
  // first callsPerPeriod letters: 10 of them with the default timing.
  for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
    table.Row({std::to_string(channel), FormatNumber(setup.demands[channel], 4),
               FormatNumber(result.dutyCycles[channel], 4),
               setup.powers.empty() ? "-" : FormatNumber(setup.powers[channel]),
               result.patterns[channel].substr(0, result.callsPerPeriod)});
  }
  table.Print(std::cout);
  std::cout << "\n";
  // This branch dereferences setup.maxPower, so an active limitation must go together with a limit
  // that was given. powerLimited is a separate report, printed only when there is a limit at all.
  if (result.limitationActive) {
    std::cout << "RequiredPower " << FormatNumber(result.requiredPower) << "  TotalPower "
              << FormatNumber(result.totalPower) << "  MaxPower " << FormatNumber(*setup.maxPower)
              << "  PowerLimited " << (result.powerLimited ? "TRUE" : "FALSE") << "\n";
  } else {
    std::cout << "power limitation off: RequiredPower " << FormatNumber(result.requiredPower)
              << ", TotalPower " << FormatNumber(result.totalPower) << "\n";
  }
  PrintNotes(result.notes);
}

void WritePwmSummary(Session& session, const PwmSetup& setup, const PwmResult& result) {
  JsonWriter summary = session.BeginSummary("pwm");
  // max_power is handed over as an optional, so a limitation switched off stays distinguishable
  // from a limit of 0.
  summary.Number("period_s", setup.period)
      .Number("cycle_s", setup.cycle * 1e-6)
      .Text("mode", ModeName(setup))
      .Number("max_power", setup.maxPower)
      .Number("required_power", result.requiredPower)
      .Number("total_power", result.totalPower)
      .Flag("power_limited", result.powerLimited)
      .Flag("power_limitation_active", result.limitationActive);
  summary.List("channels");
  for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
    // Both branches of the power expression are spelled as optionals because the conditional
    // operator needs one common type; the empty one stands for --powers none.
    summary.Object()
        .Number("demand_percent", setup.demands[channel])
        .Number("duty_cycle_percent", result.dutyCycles[channel])
        .Number("power", setup.powers.empty() ? std::optional<double>()
                                              : std::optional<double>(setup.powers[channel]))
        .Text("pattern", result.patterns[channel].substr(0, result.callsPerPeriod))
        .End();
  }
  // This closes the list of channels, so that the notes go into the outer object; the End after
  // them closes that object, and only then is the summary complete enough to write.
  summary.End();
  AddNotes(summary, result.notes);
  summary.End();
  session.WriteSummary(summary);
}

}  // namespace

int PwmCommand(std::span<char* const> words) {
  const Arguments args("pwm", kPwmOptions, words);
  if (args.Help()) {
    PrintPwmHelp();
    return 0;
  }
  // The options are read before the session exists, so a bad value ends the command before the
  // module is used or the output folder opened.
  const PwmSetup setup = ReadPwmSetup(args);

  Session session(args);
  // The entries are checked ahead of OpenFolder, so that a module without this block is found
  // before there is any output.
  RequireEntries<KorvanPWMScheduleInstance>(session.TheModule());
  session.OpenFolder();
  session.PrintModule();
  // The whole run is finished before anything is printed or written; the table, the diagram and
  // the summary are three views of the same result and cannot differ in their data.
  const PwmResult result = RunPwm(session.TheModule(), setup, session.TheProgress());
  PrintSchedule(setup, result);
  WritePwmDiagram(session.File("pwm.svg"), setup, result);
  WritePwmSummary(session, setup, result);
  session.PrintClosing();
  return 0;
}

}  // namespace korvan::sim
