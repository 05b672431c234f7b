// korvan-sim end to end: the program is run as a user runs it, in a fresh folder, and its exit
// status, terminal output and files are checked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/status.hpp"
#include "tests/support/test_support.hpp"
#include "tools/sim/status_text.hpp"

namespace {

namespace fs = std::filesystem;

// The terminal names a code by its value, severity and meaning.
TEST(SimStatusText, DescribesACodeFromTheLibraryList) {
  // The whole string is compared, so the eight upper-case hex digits, the severity word and the
  // wording are all pinned: rewording a meaning in the status list means changing it here too.
  EXPECT_EQ(korvan::sim::DescribeStatus(korvan::kErrOscillationTooFast),
            "0xC0F0042A (error: the relay oscillation is too fast: its period is below ten "
            "cycle times)");
  // A code missing from the list still shows its value, so the user has something to look up.
  EXPECT_EQ(korvan::sim::DescribeStatus(0x12345678),
            "0x12345678 (unknown: not a status code of this library)");
}

#ifdef KORVAN_SIM_PATH

// The status starts at -1, which no exit status can equal (they run from 0 to 255), so a run that
// never started cannot pass for a finished one.
struct Result {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// A folder of its own for each test, removed afterwards.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "korvan-sim-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's in place, so the pattern must be a
    // writable string and not a literal.
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() {
    // The overload with an error code does not throw. An exception leaving a destructor would end
    // the whole test program, while a folder that cannot be removed is merely left behind.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would own the same directory, and whichever was destroyed first would delete it from
  // under the other.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // The reference is valid only as long as the Folder itself, so each test keeps its Folder in a
  // local variable until its last file check.
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Within single quotes the shell takes spaces, '$' and '*' literally. The text must not contain a
// single quote, which would end the quoting early.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs the program with `arguments` (shell words) in `folder`.
Result Sim(const std::string& arguments, const fs::path& folder) {
  // The 'cd' happens in the child shell, so the test's own current folder stays as it is, and '&&'
  // keeps the program from running elsewhere if the folder cannot be entered. The arguments go in
  // unquoted for the shell to split: callers quote a value with spaces themselves, as in --plant
  // 'K=1 T1=1'. popen passes on stdout only, hence 2>&1.
  const std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(KORVAN_SIM_PATH) +
                              " " + arguments + " 2>&1";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  std::size_t read = 0;
  // The pipe is read to its end before pclose: a program with more output than the pipe holds
  // would otherwise block or be cut off while writing.
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.append(buffer, read);
  }
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit status: on Linux, exit status 2 arrives as 512.
  // WEXITSTATUS has a meaning only when WIFEXITED holds, so any other ending is reported as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The blocks land one by one: a test whose run needs an entry the module lacks is skipped.
bool ModuleExports(const std::vector<const char*>& entries, std::string& missing) {
  // Lazy binding: the platform services stay unresolved, the entries are only looked up.
  void* module = dlopen(KORVAN_MODULE_PATH, RTLD_LAZY | RTLD_LOCAL);
  // A module that cannot be loaded counts as missing entries, so the tests that ask here are
  // skipped and not failed, and the skip message says why.
  if (module == nullptr) {
    missing = "the module itself";
    return false;
  }
  // The loop goes on after the first gap so that the skip message lists them all, as in
  // "KorvanPID, KorvanPT2". The caller must pass `missing` in empty, because names are appended to
  // it and its emptiness is the result.
  for (const char* entry : entries) {
    if (dlsym(module, entry) == nullptr) {
      missing += std::string(missing.empty() ? "" : ", ") + entry;
    }
  }
  dlclose(module);
  return missing.empty();
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would run on. The arguments become the
// braced list that fills the vector, and the do-while makes the whole a single statement with its
// own scope for `missing`.
#define KORVAN_REQUIRE_ENTRIES(...)                                       \
  do {                                                                    \
    std::string missing;                                                  \
    if (!ModuleExports({__VA_ARGS__}, missing)) {                         \
      GTEST_SKIP() << "the module does not export " << missing << " yet"; \
    }                                                                     \
  } while (false)

// A file that cannot be opened gives an empty string and no error, so callers notice it through
// the text they expect to find.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A newline at the end of the text adds no empty line, but blank lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Runs of blanks count as one separator, so the padding of a table does not matter, but a label
// such as "set point" takes two places.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream stream(line);
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

// Parses each file as XML with python3's parser; empty when all are well-formed.
std::string XmlProblems(const std::vector<fs::path>& files) {
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) {
    return "";  // no parser on this machine; the other checks still hold
  }
  // One python3 process parses every file. The line break inside the quoted script is needed
  // because Python does not allow a 'for' after a semicolon. A file that is not well-formed raises
  // an exception, which prints a traceback and gives a non-zero exit status.
  std::string command =
      "python3 -c 'import sys, xml.dom.minidom\nfor f in sys.argv[1:]: "
      "xml.dom.minidom.parse(f)' ";
  for (const fs::path& file : files) {
    command += Quoted(file.string()) + " ";
  }
  FILE* pipe = popen((command + "2>&1").c_str(), "r");
  std::string problems;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    problems += buffer;
  }
  // The null test comes first so that pclose is never called without a pipe. The added text makes
  // the result non-empty even when the parser failed without printing anything.
  if (pipe == nullptr || pclose(pipe) != 0) {
    problems += " (xml parse failed)";
  }
  return problems;
}

// The members stand in the order of the file's columns; ReadCsv fills them by position and does
// not look at the header's names.
struct CsvRow {
  double time, setValue, actualValue, processValue, output, load;
};

std::vector<CsvRow> ReadCsv(const fs::path& path) {
  std::vector<CsvRow> rows;
  const std::vector<std::string> lines = Lines(ReadFile(path));
  // Starting at 1 skips the header line. An empty or missing file has no lines at all, so it gives
  // no rows.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    CsvRow row{};
    double* fields[] = {&row.time,         &row.setValue, &row.actualValue,
                        &row.processValue, &row.output,   &row.load};
    std::istringstream line(lines[i]);
    std::string field;
    for (double* value : fields) {
      // An empty column becomes NAN and not 0, so that a later EXPECT_NEAR on it fails, since no
      // comparison with NAN holds. Text that is no number makes std::stod throw.
      std::getline(line, field, ',');
      *value = field.empty() ? NAN : std::stod(field);
    }
    rows.push_back(row);
  }
  return rows;
}

// The number must fill the whole text, so "-" and "1.5s" are refused. The isfinite test is needed
// because from_chars also accepts "nan" and "inf".
bool IsNumber(const std::string& text) {
  double value = 0.0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && failure == std::errc{} && end == text.data() + text.size() &&
         std::isfinite(value);
}

// ---- The main job ----------------------------------------------------------------------------

TEST(SimMainJob, TunesBothWaysPrintsTheTableAndWritesSettlingLoops) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID", "KorvanPT2",
                         "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;

  const std::vector<std::string> lines = Lines(run.output);
  // rfind with position 0 looks at the start of the line only, so comparing its result with 0
  // means "begins with".
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("tuner", 0) == 0;
  });
  ASSERT_NE(header, lines.end()) << run.output;
  for (const char* column :
       {"Gain", "Ti/s", "Td/s", "Tf/s", "quality", "overshoot", "rise/s", "settle/s", "IAE"}) {
    EXPECT_NE(header->find(column), std::string::npos) << column;
  }
  for (const char* tuner : {"step", "oscillation"}) {
    // The search starts at the header, so a message above the table that begins with the tuner's
    // name is not taken for its row. The added blank keeps a longer word with the same beginning
    // from matching.
    const auto row = std::find_if(header, lines.end(), [&](const std::string& line) {
      return line.rfind(std::string(tuner) + " ", 0) == 0;
    });
    ASSERT_NE(row, lines.end()) << tuner << "\n" << run.output;
    // The load row stands directly below the tuner's row; it must exist before it is dereferenced
    // two lines on.
    ASSERT_NE(row + 1, lines.end());
    const std::vector<std::string> setPoint = Words(*row);
    const std::vector<std::string> load = Words(*(row + 1));
    // tuner, Gain, Ti, Td, Tf, quality "%", "set point", overshoot "%", "-", rise, settle, IAE
    ASSERT_EQ(setPoint.size(), 15U) << *row;
    // Counted from 0, the words left out are the texts: 6 and 10 are "%", 7 and 8 are "set" and
    // "point", and 11 is "-".
    for (const std::size_t column : {1U, 2U, 3U, 4U, 5U, 9U, 12U, 13U, 14U}) {
      EXPECT_TRUE(IsNumber(setPoint[column])) << tuner << ": '" << setPoint[column] << "'";
    }
    EXPECT_GT(std::stod(setPoint[1]), 0.0) << "a gain was found";
    // "load", "-", peak, "-", settle, IAE: the load step settles too.
    ASSERT_EQ(load.size(), 6U) << *(row + 1);
    EXPECT_EQ(load[0], "load");
    EXPECT_TRUE(IsNumber(load[2]) && IsNumber(load[4]) && IsNumber(load[5])) << *(row + 1);
  }
  EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
  // The number of requests is part of the expected text, so a run that asks for platform memory
  // more or less often fails here, as does one that keeps some.
  EXPECT_NE(run.output.find("platform memory: 6 requests, all released"), std::string::npos)
      << run.output;

  // The files go to korvan-sim-out/ in the current folder, and the terminal says where.
  const fs::path out = folder.Path() / "korvan-sim-out";
  // canonical resolves symbolic links, which the temporary folder's path may contain, to match the
  // resolved path that the program prints. It throws if the folder does not exist.
  EXPECT_NE(run.output.find(fs::canonical(out).string()), std::string::npos) << run.output;
  std::vector<fs::path> charts;
  for (const char* run_name :
       {"tune-step", "tune-oscillation", "loop-step-setpoint", "loop-step-load",
        "loop-oscillation-setpoint", "loop-oscillation-load"}) {
    const fs::path csv = out / (std::string(run_name) + ".csv");
    const fs::path svg = out / (std::string(run_name) + ".svg");
    ASSERT_TRUE(fs::exists(csv) && fs::exists(svg)) << run_name;
    charts.push_back(svg);
    const std::string chart = ReadFile(svg);
    for (const char* label : {"time / s", "process value", "actual value", "<polyline"}) {
      EXPECT_NE(chart.find(label), std::string::npos) << run_name << ": " << label;
    }
    const std::vector<CsvRow> rows = ReadCsv(csv);
    // This has to stop the test: the loop below starts at size() - 100, which would wrap round to
    // a huge index with fewer rows.
    ASSERT_GT(rows.size(), 100U) << run_name;
    // Only the closed-loop runs have to settle; the tuning runs are checked for their files,
    // labels and length alone.
    if (std::string(run_name).rfind("loop-", 0) == 0) {
      // Settled, read off the time series itself: the last second lies within 2 % of the
      // set value, and the chart shows the controller output.
      EXPECT_NE(chart.find("controller output"), std::string::npos) << run_name;
      EXPECT_NE(chart.find("set value"), std::string::npos) << run_name;
      // One hundred rows make up the last second, so a row stands for 0.01 s. The tolerance scales
      // with the set value: at 50 the process value may lie between 49 and 51.
      for (std::size_t i = rows.size() - 100; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].processValue, rows[i].setValue, 0.02 * std::fabs(rows[i].setValue))
            << run_name << " at " << rows[i].time << " s";
      }
    }
  }
  EXPECT_EQ(XmlProblems(charts), "");
}

// ---- Refused input ---------------------------------------------------------------------------

struct RefusedInput {
  const char* name;
  // Passed to the shell as they are, so the inner single quotes keep a plant of several keys
  // together as one argument.
  const char* arguments;
  const char* message;  // the one line names the option and what it accepts
};

class SimRefusesInput : public testing::TestWithParam<RefusedInput> {};

TEST_P(SimRefusesInput, WithOneLineNamingTheOptionAndStatusTwo) {
  const Folder folder;
  const Result run = Sim(GetParam().arguments, folder.Path());
  // Exit status 2 stands for input refused before anything runs; a block that refuses during the
  // run gives 1, as SimShowsBlockRefusal checks.
  EXPECT_EQ(run.status, 2) << run.output;
  // Exactly one newline means that the message is a single, finished line with no usage text after
  // it.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(folder.Path() / "korvan-sim-out")) << "nothing written";
}

// Several cases sit just past a limit: 50*501 asks for 501 channels where 500 are allowed,
// 0.0000015 s is 1.5 microseconds, and 30:20:50 ends before it begins. 'nan' is tried because
// common number parsers accept it. /etc/hostname is named as a file that is no shared library, so
// it is the loading that has to fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimRefusesInput,
    testing::Values(
        RefusedInput{"UnknownOption", "--speed 3", "unknown option '--speed'"},
        RefusedInput{"UnknownOptionOfACommand", "tune --gain 1",
                     "unknown option '--gain' of 'tune'"},
        RefusedInput{"StrayArgument", "loop fast", "unexpected argument 'fast'"},
        RefusedInput{"MissingValue", "--cycle", "--cycle: needs a value"},
        RefusedInput{"OptionTwice", "--cycle 0.01 --cycle 0.02", "--cycle: given twice"},
        RefusedInput{"MalformedPlant", "--plant 'K2 T1=5'", "--plant: expected KEY=VALUE"},
        RefusedInput{"UnknownPlantKey", "--plant 'K=2 T3=1'", "--plant: unknown key 'T3'"},
        RefusedInput{"NegativeTimeConstant", "tune --plant 'K=2 T1=-5'",
                     "--plant T1: expected a time constant in s >= 0, got '-5'"},
        RefusedInput{"NegativeDeadTime", "--plant 'L=-0.5'", "--plant L: expected a dead time"},
        RefusedInput{"ZeroGain", "--plant K=0", "--plant K: expected a non-zero number"},
        RefusedInput{"NotANumber", "--plant T2=nan", "--plant T2: expected"},
        RefusedInput{"ZeroCycleTime", "--cycle 0", "--cycle: expected a cycle time in seconds > 0"},
        RefusedInput{"CycleOfAFractionOfAMicrosecond", "loop --cycle 0.0000015",
                     "--cycle: expected a cycle time"},
        RefusedInput{"ZeroPlantCycleTime", "--plant 'K=1 dt=0'", "--plant dt: expected a cycle"},
        RefusedInput{"NegativeIntegrationTime", "loop --ti -1", "--ti: expected a time in s >= 0"},
        RefusedInput{"NegativeGain", "loop --gain -2", "--gain: expected a gain >= 0"},
        RefusedInput{"BackwardManualInterval", "loop --manual 30:20:50",
                     "--manual: expected FROM:TO:OUT"},
        RefusedInput{"UnknownMethod", "tune --method relay",
                     "--method: expected step, oscillation or both"},
        RefusedInput{"ZeroSettlingTime", "tune --settling-time 0",
                     "--settling-time: expected a time in s > 0"},
        RefusedInput{"MoreThan500Channels", "pwm --demands 50*501",
                     "--demands: at most 500 channels, got 501"},
        RefusedInput{"PowersNotMatchingChannels", "pwm --demands 10,20,30 --powers 1,2",
                     "--powers: expected one power for all channels or one per channel"},
        RefusedInput{"UnknownPwmMode", "pwm --mode centre", "--mode: expected move or split"},
        RefusedInput{"ModuleThatIsNoLibrary", "--module /etc/hostname",
                     "--module: cannot load the module /etc/hostname"}),
    korvan::test::CaseName{});

// ---- Blocks that refuse ----------------------------------------------------------------------

struct BlockRefusal {
  const char* name;
  const char* arguments;
  std::vector<const char*> entries;  // what the run needs from the module
  const char* message;               // the block's status code and its meaning
};

class SimShowsBlockRefusal : public testing::TestWithParam<BlockRefusal> {};

TEST_P(SimShowsBlockRefusal, WithItsStatusCodeAndMeaning) {
  std::string missing;
  // KORVAN_REQUIRE_ENTRIES takes its names as written arguments; here they come from the parameter
  // at run time, so its steps are spelled out.
  if (!ModuleExports(GetParam().entries, missing)) {
    GTEST_SKIP() << "the module does not export " << missing << " yet";
  }
  const Folder folder;
  const Result run = Sim(GetParam().arguments, folder.Path());
  EXPECT_EQ(run.status, 1) << run.output;
  // The message is searched for as a part of the output, so a case may give only its beginning, up
  // to the status code.
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
}

// The numbers place each run at or past a limit: the output limits are equal at 50; T1 is half the
// plant cycle of 0.001 s; a dead time of 20 s is 20000 of those cycles where 10000 are allowed;
// the PWM period equals the cycle. The entries follow the plant: one time constant needs
// KorvanPT1, two need KorvanPT2, and a dead time adds KorvanTimeDelay.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimShowsBlockRefusal,
    testing::Values(
        BlockRefusal{"PidOutputLimits",
                     "loop --out-min 50 --out-max 50 --duration 2",
                     {"KorvanPID", "KorvanPT2", "KorvanTimeDelay"},
                     "KorvanPID refused the controller parameters: 0xC0F0000B (error: PID: "
                     "MinOut >= MaxOut)"},
        BlockRefusal{"LagBelowThePlantCycle",
                     "loop --plant 'K=1 T1=0.0005 T2=1' --duration 2",
                     {"KorvanPID", "KorvanPT2"},
                     "KorvanPT2 refused the plant \"K=1 T1=0.0005 T2=1\" at a plant task cycle "
                     "of 0.001 s: 0xC0F00415"},
        BlockRefusal{"DeadTimeOfMoreThan10000Cycles",
                     "loop --plant 'K=1 T1=1 L=20' --duration 2",
                     {"KorvanPID", "KorvanPT1", "KorvanTimeDelay"},
                     "KorvanTimeDelay refused the plant \"K=1 T1=1 L=20\" at a plant task cycle "
                     "of 0.001 s: 0xC0F0000C (error: time delay: DelayTime longer than 10000 "
                     "cycles)"},
        BlockRefusal{"RelayOscillationTooFast",
                     "tune --method oscillation --plant T1=1 --cycle 0.1",
                     {"KorvanOscillationTuning", "KorvanPT1"},
                     "oscillation tuning failed: stopped: 0xC0F0042A (error: the relay "
                     "oscillation is too fast"},
        BlockRefusal{"StepHeightZero",
                     "tune --method step --step-height 0",
                     {"KorvanStepTuning", "KorvanPT2", "KorvanTimeDelay"},
                     "step tuning failed: did not start: 0x80F0042D"},
        BlockRefusal{"PwmPeriodNotAboveTheCycle",
                     "pwm --period 0.01 --cycle 0.01",
                     {"KorvanPWMSchedule"},
                     "KorvanPWMSchedule refused the schedule's parameters: 0xC0F00426"}),
    korvan::test::CaseName{});

// ---- Step tuning under measurement noise -----------------------------------------------------

// The gain the step tuner prints for `plant`, read from the column named Gain.
double StepTunerGain(const std::string& plant, const fs::path& folder) {
  const Result run = Sim("tune --method step --plant " + Quoted(plant), folder);
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a function
  // returning double cannot do.
  EXPECT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(" Gain ") != std::string::npos;
  });
  // If no header was found, this search runs over an empty range and gives the end as well, so the
  // one check below covers both iterators before either is dereferenced.
  const auto row = std::find_if(
      header, lines.end(), [](const std::string& line) { return line.rfind("step ", 0) == 0; });
  if (row == lines.end()) {
    ADD_FAILURE() << "no step row\n" << run.output;
    return NAN;
  }
  const std::vector<std::string> names = Words(*header);
  const std::vector<std::string> values = Words(*row);
  // The position in the header serves as the position in the row, which holds as long as each
  // column to the left of Gain is a single word in both lines.
  const auto column =
      static_cast<std::size_t>(std::find(names.begin(), names.end(), "Gain") - names.begin());
  // A missing or unreadable gain becomes NAN, with which the caller's EXPECT_NEAR cannot pass.
  return column < values.size() && IsNumber(values[column]) ? std::stod(values[column]) : NAN;
}

// Noise in the dead time of the default plant does not end the step early: the gain found is
// that of the noise-free run.
TEST(SimTune, StepTunerFindsTheNoiseFreeGainUnderNoise) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanPT2", "KorvanTimeDelay");
  const Folder folder;
  const double clean = StepTunerGain("K=2 T1=5 T2=1 L=0.5", folder.Path());
  const double noisy = StepTunerGain("K=2 T1=5 T2=1 L=0.5 noise=0.05", folder.Path());
  // The margin is a tenth of the noise-free gain: if that were 4, the noisy run could give 3.6 to
  // 4.4.
  EXPECT_NEAR(noisy, clean, 0.1 * clean);
}

// ---- The PWM schedule ------------------------------------------------------------------------

// Three channels of power 1000 under a limit of 1500, demands 80, 60 and 40 %: the demands are
// scaled to 1500 / 1800, and the pulses are placed one behind the other, the second moved to the
// period end because it no longer fits behind the first.
TEST(SimPwm, ThreeChannelsReproduceTheSchedulesPatternsAndPowers) {
  KORVAN_REQUIRE_ENTRIES("KorvanPWMSchedule");
  const Folder folder;
  // The single power holds for all three channels. The --out option replaces the usual
  // korvan-sim-out, so the diagram is looked for in pwm/ below.
  const Result run = Sim(
      "pwm --demands 80,60,40 --powers 1000 --max-power 1500 --period 0.1 --cycle 0.01 --out pwm",
      folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  // Worked through: 1000 * (0.8 + 0.6 + 0.4) requires 1800, and 80 * 1500 / 1800 = 66.67; likewise
  // 60 gives 50 and 40 gives 33.33. A period of 0.1 s at a cycle of 0.01 s has ten places. The
  // pulses last 6.67, 5 and 3.33 cycles and show as 7, 5 and 4 H, a begun cycle counting as a
  // whole one. Behind the first pulse only 3.33 cycles are left, too few for the second's 5.
  const struct {
    const char* demand;
    const char* inForce;
    const char* pattern;
  } channels[] = {
      {"80", "66.67", "HHHHHHHLLL"}, {"60", "50", "LLLLLHHHHH"}, {"40", "33.33", "HHHHLLLLLL"}};
  const std::vector<std::string> lines = Lines(run.output);
  for (std::size_t channel = 0; channel < std::size(channels); ++channel) {
    // The word count is tested along with the channel number, so another line that happens to
    // begin with the same digit is not taken for the channel's row.
    const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      const std::vector<std::string> words = Words(line);
      return words.size() == 5 && words[0] == std::to_string(channel);
    });
    ASSERT_NE(row, lines.end()) << "channel " << channel << "\n" << run.output;
    EXPECT_EQ(Words(*row), (std::vector<std::string>{
                               std::to_string(channel), channels[channel].demand,
                               channels[channel].inForce, "1000", channels[channel].pattern}));
  }
  EXPECT_NE(run.output.find("RequiredPower 1800  TotalPower 1500  MaxPower 1500  PowerLimited "
                            "TRUE"),
            std::string::npos)
      << run.output;
  const fs::path diagram = folder.Path() / "pwm" / "pwm.svg";
  ASSERT_TRUE(fs::exists(diagram));
  EXPECT_NE(ReadFile(diagram).find("time in the period / ms"), std::string::npos);
  EXPECT_EQ(XmlProblems({diagram}), "");
}

// ---- The module is loaded at run time ---------------------------------------------------------

// A copy of the library elsewhere, under another name, is the module that runs: the program
// names the file the dynamic loader opened, and has no link-time dependency on the library.
TEST(SimModule, IsTheLibraryNamedByModuleLoadedAtRunTime) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID", "KorvanPT2", "KorvanTimeDelay");
  const Folder folder;
  // The name differs from the library's own, so finding it in the output shows that --module was
  // followed and not a default path.
  const fs::path copy = folder.Path() / "another-build-of-korvan.so";
  fs::copy_file(KORVAN_MODULE_PATH, copy);
  const Result run =
      Sim("loop --gain 1 --ti 5 --duration 5 --module " + Quoted(copy.string()), folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(
      run.output.find("module:     " + fs::canonical(copy).string() + " (opened at run time)"),
      std::string::npos)
      << run.output;

  // readelf -d lists the program's dynamic section, in which each library it was linked against
  // has a NEEDED entry.
  FILE* pipe = popen(("readelf -d " + Quoted(KORVAN_SIM_PATH) + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string dynamic;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    dynamic += buffer;
  }
  // Without readelf the shell's exit status is not 0, and the test fails here instead of passing
  // on a list it never got.
  ASSERT_EQ(pclose(pipe), 0) << dynamic;
  // The listing must contain some NEEDED entry; otherwise the absence of libkorvan checked next
  // would prove nothing.
  EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libkorvan"), std::string::npos) << dynamic;
}

// The program's help explains every option of every command, with a default.
TEST(SimHelp, EveryCommandExplainsItsOptions) {
  const Folder folder;
  // The blank at the end separates the command from "--help"; the empty string asks for the help
  // of the program without a command.
  for (const char* command : {"", "tune ", "loop ", "pwm "}) {
    const Result run = Sim(std::string(command) + "--help", folder.Path());
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.output.find("usage: korvan-sim"), std::string::npos) << command;
    // These three options are common to all the commands, so the same list can be checked for
    // each.
    for (const char* option : {"--out DIR", "--module PATH", "--cycle SECONDS"}) {
      EXPECT_NE(run.output.find(option), std::string::npos) << command << option;
    }
  }
  // Checked once after all four runs: asking for help must not start a job or create its output
  // folder.
  EXPECT_FALSE(fs::exists(folder.Path() / "korvan-sim-out"));
}

#endif  // KORVAN_SIM_PATH

}  // namespace
