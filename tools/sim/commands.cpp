#include "tools/sim/commands.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "tools/sim/cli.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/pwm.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// ---- The main job -----------------------------------------------------------------------------

const OptionSpec kMainOptions[] = {kPlantOption, kCycleOption, kOutOption, kModuleOption};

}  // namespace

void PrintOverview() {
  std::cout << HelpText(
      "korvan-sim [OPTIONS] | korvan-sim COMMAND [OPTIONS]",
      "A host runtime and loop simulator for the Korvan module: it loads libkorvan.so at run "
      "time, provides the platform services (task cycle time, memory) and runs the module's "
      "blocks in simulated cyclic tasks as fast as the host allows. Without a command it runs "
      "the main job: on the plant (default a PT2 with dead time) it runs both tuners "
      "(KorvanStepTuning, KorvanOscillationTuning), closes the loop with KorvanPID on each "
      "result with a set-point step and a load step, prints a table of the results and writes "
      "the time series (CSV) and a chart per run (SVG).",
      kMainOptions,
      "commands:\n"
      "  tune   tune a given plant with one or both methods         (korvan-sim tune --help)\n"
      "  loop   a PID loop with given parameters, limits and modes  (korvan-sim loop --help)\n"
      "  pwm    one period of the PWM schedule over given channels  (korvan-sim pwm --help)\n\n" +
          PlantHelp() + "\n" + ExitHelp());
}

int MainJob(std::span<char* const> words) {
  const Arguments args("", kMainOptions, words);
  if (args.Help()) {
    PrintOverview();
    return 0;
  }
  const PlantSpec plant = ReadPlantOption(args);
  const ControllerSetup controller = ReadController(args, plant);
  TuningOptions tuning;
  tuning.setValue = ReadSetValue(args, plant, controller);
  tuning.stepHeight = kStepShare * (controller.outMax - controller.outMin);
  const double load =
      plant.load != 0.0 ? plant.load : kLoadShare * (controller.outMax - controller.outMin);
  const double loadAt = plant.loadAt.value_or(kEventAt);
  const double duration = DefaultLoopDuration(plant);

  Session session(args);
  RequireEntries<KorvanStepTuningInstance, KorvanOscillationTuningInstance, KorvanPIDInstance>(
      session.TheModule());
  RequirePlantEntries(session.TheModule(), plant);
  std::cout << "korvan-sim: tunes the process with both tuners and closes the loop on each "
               "result\n";
  session.PrintModule();
  std::cout << "plant:      " << Describe(plant) << "  (" << PlantStructure(plant) << ", "
            << FormatSeconds(plant.cycle * 1e-6) << " s task)\n"
            << "controller: KorvanPID in a " << FormatSeconds(controller.cycle * 1e-6)
            << " s task, output " << FormatNumber(controller.outMin) << " ... "
            << FormatNumber(controller.outMax) << "; set-point step 0 -> "
            << FormatNumber(tuning.setValue) << " at " << Seconds(kEventAt) << " s; load step "
            << FormatNumber(load) << " at " << Seconds(loadAt) << " s; " << Seconds(duration)
            << " s per loop\n\n";

  Table table({"<tuner", "Gain", "Ti/s", "Td/s", "Tf/s", "quality", "<loop", "overshoot",
               "peak dev", "rise/s", "settle/s", "IAE"});
  std::vector<std::string> notes;
  bool allFound = true;
  for (const Method method : {Method::kStep, Method::kOscillation}) {
    const TuningResult tuned =
        RunTuning(method, session.TheModule(), plant, controller, tuning, session.TheProgress());
    WriteTuning(session, tuned, plant);
    const std::string name = MethodName(method);
    if (!tuned.found) {
      allFound = false;
      table.Row({name, "failed", "-", "-", "-", "-", "(no loop)"});
      notes.push_back(name + " tuning failed after " + Seconds(tuned.duration) +
                      " s of process time: " + tuned.failure);
      continue;
    }
    notes.push_back(name + " tuning took " + Seconds(tuned.duration) + " s of process time");
    const PIDParameters& p = tuned.parameters;
    LoopSetup setPoint;
    setPoint.name = name + " loop, set-point step";
    setPoint.parameters = p;
    setPoint.setValue = tuning.setValue;
    setPoint.stepAt = kEventAt;
    setPoint.duration = duration;
    LoopSetup loadStep = setPoint;
    loadStep.name = name + " loop, load step";
    loadStep.startValue = tuning.setValue;
    loadStep.load = load;
    loadStep.loadAt = loadAt;
    const LoopRun first =
        RunAndJudge(session, plant, controller, "loop-" + name + "-setpoint", setPoint);
    const LoopRun second =
        RunAndJudge(session, plant, controller, "loop-" + name + "-load", loadStep);
    WriteLoop(session, first, "PID loop tuned by " + name + " tuning: set-point step", plant);
    WriteLoop(session, second, "PID loop tuned by " + name + " tuning: load step", plant);
    for (const LoopRun* run : {&first, &second}) {
      for (const std::string& note : run->result.notes) {
        notes.push_back(name + " loop: " + note);
      }
    }
    table.Row({name, FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime), Seconds(p.DerivativeTime),
               Seconds(p.FilterTime), FormatNumber(tuned.quality, 3) + " %", "set point",
               Optional(first.setPoint.overshoot, " %"), "-", Optional(first.setPoint.riseTime),
               Optional(first.setPoint.settlingTime), FormatNumber(first.setPoint.iae, 4)});
    table.Row({"", "", "", "", "", "", "load", "-", Optional(second.load->peakDeviation), "-",
               Optional(second.load->settlingTime), FormatNumber(second.load->iae, 4)});
  }
  table.Print(std::cout);
  std::cout << "\n";
  for (const std::string& note : notes) {
    std::cout << "note: " << note << "\n";
  }
  std::cout << "\n" << MetricsHelp() << "\n";
  session.PrintClosing();
  return allFound ? 0 : kExitRunFailed;
}

// ---- tune -------------------------------------------------------------------------------------

namespace {

const OptionSpec kTuneOptions[] = {
    kPlantOption,
    {"--method", "step|oscillation|both", "which tuner to run; default both"},
    kCycleOption,
    kOutMinOption,
    kOutMaxOption,
    {"--step-height", "VALUE",
     "step tuning: output during the step, non-zero; default 20 % of the output range"},
    {"--settling-time", "SECONDS",
     "step tuning: length of the rest window in s before the step (below 65536 cycles); "
     "default 5"},
    {"--max-step-time", "SECONDS", "step tuning: longest step phase in s, 0 = no limit; default 0"},
    kSetpointOption,
    {"--max-time", "SECONDS",
     "simulated time in s after which a run without result is given up; default 3600"},
    kOutOption,
    kModuleOption,
};

}  // namespace

int TuneCommand(std::span<char* const> words) {
  const Arguments args("tune", kTuneOptions, words);
  if (args.Help()) {
    std::cout << HelpText("korvan-sim tune [OPTIONS]",
                          "Tunes a plant with KorvanStepTuning, KorvanOscillationTuning or both, "
                          "from rest, and prints the PID parameters each one finds with its "
                          "quality. Writes tune-step.csv/.svg and tune-oscillation.csv/.svg.",
                          kTuneOptions, PlantHelp() + "\n" + ExitHelp());
    return 0;
  }
  const PlantSpec plant = ReadPlantOption(args);
  const ControllerSetup controller = ReadController(args, plant);
  const std::string_view method = args.Value("--method", "both");
  if (method != "step" && method != "oscillation" && method != "both") {
    throw UsageError("--method: expected step, oscillation or both, got '" + std::string(method) +
                     "'");
  }
  TuningOptions tuning;
  tuning.setValue = ReadSetValue(args, plant, controller);
  tuning.stepHeight = kStepShare * (controller.outMax - controller.outMin);
  if (args.Has("--step-height")) {
    tuning.stepHeight = ReadNumber("--step-height", args.Value("--step-height"), "a number");
  }
  if (args.Has("--settling-time")) {
    tuning.settlingTime =
        ReadAbove("--settling-time", args.Value("--settling-time"), 0.0, "a time in s > 0");
  }
  if (args.Has("--max-step-time")) {
    tuning.maxStepTime = ReadAtLeast("--max-step-time", args.Value("--max-step-time"), 0.0,
                                     "a time in s >= 0 (0 = no limit)");
  }
  if (args.Has("--max-time")) {
    tuning.maxTime = ReadRunLength(args, "--max-time", controller);
  }
  std::vector<Method> methods;
  if (method != "oscillation") methods.push_back(Method::kStep);
  if (method != "step") methods.push_back(Method::kOscillation);

  Session session(args);
  if (method != "oscillation") RequireEntries<KorvanStepTuningInstance>(session.TheModule());
  if (method != "step") RequireEntries<KorvanOscillationTuningInstance>(session.TheModule());
  RequirePlantEntries(session.TheModule(), plant);
  session.PrintModule();
  std::cout << "plant:      " << Describe(plant) << "  (" << PlantStructure(plant) << ", "
            << FormatSeconds(plant.cycle * 1e-6) << " s task)\n"
            << "tuners:     " << FormatSeconds(controller.cycle * 1e-6) << " s task, output "
            << FormatNumber(controller.outMin) << " ... " << FormatNumber(controller.outMax)
            << "\n\n";
  Table table({"<method", "<result", "Gain", "Ti/s", "Td/s", "Tf/s", "quality", "took/s"});
  std::vector<std::string> notes;
  bool allFound = true;
  for (const Method m : methods) {
    const TuningResult tuned =
        RunTuning(m, session.TheModule(), plant, controller, tuning, session.TheProgress());
    WriteTuning(session, tuned, plant);
    const PIDParameters& p = tuned.parameters;
    if (tuned.found) {
      table.Row({MethodName(m), "found", FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime),
                 Seconds(p.DerivativeTime), Seconds(p.FilterTime),
                 FormatNumber(tuned.quality, 3) + " %", Seconds(tuned.duration)});
    } else {
      allFound = false;
      table.Row({MethodName(m), "failed", "-", "-", "-", "-", "-", Seconds(tuned.duration)});
      notes.push_back(std::string(MethodName(m)) + " tuning failed: " + tuned.failure);
    }
  }
  table.Print(std::cout);
  for (const std::string& note : notes) {
    std::cout << "note: " << note << "\n";
  }
  session.PrintClosing();
  return allFound ? 0 : kExitRunFailed;
}

// ---- loop -------------------------------------------------------------------------------------

namespace {

const OptionSpec kLoopOptions[] = {
    kPlantOption,
    kCycleOption,
    {"--gain", "VALUE", "PID Gain, >= 0; default 1"},
    {"--ti", "SECONDS", "PID IntegrationTime in s, >= 0, 0 = no integral action; default 0"},
    {"--td", "SECONDS", "PID DerivativeTime in s, >= 0, 0 = no derivative action; default 0"},
    {"--tf", "SECONDS",
     "PID FilterTime in s, >= 0 (at least one cycle for a derivative part); default 0"},
    kOutMinOption,
    kOutMaxOption,
    {"--invert", "", "reverse the control direction (Invert); default off"},
    {"--start", "VALUE", "set value before the step; the process starts at rest there; default 0"},
    kSetpointOption,
    {"--step-at", "SECONDS", "time of the set-point step in s; default 1"},
    {"--duration", "SECONDS",
     "length of the run in s; default 10 sum time constants of the plant, at least 30"},
    {"--manual", "FROM:TO:OUT",
     "manual mode from FROM to TO (s) with the output OUT; automatic again afterwards, bumpless "
     "(the integral part takes over the manual output); default none"},
    {"--hold", "FROM:TO", "hold the output from FROM to TO (s); default none"},
    kOutOption,
    kModuleOption,
};

ModeInterval ReadInterval(std::string_view option, std::string_view text, bool withOutput) {
  const std::string accepted = withOutput ? "FROM:TO:OUT, two times in s with FROM < TO and "
                                            "an output value"
                                          : "FROM:TO, two times in s with FROM < TO";
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t colon; (colon = text.find(':', begin)) != std::string_view::npos;
       begin = colon + 1) {
    parts.push_back(text.substr(begin, colon - begin));
  }
  parts.push_back(text.substr(begin));
  if (parts.size() != (withOutput ? 3U : 2U)) {
    Refuse(option, accepted, text);
  }
  ModeInterval interval;
  interval.from = ReadAtLeast(option, parts[0], 0.0, accepted);
  interval.to = ReadNumber(option, parts[1], accepted);
  if (!(interval.to > interval.from)) {
    Refuse(option, accepted, text);
  }
  if (withOutput) {
    interval.out = ReadNumber(option, parts[2], accepted);
  }
  return interval;
}

}  // namespace

int LoopCommand(std::span<char* const> words) {
  const Arguments args("loop", kLoopOptions, words);
  if (args.Help()) {
    std::cout << HelpText(
        "korvan-sim loop [OPTIONS]",
        "Runs a closed loop of KorvanPID and a plant with given PID parameters, output limits "
        "and modes: a set-point step from --start to --setpoint at --step-at, and the plant's "
        "load step (keys load and load_at) if it has one. Prints overshoot, rise time, 2 % "
        "settling time and IAE, and writes loop.csv and loop.svg.",
        kLoopOptions, PlantHelp() + "\n" + MetricsHelp() + "\n\n" + ExitHelp());
    return 0;
  }
  const PlantSpec plant = ReadPlantOption(args);
  ControllerSetup controller = ReadController(args, plant);
  controller.invert = args.Has("--invert");
  LoopSetup setup;
  setup.name = "loop";
  const auto time = [&](std::string_view option, double fallback) {
    return args.Has(option) ? ReadAtLeast(option, args.Value(option), 0.0, "a time in s >= 0")
                            : fallback;
  };
  setup.parameters.Gain = static_cast<REAL>(
      args.Has("--gain") ? ReadAtLeast("--gain", args.Value("--gain"), 0.0, "a gain >= 0") : 1.0);
  setup.parameters.IntegrationTime = static_cast<REAL>(time("--ti", 0.0));
  setup.parameters.DerivativeTime = static_cast<REAL>(time("--td", 0.0));
  setup.parameters.FilterTime = static_cast<REAL>(time("--tf", 0.0));
  setup.startValue =
      args.Has("--start") ? ReadNumber("--start", args.Value("--start"), "a number") : 0.0;
  setup.setValue = ReadSetValue(args, plant, controller);
  setup.stepAt = time("--step-at", kEventAt);
  setup.duration = args.Has("--duration") ? ReadRunLength(args, "--duration", controller)
                                          : DefaultLoopDuration(plant);
  setup.load = plant.load;
  setup.loadAt = plant.loadAt.value_or(setup.duration / 2.0);
  if (args.Has("--manual")) {
    setup.manual = ReadInterval("--manual", args.Value("--manual"), true);
  }
  if (args.Has("--hold")) {
    setup.hold = ReadInterval("--hold", args.Value("--hold"), false);
  }

  Session session(args);
  RequireEntries<KorvanPIDInstance>(session.TheModule());
  RequirePlantEntries(session.TheModule(), plant);
  session.PrintModule();
  std::cout << "plant:      " << Describe(plant) << "  (" << PlantStructure(plant) << ", "
            << FormatSeconds(plant.cycle * 1e-6) << " s task)\n"
            << "controller: KorvanPID in a " << FormatSeconds(controller.cycle * 1e-6)
            << " s task, " << Parameters(setup.parameters) << ", output "
            << FormatNumber(controller.outMin) << " ... " << FormatNumber(controller.outMax)
            << (controller.invert ? ", inverted" : "") << "\n\n";
  const LoopRun run = RunAndJudge(session, plant, controller, "loop", setup);
  std::string title = "PID loop";
  Table table({"<event", "overshoot", "peak dev", "rise/s", "settle/s", "IAE"});
  if (setup.setValue != setup.startValue) {
    table.Row({"set point " + FormatNumber(setup.startValue) + " -> " +
                   FormatNumber(setup.setValue) + " at " + Seconds(setup.stepAt) + " s",
               Optional(run.setPoint.overshoot, " %"), "-", Optional(run.setPoint.riseTime),
               Optional(run.setPoint.settlingTime), FormatNumber(run.setPoint.iae, 4)});
    title += ": set-point step";
  }
  if (run.load) {
    table.Row({"load " + FormatNumber(setup.load) + " at " + Seconds(setup.loadAt) + " s", "-",
               Optional(run.load->peakDeviation), "-", Optional(run.load->settlingTime),
               FormatNumber(run.load->iae, 4)});
    title += run.setPoint.overshoot ? " and load step" : ": load step";
  }
  table.Print(std::cout);
  for (const std::string& note : run.result.notes) {
    std::cout << "note: " << note << "\n";
  }
  WriteLoop(session, run, title, plant);
  std::cout << "\n" << MetricsHelp() << "\n";
  session.PrintClosing();
  return 0;
}

// ---- pwm --------------------------------------------------------------------------------------

namespace {

const OptionSpec kPwmOptions[] = {
    {"--demands", "LIST",
     "demanded duty cycles in %, one per channel, comma-separated, V*N for N channels of V; "
     "1 ... 500 channels; <= 0 is off, >= 100 on; default 80,60,40"},
    {"--powers", "LIST",
     "power of each channel (any unit), one value for all or one per channel; \"none\" passes "
     "no array; default 1000"},
    {"--max-power", "VALUE",
     "power limit of all channels together, same unit; \"off\" switches the power limitation "
     "off; default 1500"},
    {"--period", "SECONDS", "common PWM period in s, above the cycle time; default 0.1"},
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

}  // namespace

int PwmCommand(std::span<char* const> words) {
  const Arguments args("pwm", kPwmOptions, words);
  if (args.Help()) {
    std::cout << HelpText(
        "korvan-sim pwm [OPTIONS]",
        "Runs KorvanPWMSchedule for one period over a set of channels and prints each "
        "channel's duty cycle in force and its pulse pattern, one letter per task cycle (H on, "
        "L off), with RequiredPower and TotalPower. Writes pwm.svg, a timing diagram. The "
        "defaults are three channels of power 1000 at 80, 60 and 40 % under a limit of 1500.",
        kPwmOptions, ExitHelp());
    return 0;
  }
  PwmSetup setup;
  const std::string_view demandsAccepted =
      "a comma-separated list of duty cycles in %, such as 80,60,40 or 50*20";
  for (const double demand :
       ReadList("--demands", args.Value("--demands", "80,60,40"), demandsAccepted)) {
    setup.demands.push_back(static_cast<REAL>(demand));
  }
  if (setup.demands.size() > kMostChannels) {
    throw UsageError("--demands: at most " + std::to_string(kMostChannels) + " channels, got " +
                     std::to_string(setup.demands.size()));
  }
  const std::string_view powers = args.Value("--powers", "1000");
  if (powers != "none") {
    const std::vector<double> values = ReadList(
        "--powers", powers, "a comma-separated list of powers, one for all or one per channel");
    if (values.size() != 1 && values.size() != setup.demands.size()) {
      throw UsageError("--powers: expected one power for all channels or one per channel (" +
                       std::to_string(setup.demands.size()) + "), got " +
                       std::to_string(values.size()));
    }
    for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
      setup.powers.push_back(static_cast<REAL>(values[values.size() == 1 ? 0 : channel]));
    }
  }
  const std::string_view maxPower = args.Value("--max-power", "1500");
  if (maxPower != "off") {
    setup.maxPower = ReadNumber("--max-power", maxPower, "a power, or off");
  }
  setup.cycle = ReadCycle("--cycle", args.Value("--cycle", kDefaultCycle));
  setup.period = ReadAbove("--period", args.Value("--period", "0.1"), 0.0, "a period in s > 0");
  if (setup.period / (setup.cycle * 1e-6) > kMostCallsPerPeriod) {
    throw UsageError("--period: at most " + WholeNumber(kMostCallsPerPeriod) +
                     " task cycles per period, so that the pattern can be shown; got " +
                     FormatNumber(setup.period / (setup.cycle * 1e-6)));
  }
  setup.minPulse =
      ReadAtLeast("--min-pulse", args.Value("--min-pulse", "0"), 0.0, "a time in s >= 0");
  setup.minPause =
      ReadAtLeast("--min-pause", args.Value("--min-pause", "0"), 0.0, "a time in s >= 0");
  const std::string_view mode = args.Value("--mode", "move");
  if (mode != "move" && mode != "split") {
    throw UsageError("--mode: expected move or split, got '" + std::string(mode) + "'");
  }
  setup.mode = mode == "split" ? 1 : 0;

  Session session(args);
  RequireEntries<KorvanPWMScheduleInstance>(session.TheModule());
  session.PrintModule();
  const PwmResult result = RunPwm(session.TheModule(), setup, session.TheProgress());
  const std::size_t calls = result.patterns.empty() ? 0 : result.patterns[0].size();
  std::cout << "schedule:   " << setup.demands.size() << " channels, period "
            << FormatSeconds(setup.period) << " s, cycle " << FormatSeconds(setup.cycle * 1e-6)
            << " s: " << calls << " calls per period; mode " << mode << "\n\n";
  Table table({"channel", "demand %", "in force %", "power", "<pattern (H on, L off)"});
  for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
    table.Row({std::to_string(channel), FormatNumber(setup.demands[channel], 4),
               FormatNumber(result.dutyCycles[channel], 4),
               setup.powers.empty() ? "-" : FormatNumber(setup.powers[channel]),
               result.patterns[channel]});
  }
  table.Print(std::cout);
  std::cout << "\n";
  if (result.limitationActive) {
    std::cout << "RequiredPower " << FormatNumber(result.requiredPower) << "  TotalPower "
              << FormatNumber(result.totalPower) << "  MaxPower " << FormatNumber(*setup.maxPower)
              << "  PowerLimited " << (result.powerLimited ? "TRUE" : "FALSE") << "\n";
  } else {
    std::cout << "power limitation off: RequiredPower " << FormatNumber(result.requiredPower)
              << ", TotalPower " << FormatNumber(result.totalPower) << "\n";
  }
  for (const std::string& note : result.notes) {
    std::cout << "note: " << note << "\n";
  }
  WritePwmDiagram(session.File("pwm.svg"), setup, result);
  session.PrintClosing();
  return 0;
}

}  // namespace korvan::sim
