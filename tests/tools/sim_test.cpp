// korvan-sim end to end: the program is run as a user runs it, in a fresh folder, and its exit
// status, terminal output and files are checked.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "frame/status.hpp"
#include "korvan.h"
#include "korvan_status.h"
#include "tests/support/test_support.hpp"
#include "tools/sim/status_text.hpp"

namespace {

namespace fs = std::filesystem;

// The terminal names a code by its value, severity and meaning.
TEST(SimStatusText, DescribesACodeFromTheLibraryList) {
  EXPECT_EQ(korvan::sim::DescribeStatus(korvan::kErrOscillationTooFast),
            "0xC0F0042A (error: the relay oscillation is too fast: it is the task's own, in a run "
            "that saw no noise, outliers or disturbance: its period is a few cycle times (below "
            "ten, locked to the task), or below 27.5 and no dead time of the process shows at "
            "this cycle (the value turns within a cycle time of each switch); use a faster task "
            "or the step test)");
  EXPECT_EQ(korvan::sim::DescribeStatus(0x12345678),
            "0x12345678 (unknown: not a status code of this library)");
}

// The fields a status is about that are not finite, from records filled by hand: the inputs with
// the input warning, NaN parameters with any refusal, and an infinite parameter only where the
// code is about it, as an infinite output limit may be taken as "no limit".
TEST(SimStatusText, NamesTheFieldsThatAreNotFinite) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const auto pid = [&](DINT code) {
    KorvanPIDInstance record;
    std::memset(&record, 0, sizeof record);
    record.StatusCode = code;
    record.Gain = kNaN;
    record.MaxOut = kInf;
    record.SetValue = -kInf;
    record.ActValue = kNaN;
    return record;
  };
  const auto named = [](const auto& record) {
    return korvan::host::NotFiniteFields(
        korvan::host::DescriptionOf<std::remove_cvref_t<decltype(record)>>(), &record);
  };
  EXPECT_EQ(named(pid(KorvanErrParameterNotFinite)), "Gain is NaN, MaxOut is +Inf");
  EXPECT_EQ(named(pid(KorvanWarnParameterNotFinite)), "Gain is NaN, MaxOut is +Inf");
  EXPECT_EQ(named(pid(KorvanErrPidGainNegative)), "Gain is NaN");
  EXPECT_EQ(named(pid(KorvanWarnPidOutputLimits)), "Gain is NaN, MaxOut is +Inf");
  EXPECT_EQ(named(pid(KorvanWarnRecordLocked)), "Gain is NaN");
  EXPECT_EQ(named(pid(KorvanWarnInputNotFinite)), "SetValue is -Inf, ActValue is NaN");
  EXPECT_EQ(named(pid(0)), "");
  EXPECT_EQ(named(pid(0x12345678)), "");

  KorvanPT1Instance pt1;
  std::memset(&pt1, 0, sizeof pt1);
  pt1.TimeConstant = -kInf;
  pt1.StatusCode = KorvanInfoTimeConstant1Zero;
  EXPECT_EQ(named(pt1), "");  // information is no refusal
  pt1.StatusCode = KorvanErrTimeConstant1Invalid;
  EXPECT_EQ(named(pt1), "TimeConstant is -Inf");

  // Array elements by index; the meaning names the field in any case ("denominator").
  KorvanTransferFcnInstance tf;
  std::memset(&tf, 0, sizeof tf);
  tf.Numerator[1] = kNaN;
  tf.Denominator[2] = -kInf;
  tf.StatusCode = KorvanErrDenominatorNegligible;
  EXPECT_EQ(named(tf), "Numerator[1] is NaN, Denominator[2] is -Inf");

  // The terminal's text, and the C entry for the other fronts: by block name, cut to the buffer
  // with the whole length returned.
  const KorvanPIDInstance refused = pid(KorvanErrParameterNotFinite);
  EXPECT_EQ(korvan::sim::DescribeStatus(refused),
            "0xC0F00436 (error: Gain is NaN, MaxOut is +Inf: a parameter is NaN, infinite where "
            "the block's page takes no infinity (as no limit), or so large that what the block "
            "derives from it is not finite)");
  char text[8];
  EXPECT_EQ(KorvanHostNotFiniteFields("PID", &refused, text, sizeof text), 27U);
  EXPECT_STREQ(text, "Gain is");
  EXPECT_EQ(KorvanHostNotFiniteFields("NoBlock", &refused, text, sizeof text), 0U);
  EXPECT_STREQ(text, "");
}

#ifdef KORVAN_SIM_PATH

struct Result {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// A folder of its own for each test, removed afterwards.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "korvan-sim-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs the program with `arguments` (shell words) in `folder`.
Result Sim(const std::string& arguments, const fs::path& folder) {
  const std::string command = "cd " + Quoted(folder.string()) + " && " + Quoted(KORVAN_SIM_PATH) +
                              " " + arguments + " 2>&1";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.append(buffer, read);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The blocks land one by one: a test whose run needs an entry the module lacks is skipped.
bool ModuleExports(const std::vector<const char*>& entries, std::string& missing) {
  // Lazy binding: the platform services stay unresolved, the entries are only looked up.
  void* module = dlopen(KORVAN_MODULE_PATH, RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) {
    missing = "the module itself";
    return false;
  }
  for (const char* entry : entries) {
    if (dlsym(module, entry) == nullptr) {
      missing += std::string(missing.empty() ? "" : ", ") + entry;
    }
  }
  dlclose(module);
  return missing.empty();
}

#define KORVAN_REQUIRE_ENTRIES(...)                                       \
  do {                                                                    \
    std::string missing;                                                  \
    if (!ModuleExports({__VA_ARGS__}, missing)) {                         \
      GTEST_SKIP() << "the module does not export " << missing << " yet"; \
    }                                                                     \
  } while (false)

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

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
  if (pipe == nullptr || pclose(pipe) != 0) {
    problems += " (xml parse failed)";
  }
  return problems;
}

struct CsvRow {
  double time, setValue, actualValue, processValue, output, load;
};

std::vector<CsvRow> ReadCsv(const fs::path& path) {
  std::vector<CsvRow> rows;
  const std::vector<std::string> lines = Lines(ReadFile(path));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    CsvRow row{};
    double* fields[] = {&row.time,         &row.setValue, &row.actualValue,
                        &row.processValue, &row.output,   &row.load};
    std::istringstream line(lines[i]);
    std::string field;
    for (double* value : fields) {
      std::getline(line, field, ',');
      *value = field.empty() ? NAN : std::stod(field);
    }
    rows.push_back(row);
  }
  return rows;
}

bool IsNumber(const std::string& text) {
  double value = 0.0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && failure == std::errc{} && end == text.data() + text.size() &&
         std::isfinite(value);
}

// A number as the program prints it: up to `digits` significant digits.
std::string Format(double value, int digits = 6) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// A value of summary.json: the test reads the file with a parser of its own.
struct Json {
  enum class Kind { kNull, kFlag, kNumber, kText, kList, kObject } kind = Kind::kNull;
  bool flag = false;
  double number = NAN;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const {
    static const Json missing;
    const auto found = members.find(key);
    return found == members.end() ? missing : found->second;
  }
  bool IsNull() const { return kind == Kind::kNull; }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  // Throws std::runtime_error for anything that is not one well-formed value.
  Json Document() {
    Json value = Value();
    Space();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("summary.json at " + std::to_string(at_) + ": " + what);
  }
  void Space() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(const std::string& word) {
    Space();
    if (text_.compare(at_, word.size(), word) == 0) {
      at_ += word.size();
      return true;
    }
    return false;
  }
  std::string Text() {
    if (!Take('"')) Fail("expected a string");
    std::string text;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') ++at_;
      text += text_[at_++];
    }
    if (!Take('"')) Fail("unterminated string");
    return text;
  }
  Json Value() {
    Json value;
    Space();
    if (Take('{')) {
      value.kind = Json::Kind::kObject;
      if (Take('}')) return value;
      do {
        const std::string key = Text();
        if (!Take(':')) Fail("expected ':'");
        value.members[key] = Value();
      } while (Take(','));
      if (!Take('}')) Fail("expected '}'");
    } else if (Take('[')) {
      value.kind = Json::Kind::kList;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value());
      } while (Take(','));
      if (!Take(']')) Fail("expected ']'");
    } else if (at_ < text_.size() && text_[at_] == '"') {
      value.kind = Json::Kind::kText;
      value.text = Text();
    } else if (Word("null")) {
    } else if (Word("true")) {
      value.kind = Json::Kind::kFlag;
      value.flag = true;
    } else if (Word("false")) {
      value.kind = Json::Kind::kFlag;
    } else {
      const auto [end, failure] =
          std::from_chars(text_.data() + at_, text_.data() + text_.size(), value.number);
      if (failure != std::errc{}) Fail("expected a value");
      at_ = static_cast<std::size_t>(end - text_.data());
      value.kind = Json::Kind::kNumber;
    }
    return value;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

Json ReadSummary(const fs::path& folder) {
  const std::string text = ReadFile(folder / "summary.json");
  return JsonReader(text).Document();
}

// The setting of that name in a summary's list of settings.
const Json& SettingNamed(const Json& summary, const std::string& name) {
  static const Json missing;
  for (const Json& setting : summary["settings"].items) {
    if (setting["name"].text == name) return setting;
  }
  return missing;
}

// The line of the table that starts with `first`, split into words.
std::vector<std::string> RowStarting(const std::string& output, const std::string& first) {
  for (const std::string& line : Lines(output)) {
    if (line.rfind(first + " ", 0) == 0) return Words(line);
  }
  return {};
}

// ---- The main job ----------------------------------------------------------------------------

TEST(SimMainJob, JudgesEachSettingRecommendsOneAndWritesSettlingLoops) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID", "KorvanPT2",
                         "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;

  const std::vector<std::string> lines = Lines(run.output);
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("setting", 0) == 0;
  });
  ASSERT_NE(header, lines.end()) << run.output;
  for (const char* column :
       {"Gain", "Ti/s", "Td/s", "Tf/s", "quality", "from", "Ms", "GM", "PM/deg", "judgement"}) {
    EXPECT_NE(header->find(column), std::string::npos) << column;
  }
  // The table and the summary give the same figures; the summary has every one of them.
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  EXPECT_EQ(summary["version"].text, KORVAN_VERSION_STRING);
  for (const char* name : {"step", "oscillation", "recommended"}) {
    const std::vector<std::string> row = RowStarting(run.output, name);
    ASSERT_GE(row.size(), 8U) << name << "\n" << run.output;
    const Json& setting = SettingNamed(summary, name);
    ASSERT_TRUE(IsNumber(row[1])) << name << ": '" << row[1] << "'";
    EXPECT_NEAR(std::stod(row[1]), setting["Gain"].number, 1e-3 * setting["Gain"].number) << name;
    const double ms = setting["Ms"].number;
    EXPECT_GT(ms, 1.0) << name;
    EXPECT_NE(run.output.find(Format(ms, 3)), std::string::npos) << name;
    EXPECT_GT(setting["gain_margin"].number, 1.0) << name;
    EXPECT_GT(setting["phase_margin_deg"].number, 0.0) << name;
    EXPECT_TRUE(setting["stable"].flag) << name;
    for (const char* response : {"set_point", "load"}) {
      EXPECT_FALSE(setting[response]["settle_s"].IsNull()) << name << " " << response;
      EXPECT_FALSE(setting[response]["IAE"].IsNull()) << name << " " << response;
    }
  }
  // What the tuners measured, and the model the recommendation rests on.
  const Json& step = SettingNamed(summary, "step");
  const Json& relay = SettingNamed(summary, "oscillation");
  EXPECT_NEAR(step["Ks"].number, 2.0, 0.05);
  EXPECT_GT(step["T_sum_s"].number, 0.0);
  EXPECT_GT(relay["Ku"].number, 0.0);
  EXPECT_GT(relay["Tu_s"].number, 0.0);
  EXPECT_NE(run.output.find("Ks " + Format(step["Ks"].number, 4) + ", T_sum"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Ku " + Format(relay["Ku"].number, 4) + ", Tu"), std::string::npos)
      << run.output;
  EXPECT_EQ(summary["model"]["rule"].text, "AMIGO PID (Astrom and Hagglund)");
  EXPECT_NEAR(summary["model"]["gain"].number, step["Ks"].number, 1e-6);
  EXPECT_LE(SettingNamed(summary, "recommended")["Ms"].number, 1.6);

  EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
  // Five settings' loops and two tuning runs with the delay line: the recommended setting runs
  // in KorvanPID2DOF and, for comparison, in KorvanPID.
  EXPECT_NE(run.output.find("platform memory: 10 requests, all released"), std::string::npos)
      << run.output;

  // The AMIGO set-point weight (b = 0 on this lag-dominated plant) takes the overshoot of the
  // set-point step away and leaves the load response as it is in KorvanPID.
  const Json& recommended = SettingNamed(summary, "recommended");
  EXPECT_EQ(recommended["block"].text, "KorvanPID2DOF");
  EXPECT_EQ(recommended["ProportionalWeight"].number, 0.0);
  const Json& inPid = recommended["in_KorvanPID"];
  EXPECT_LT(recommended["set_point"]["overshoot_percent"].number + 0.1,
            inPid["set_point"]["overshoot_percent"].number);
  EXPECT_NEAR(recommended["load"]["peak_deviation"].number, inPid["load"]["peak_deviation"].number,
              1e-3);
  EXPECT_NEAR(recommended["load"]["IAE"].number, inPid["load"]["IAE"].number, 0.1);

  // The files go to korvan-sim-out/ in the current folder, and the terminal says where.
  const fs::path out = folder.Path() / "korvan-sim-out";
  EXPECT_NE(run.output.find(fs::canonical(out).string()), std::string::npos) << run.output;
  std::vector<fs::path> charts;
  for (const char* run_name :
       {"tune-step", "tune-oscillation", "loop-step-setpoint", "loop-step-load",
        "loop-oscillation-setpoint", "loop-oscillation-load", "loop-recommended-setpoint",
        "loop-recommended-load", "loop-recommended-pid-setpoint", "loop-recommended-pid-load"}) {
    const fs::path csv = out / (std::string(run_name) + ".csv");
    const fs::path svg = out / (std::string(run_name) + ".svg");
    ASSERT_TRUE(fs::exists(csv) && fs::exists(svg)) << run_name;
    charts.push_back(svg);
    const std::string chart = ReadFile(svg);
    for (const char* label : {"time / s", "process value", "output / %", "<polyline"}) {
      EXPECT_NE(chart.find(label), std::string::npos) << run_name << ": " << label;
    }
    const std::vector<CsvRow> rows = ReadCsv(csv);
    ASSERT_GT(rows.size(), 100U) << run_name;
    if (std::string(run_name).rfind("loop-", 0) == 0) {
      // Settled, read off the time series itself: the last second lies within 2 % of the
      // set value; the chart names its judgement and marks its event.
      EXPECT_NE(chart.find("controller output"), std::string::npos) << run_name;
      EXPECT_NE(chart.find("set value"), std::string::npos) << run_name;
      EXPECT_NE(chart.find("phase margin"), std::string::npos) << run_name;
      EXPECT_TRUE(chart.find("set point 0 -&gt; 100") != std::string::npos ||
                  chart.find("load -20") != std::string::npos)
          << run_name;
      for (std::size_t i = rows.size() - 100; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].processValue, rows[i].setValue, 0.02 * std::fabs(rows[i].setValue))
            << run_name << " at " << rows[i].time << " s";
      }
    }
  }
  EXPECT_EQ(XmlProblems(charts), "");
}

// The T-sum rule is aggressive on a process dominated by its dead time: the frame around the
// tuners says so, and the setting fitted to both tuners' figures holds.
TEST(SimMainJob, OnADelayDominatedPlantCallsTheStepLoopUnstableAndTheRecommendedOneSettles) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID", "KorvanPT1",
                         "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("--plant 'K=1 T1=2 L=8'", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  const std::string judgement = SettingNamed(summary, "step")["judgement"].text;
  EXPECT_TRUE(judgement == "unstable" || judgement.find("does not settle") != std::string::npos)
      << judgement;
  const std::vector<std::string> row = RowStarting(run.output, "step");
  ASSERT_FALSE(row.empty()) << run.output;
  EXPECT_TRUE(row.back() == "unstable" || row.back() == "run") << run.output;
  EXPECT_NE(ReadFile(folder.Path() / "korvan-sim-out" / "loop-step-setpoint.svg").find(judgement),
            std::string::npos);

  const Json& recommended = SettingNamed(summary, "recommended");
  EXPECT_LT(recommended["Ms"].number, 2.0);
  EXPECT_TRUE(recommended["stable"].flag);
  EXPECT_FALSE(recommended["set_point"]["settle_s"].IsNull()) << run.output;
  EXPECT_FALSE(recommended["load"]["settle_s"].IsNull()) << run.output;
}

// Measurement noise of 0.2 on the default plant: the relay run measures the same process as
// without noise, and the setting recommended from it is stable.
TEST(SimMainJob, UnderNoiseTheRelayFindsTheProcessAndTheRecommendedLoopIsStable) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID", "KorvanPT2",
                         "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("--plant 'K=2 T1=5 T2=1 L=0.5 noise=0.2'", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  const Json& relay = SettingNamed(summary, "oscillation");
  EXPECT_NEAR(relay["Gain"].number, 3.412, 0.3 * 3.412) << run.output;
  EXPECT_TRUE(relay["stable"].flag);
  EXPECT_TRUE(SettingNamed(summary, "recommended")["stable"].flag);
}

// On a lag-dominated process the relay rule's gain is high; the recommended setting overshoots
// less on the set-point step and still settles.
TEST(SimMainJob, OnALagDominatedPlantTheRecommendedLoopOvershootsLessThanTheRelayLoop) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID", "KorvanPT2",
                         "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("--plant 'K=1 T1=20 T2=2 L=1'", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  const Json& recommended = SettingNamed(summary, "recommended")["set_point"];
  const Json& relay = SettingNamed(summary, "oscillation")["set_point"];
  EXPECT_FALSE(recommended["settle_s"].IsNull());
  EXPECT_LT(recommended["overshoot_percent"].number, relay["overshoot_percent"].number);
}

// On a process whose dead time dominates, the relay's swing lies within a per cent of Ks x the
// relay step: the limit-cycle relations would not survive a Ks a little off, and the describing
// function's Ku is some 20 % high. The recommended setting rests on the dead-time-dominant limit
// (T = 0, L = Tu / 2) and says so, with the measured Ks and with the Ks that noise leaves 0.13 %
// low (where the model of the relations used to be lost and the setting had Ms 3.1).
TEST(SimMainJob, OnADeadTimeDominatedPlantTheSettingRestsOnTheDeadTimeLimit) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanRobustTuning",
                         "KorvanPID", "KorvanPID2DOF", "KorvanPT1", "KorvanTimeDelay");
  for (const char* plant : {"K=1 T1=0.1 L=1", "K=1 T1=0.1 L=1 noise=0.01 seed=3"}) {
    SCOPED_TRACE(plant);
    const Folder folder;
    const Result run = Sim("--plant '" + std::string(plant) + "'", folder.Path());
    ASSERT_EQ(run.status, 0) << run.output;
    const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
    EXPECT_EQ(summary["model"]["fitted_to"].text, "Ks and the dead-time limit");
    EXPECT_EQ(summary["model"]["status"].text, "InfoSettingOnDeadTimeLimit");
    EXPECT_EQ(summary["model"]["lag_s"].number, 0.0);
    EXPECT_NEAR(summary["model"]["dead_time_s"].number, 1.08, 0.02);  // Tu / 2
    EXPECT_EQ(summary["model"]["set_point_weight"].number, 1.0);
    const Json& recommended = SettingNamed(summary, "recommended");
    EXPECT_TRUE(recommended["stable"].flag);
    EXPECT_LE(recommended["Ms"].number, 1.5);
    EXPECT_NE(run.output.find("fitted to Ks and the dead-time limit (0x40F0044A"),
              std::string::npos)
        << run.output;
  }
}

// An integrating process with a lag that dominates: the relay alone cannot tell it from one
// without lag, and the setting that holds for every lag its cycle allows keeps the loop robust
// (the rule for the lag-free model gave Ms 1.83 and 33 degrees of phase margin here).
TEST(SimMainJob, OnAnIntegratingPlantWithADominantLagTheSettingStaysRobust) {
  KORVAN_REQUIRE_ENTRIES("KorvanOscillationTuning", "KorvanRobustTuning", "KorvanPID",
                         "KorvanPID2DOF", "KorvanIntegrator", "KorvanPT1", "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("--plant 'K=1 I=1 T1=5 L=0.2'", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  EXPECT_EQ(summary["model"]["status"].text, "InfoSettingOnRelayAlone");
  const Json& recommended = SettingNamed(summary, "recommended");
  EXPECT_TRUE(recommended["stable"].flag);
  EXPECT_LE(recommended["Ms"].number, 1.4);
  EXPECT_GE(recommended["phase_margin_deg"].number, 45.0);
}

// The recommended setting stays robust from dead-time to lag-dominated processes.
TEST(SimMainJob, TheRecommendedSettingKeepsMsAtMost1Point7OnASweepOfTheLag) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID",
                         "KorvanPID2DOF", "KorvanPT2", "KorvanTimeDelay");
  for (const double t1 : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0}) {
    const Folder folder;
    const std::string plant = "K=1 L=1 T1=" + Format(t1, 3) + " T2=" + Format(t1 / 4.0, 3);
    const Result run = Sim("--plant '" + plant + "'", folder.Path());
    ASSERT_EQ(run.status, 0) << plant << "\n" << run.output;
    const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
    const Json& recommended = SettingNamed(summary, "recommended");
    EXPECT_TRUE(recommended["stable"].flag) << plant;
    EXPECT_LE(recommended["Ms"].number, 1.7) << plant;
  }
}

// A step test on an integrating process is not started; the relay's figures alone give an
// integrating model and a recommendation, and the loops run long enough for its slow integral.
TEST(SimMainJob, OnAnIntegratingPlantRunsTheRelayAloneAndRecommendsFromIt) {
  KORVAN_REQUIRE_ENTRIES("KorvanOscillationTuning", "KorvanPID", "KorvanIntegrator", "KorvanPT1",
                         "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("--plant 'K=1 I=1 T1=2 L=1'", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("step tuning not started: the step method needs a self-regulating "
                            "process"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(folder.Path() / "korvan-sim-out" / "tune-step.csv"));
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  EXPECT_TRUE(summary["model"]["integrating"].flag);
  const Json& recommended = SettingNamed(summary, "recommended");
  EXPECT_TRUE(recommended["stable"].flag);
  EXPECT_FALSE(recommended["set_point"]["settle_s"].IsNull()) << run.output;
  EXPECT_GE(summary["loop_duration_s"].number, 10.0 * recommended["Ti_s"].number);
}

// A plant task of 100 s is slower than the loops it is in: no setting is called robust on the
// continuous model, none shows a negative phase margin while the count of encirclements calls
// it stable, and a load step that never leaves the band says so rather than "settled after 0 s".
TEST(SimMainJob, JudgesNoLoopByTheContinuousModelWhereTheTasksAreSlowerThanIt) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID",
                         "KorvanPID2DOF", "KorvanPT1");
  const Folder folder;
  const Result slow = Sim("--plant dt=100 --out slow", folder.Path());
  ASSERT_EQ(slow.status, 0) << slow.output;
  const Json summary = ReadSummary(folder.Path() / "slow");
  for (const Json& setting : summary["settings"].items) {
    EXPECT_NE(setting["judgement"].text.substr(0, 6), "robust") << setting["name"].text;
    EXPECT_TRUE(setting["phase_margin_deg"].IsNull() || setting["phase_margin_deg"].number >= 0.0)
        << setting["name"].text;
  }
  const Result fast = Sim("--plant 'K=2 T1=5 T2=0.1' --out fast", folder.Path());
  ASSERT_EQ(fast.status, 0) << fast.output;
  const std::string chart = ReadFile(folder.Path() / "fast" / "loop-recommended-load.svg");
  EXPECT_NE(chart.find("no deviation beyond the 2 % band (+-2)"), std::string::npos) << chart;
  EXPECT_EQ(chart.find("settled after 0 s"), std::string::npos);
}

// ---- The loop command ------------------------------------------------------------------------

// A PI controller on a first-order lag with dead time, K e^(-L s) / (1 + T s): the frequency
// response in closed form, searched densely here, against the program's figures from the
// blocks' published models.
struct ClosedFormMargins {
  double ms;
  double gainMargin;
  double phaseMargin;  // deg
};

ClosedFormMargins PiOnFirstOrderLag(double k, double t, double l, double gain, double ti) {
  const auto open = [&](double w) {
    const std::complex<double> s(0.0, w);
    return gain * (1.0 + 1.0 / (ti * s)) * k * std::exp(-s * l) / (1.0 + t * s);
  };
  const auto phase = [&](double w) {
    return -std::numbers::pi / 2.0 + std::atan(w * ti) - std::atan(w * t) - w * l;
  };
  const auto solve = [](double low, double high, auto above) {
    for (int i = 0; i < 200; ++i) {
      const double middle = (low + high) / 2.0;
      (above(middle) ? low : high) = middle;
    }
    return low;
  };
  ClosedFormMargins margins{};
  for (int i = 0; i <= 400000; ++i) {
    const double w = std::pow(10.0, -4.0 + 7.0 * i / 400000.0);
    margins.ms = std::max(margins.ms, 1.0 / std::abs(1.0 + open(w)));
  }
  const double w180 = solve(1e-6, 100.0, [&](double w) { return phase(w) > -std::numbers::pi; });
  margins.gainMargin = 1.0 / std::abs(open(w180));
  const double wc = solve(1e-6, 100.0, [&](double w) { return std::abs(open(w)) > 1.0; });
  margins.phaseMargin = 180.0 + phase(wc) * 180.0 / std::numbers::pi;
  return margins;
}

struct MarginCase {
  const char* name;
  double k, t, l, gain, ti;
  bool stable;
};

class SimLoopMargins : public testing::TestWithParam<MarginCase> {};

TEST_P(SimLoopMargins, AgreeWithTheClosedFormWithinOnePercent) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID", "KorvanPT1", "KorvanTimeDelay");
  const MarginCase& c = GetParam();
  const Folder folder;
  const std::string plant = "K=" + Format(c.k) + " T1=" + Format(c.t) + " L=" + Format(c.l);
  const Result run = Sim("loop --plant " + Quoted(plant) + " --gain " + Format(c.gain) + " --ti " +
                             Format(c.ti) + " --duration 20",
                         folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  const ClosedFormMargins expected = PiOnFirstOrderLag(c.k, c.t, c.l, c.gain, c.ti);
  EXPECT_EQ(summary["stable"].flag, c.stable);
  if (c.stable) {
    EXPECT_NEAR(summary["Ms"].number, expected.ms, 0.01 * expected.ms);
  }
  EXPECT_NEAR(summary["gain_margin"].number, expected.gainMargin, 0.01 * expected.gainMargin);
  EXPECT_NEAR(summary["phase_margin_deg"].number, expected.phaseMargin,
              0.01 * std::fabs(expected.phaseMargin));
  EXPECT_NE(run.output.find(summary["judgement"].text), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimLoopMargins,
    testing::Values(MarginCase{"Robust", 1.0, 2.0, 1.0, 0.5, 2.0, true},
                    MarginCase{"Acceptable", 1.0, 2.0, 1.0, 1.0, 2.0, true},
                    MarginCase{"DeadTimeDominated", 2.0, 1.0, 4.0, 0.3, 3.0, true},
                    MarginCase{"BeyondTheCriticalGain", 1.0, 2.0, 1.0, 4.0, 2.0, false}),
    korvan::test::CaseName{});

// Leaving manual mode the application presets the integral part, so that the output goes on
// from the manual output; the set-point step is judged only up to the start of manual mode.
TEST(SimLoop, ManualModeReturnsBumplesslyAndLeavesTheSetPointMetricsAlone) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID", "KorvanPT2", "KorvanTimeDelay");
  const std::string loop = "loop --gain 1 --ti 5 --td 1 --tf 0.1 --every 1";
  const Folder folder;
  const Result manual = Sim(loop + " --manual 30:40:60 --out manual", folder.Path());
  ASSERT_EQ(manual.status, 0) << manual.output;
  const Result plain = Sim(loop + " --out plain", folder.Path());
  ASSERT_EQ(plain.status, 0) << plain.output;

  const std::vector<CsvRow> rows = ReadCsv(folder.Path() / "manual" / "loop.csv");
  const auto back = std::find_if(rows.begin(), rows.end(),
                                 [](const CsvRow& row) { return row.time >= 40.0 - 1e-9; });
  ASSERT_TRUE(back != rows.begin() && back + 1 < rows.end());
  EXPECT_EQ((back - 1)->output, 60.0);
  EXPECT_LE(std::fabs(back->output - 60.0), std::fabs((back + 1)->output - back->output))
      << "at " << back->time << " s: " << back->output;

  const Json withManual = ReadSummary(folder.Path() / "manual")["set_point"];
  const Json without = ReadSummary(folder.Path() / "plain")["set_point"];
  for (const char* figure : {"overshoot_percent", "rise_s", "settle_s"}) {
    EXPECT_EQ(withManual[figure].number, without[figure].number) << figure;
  }
  EXPECT_NEAR(withManual["IAE"].number, without["IAE"].number, 0.01 * without["IAE"].number);
  EXPECT_NE(ReadFile(folder.Path() / "manual" / "loop.svg").find("manual, output 60"),
            std::string::npos);
}

// KorvanPID2DOF's parameters reach its record: without the proportional kick (b = 0) the
// set-point step overshoots less; a feed-forward column steps the output when it steps; within
// the dead band the integral part stops, and the error stays.
TEST(SimLoop, RunsKorvanPID2DOFWithItsWeightsFeedForwardAndDeadBand) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID", "KorvanPID2DOF", "KorvanPT2", "KorvanTimeDelay");
  const Folder folder;
  std::ofstream(folder.Path() / "ff.csv") << "Zeit;Vorsteuerung [%]\n0;0\n20;10\n";
  const std::string loop = "loop --gain 3.4 --ti 2.3 --duration 40 --every 1";
  const struct {
    const char* name;
    const char* options;
  } runs[] = {{"kick", " --weight 1"},
              {"weighted", " --weight 0"},
              {"fed", " --weight 1 --feed-forward ff.csv:Vorsteuerung"},
              {"band", " --weight 0 --dead-band 5"}};
  for (const auto& run : runs) {
    const Result result = Sim(loop + run.options + " --out " + run.name, folder.Path());
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("controller: KorvanPID2DOF"), std::string::npos) << result.output;
    EXPECT_EQ(ReadSummary(folder.Path() / run.name)["block"].text, "KorvanPID2DOF");
  }
  const auto overshoot = [&](const char* name) {
    return ReadSummary(folder.Path() / name)["set_point"]["overshoot_percent"].number;
  };
  EXPECT_LT(overshoot("weighted") + 1.0, overshoot("kick"));
  const std::vector<CsvRow> kick = ReadCsv(folder.Path() / "kick" / "loop.csv");
  const std::vector<CsvRow> fed = ReadCsv(folder.Path() / "fed" / "loop.csv");
  ASSERT_EQ(kick.size(), fed.size());
  const auto at = [](const std::vector<CsvRow>& rows, double t) {
    return std::find_if(rows.begin(), rows.end(), [t](const CsvRow& r) { return r.time >= t; });
  };
  EXPECT_EQ(at(fed, 19.99)->output, at(kick, 19.99)->output);
  EXPECT_NEAR(at(fed, 20.0)->output - at(kick, 20.0)->output, 10.0, 1e-3);
  const double error =
      std::fabs(at(ReadCsv(folder.Path() / "band" / "loop.csv"), 39.9)->setValue -
                at(ReadCsv(folder.Path() / "band" / "loop.csv"), 39.9)->processValue);
  EXPECT_GT(error, 0.5);
  EXPECT_LT(error, 5.0);
}

// The main job's recommended setting, weights and all, on the plant it was found for.
TEST(SimLoop, TakesASettingAndItsPlantFromASummary) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanPID",
                         "KorvanPID2DOF", "KorvanPT2", "KorvanTimeDelay");
  const Folder folder;
  ASSERT_EQ(Sim("--plant 'K=1 T1=4 T2=1 L=1'", folder.Path()).status, 0);
  const Json main = ReadSummary(folder.Path() / "korvan-sim-out");
  const Result run =
      Sim("loop --setting recommended --out loop --summary "
          "korvan-sim-out/summary.json --duration 100",
          folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("plant:      K=1 T1=4 T2=1 L=1 "), std::string::npos) << run.output;
  const Json loop = ReadSummary(folder.Path() / "loop");
  const Json& recommended = SettingNamed(main, "recommended");
  for (const char* figure : {"Gain", "Ti_s", "Td_s", "Tf_s", "ProportionalWeight", "Ms"}) {
    EXPECT_EQ(loop[figure].number, recommended[figure].number) << figure;
  }
  // An option given beside the setting wins over it.
  const Result faster =
      Sim("loop --setting recommended --summary korvan-sim-out/summary.json "
          "--gain 0.5 --weight 1 --duration 100 --out faster",
          folder.Path());
  ASSERT_EQ(faster.status, 0) << faster.output;
  EXPECT_EQ(ReadSummary(folder.Path() / "faster")["Gain"].number, 0.5);
  EXPECT_EQ(ReadSummary(folder.Path() / "faster")["ProportionalWeight"].number, 1.0);
}

// A load step at its default time would fall into manual mode: it comes after it instead.
TEST(SimLoop, DefaultLoadStepComesAfterManualMode) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID", "KorvanPT1");
  const Folder folder;
  const struct {
    const char* options;
    const char* load;
  } cases[] = {{"--manual 40:90:50", "load -10 at 140 s"},
               {"--manual 80:120:50 --duration 200", "load -10 at 160 s"}};
  for (const auto& c : cases) {
    const Result run =
        Sim("loop --plant 'K=2 T1=5 load=-10' --gain 1 --ti 5 " + std::string(c.options),
            folder.Path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.load), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("falls into manual mode"), std::string::npos) << run.output;
  }
}

// ---- Refused input ---------------------------------------------------------------------------

struct RefusedInput {
  std::string name;
  std::string arguments;
  std::string message;  // the one line names the option and what it accepts
};

class SimRefusesInput : public testing::TestWithParam<RefusedInput> {};

// One readable line with `message`, exit status 2, and nothing in `folder` but the files `kept`.
void ExpectRefused(const Result& run, const std::string& message, const fs::path& folder,
                   std::vector<fs::path> kept) {
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  EXPECT_LE(run.output.size(), 300U) << "a readable line";
  std::vector<fs::path> written;
  for (const auto& entry : fs::directory_iterator(folder)) written.push_back(entry.path());
  std::sort(written.begin(), written.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(written, kept) << "nothing written";
}

TEST_P(SimRefusesInput, WithOneLineNamingTheOptionStatusTwoAndNothingWritten) {
  const Folder folder;
  // A file in the way of an output folder.
  std::ofstream(folder.Path() / "afile") << "in the way\n";
  ExpectRefused(Sim(GetParam().arguments, folder.Path()), GetParam().message, folder.Path(),
                {folder.Path() / "afile"});
}

const std::string kLongValue(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, SimRefusesInput,
    testing::Values(
        RefusedInput{"UnknownOption", "--speed 3", "unknown option '--speed'"},
        RefusedInput{"UnknownOptionOfACommand", "tune --gain 1",
                     "unknown option '--gain' of 'tune'"},
        RefusedInput{"StrayArgument", "loop fast", "unexpected argument 'fast'"},
        RefusedInput{"MistypedCommand", "lop --gain 1", "unknown command 'lop'; nearest 'loop'"},
        RefusedInput{"MissingValue", "--cycle", "--cycle: needs a value"},
        RefusedInput{"OptionTwice", "--cycle 0.01 --cycle 0.02", "--cycle: given twice"},
        RefusedInput{"MalformedPlant", "--plant 'K2 T1=5'", "--plant: expected KEY=VALUE"},
        RefusedInput{"UnknownPlantKey", "--plant 'K=2 T3=1'", "--plant: unknown key 'T3'"},
        RefusedInput{"NegativeTimeConstant", "tune --plant 'K=2 T1=-5'",
                     "--plant T1: expected a time constant in s >= 0, got '-5'"},
        RefusedInput{"NegativeDeadTime", "--plant 'L=-0.5'", "--plant L: expected a dead time"},
        RefusedInput{"ZeroGain", "--plant K=0", "--plant K: expected a non-zero number"},
        RefusedInput{"NotANumber", "--plant T2=nan", "--plant T2: expected"},
        RefusedInput{"NumberBeyondTheRange", "--plant K=1e31",
                     "--plant K: '1e31' lies beyond the accepted range; numbers are taken up to a "
                     "magnitude of 1e30"},
        RefusedInput{"NumberBeyondADouble", "loop --gain 1e400", "up to a magnitude of 1e30"},
        RefusedInput{"LongValueCut", "loop --gain " + kLongValue,
                     "got '" + kLongValue.substr(0, 40) + "...'"},
        RefusedInput{"EmptyOutputFolder", "--out ''", "--out: empty value; expected DIR"},
        RefusedInput{"EmptyModule", "--module ''", "--module: empty value; expected PATH"},
        RefusedInput{"EmptyPlant", "tune --plant ''", "--plant: empty value"},
        RefusedInput{"OutputFolderIsAFile", "--out afile",
                     "--out: cannot create the folder 'afile'"},
        RefusedInput{"OutputFolderBelowAFile", "loop --out afile/below",
                     "--out: cannot create the folder 'afile/below'"},
        RefusedInput{"ZeroCycleTime", "--cycle 0", "--cycle: expected a cycle time in seconds > 0"},
        RefusedInput{"CycleOfAFractionOfAMicrosecond", "loop --cycle 0.0000015",
                     "--cycle: expected a cycle time"},
        RefusedInput{"ZeroPlantCycleTime", "--plant 'K=1 dt=0'", "--plant dt: expected a cycle"},
        RefusedInput{"NegativeIntegrationTime", "loop --ti -1", "--ti: expected a time in s >= 0"},
        RefusedInput{"NegativeGain", "loop --gain -2", "--gain: expected a gain >= 0"},
        RefusedInput{"BackwardManualInterval", "loop --manual 30:20:50",
                     "--manual: expected FROM:TO:OUT"},
        RefusedInput{"ManualOutputOutsideTheRange", "loop --manual 30:40:150",
                     "--manual: the output 150 lies outside the output range 0 ... 100"},
        RefusedInput{"StepBeyondTheRun", "loop --step-at 500 --duration 100",
                     "--step-at: 500 s lies beyond the run of 100 s"},
        RefusedInput{"LoadBeyondTheRun",
                     "loop --plant 'K=2 T1=5 load=-10 load_at=80' --duration 60",
                     "--plant load_at: 80 s lies beyond the run of 60 s"},
        RefusedInput{"ManualBeyondTheRun", "loop --manual 70:80:50 --duration 60",
                     "--manual: 70 s lies beyond the run of 60 s"},
        RefusedInput{"WeightAboveOne", "loop --weight 2",
                     "--weight: expected a weight from 0 to 1"},
        RefusedInput{"SettingThatIsNotThere", "loop --setting best --summary afile",
                     "--summary afile: no JSON document"},
        RefusedInput{"SummaryWithoutSetting", "loop --summary afile",
                     "--summary: names the file of --setting; give both"},
        RefusedInput{"FeedForwardFileThatIsNotThere", "loop --feed-forward none.csv:ff",
                     "--feed-forward: cannot read 'none.csv': no such file"},
        RefusedInput{"UnknownMethod", "tune --method relay",
                     "--method: expected step, oscillation or both"},
        RefusedInput{"StepTestOnAnIntegratingPlant", "tune --method step --plant I=1",
                     "--method: the step method needs a self-regulating process"},
        RefusedInput{"ZeroSettlingTime", "tune --settling-time 0",
                     "--settling-time: expected a time in s > 0"},
        RefusedInput{"StepHeightZero", "tune --method step --step-height 0",
                     "--step-height: expected a non-zero output within the output range 0 ... "
                     "100, got '0'"},
        RefusedInput{"StepHeightBeyondTheOutputRange", "tune --step-height 1000",
                     "--step-height: expected a non-zero output within the output range"},
        // Refused before the banner, with the plant cycle that would hold it.
        RefusedInput{"DeadTimeOfMoreThan10000Cycles", "loop --plant 'K=1 T1=1 L=20' --duration 2",
                     "--plant L: 20 s is 20000 cycles of the 0.001 s plant task, more than the "
                     "10000 a KorvanTimeDelay holds; expected a shorter L, or dt=0.002 or longer"},
        // An instant beyond the longest run would make a run length no clock can count.
        RefusedInput{"StepBeyondTheLongestRun", "loop --step-at 1e30",
                     "--step-at: a run to 1e+30 s, more than 10000000 controller cycles"},
        RefusedInput{"LoadBeyondTheLongestRun", "--plant 'load_at=1e30'",
                     "--plant load_at: a run to 1e+30 s, more than 10000000 controller cycles"},
        RefusedInput{"EveryZero", "--every 0", "--every: expected a whole number >= 1"},
        // A count that does not fit size_t would convert to 0, and the CSV writer divide by it.
        RefusedInput{"EveryOf2To64", "--every 18446744073709551615",
                     "--every: expected a whole number >= 1, at most 1000000000"},
        RefusedInput{"MoreThan500Channels", "pwm --demands 50*501",
                     "--demands: at most 500 channels, got 501"},
        RefusedInput{"MoreThan1000CallsPerPeriod", "pwm --period 0.1 --cycle 0.00009",
                     "--period: at most 1000 task cycles per period"},
        RefusedInput{"PowersNotMatchingChannels", "pwm --demands 10,20,30 --powers 1,2",
                     "--powers: expected one power for all channels or one per channel"},
        RefusedInput{"UnknownPwmMode", "pwm --mode centre", "--mode: expected move or split"},
        RefusedInput{"ModuleThatIsNoLibrary", "--module /etc/hostname",
                     "--module: cannot load the module /etc/hostname"}),
    korvan::test::CaseName{});

// Values at the edge of what the help promises are taken.
TEST(SimAcceptsInput, AtTheEdgesTheHelpNames) {
  KORVAN_REQUIRE_ENTRIES("KorvanPWMSchedule");
  const Folder folder;
  // 0.1 s of 100 us cycles: exactly the 1000 calls the help allows.
  const Result longest = Sim("pwm --period 0.1 --cycle 0.0001 --out a", folder.Path());
  EXPECT_EQ(longest.status, 0) << longest.output;
  EXPECT_NE(longest.output.find("1000 calls per period"), std::string::npos) << longest.output;
  // A demand that is not a number counts as 0 %, as the block treats it.
  const Result nan = Sim("pwm --demands nan,50 --out b", folder.Path());
  ASSERT_EQ(nan.status, 0) << nan.output;
  const Json channels = ReadSummary(folder.Path() / "b")["channels"];
  ASSERT_EQ(channels.items.size(), 2U);
  EXPECT_EQ(channels.items[0]["duty_cycle_percent"].number, 0.0);
  EXPECT_EQ(channels.items[0]["pattern"].text, "LLLLLLLLLL");
}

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
  if (!ModuleExports(GetParam().entries, missing)) {
    GTEST_SKIP() << "the module does not export " << missing << " yet";
  }
  const Folder folder;
  const Result run = Sim(GetParam().arguments, folder.Path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimShowsBlockRefusal,
    testing::Values(
        BlockRefusal{"PidOutputLimits",
                     "loop --out-min 50 --out-max 50 --duration 2",
                     {"KorvanPID", "KorvanPT2", "KorvanTimeDelay"},
                     "KorvanPID refused the controller parameters: 0xC0F0000B (error: PID: "
                     "MinOut >= MaxOut, or one is NaN)"},
        BlockRefusal{"LagBelowThePlantCycle",
                     "loop --plant 'K=1 T1=0.0005 T2=1' --duration 2",
                     {"KorvanPID", "KorvanPT2"},
                     "KorvanPT2 refused the plant \"K=1 T1=0.0005 T2=1\" at a plant task cycle "
                     "of 0.001 s: 0xC0F00415"},
        BlockRefusal{"RelayOscillationTooFast",
                     "tune --method oscillation --plant T1=1 --cycle 0.1",
                     {"KorvanOscillationTuning", "KorvanPT1"},
                     "oscillation tuning failed: stopped: 0xC0F0042A (error: the relay "
                     "oscillation is too fast"},
        BlockRefusal{"PwmPeriodNotAboveTheCycle",
                     "pwm --period 0.01 --cycle 0.01",
                     {"KorvanPWMSchedule"},
                     "KorvanPWMSchedule refused the schedule's parameters: 0xC0F00426"}),
    korvan::test::CaseName{});

// ---- Step tuning under measurement noise -----------------------------------------------------

// The gain the step tuner prints for `plant`, read from the column named Gain.
double StepTunerGain(const std::string& plant, const fs::path& folder) {
  const Result run = Sim("tune --method step --plant " + Quoted(plant), folder);
  EXPECT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(" Gain ") != std::string::npos;
  });
  const auto row = std::find_if(
      header, lines.end(), [](const std::string& line) { return line.rfind("step ", 0) == 0; });
  if (row == lines.end()) {
    ADD_FAILURE() << "no step row\n" << run.output;
    return NAN;
  }
  const std::vector<std::string> names = Words(*header);
  const std::vector<std::string> values = Words(*row);
  const auto column =
      static_cast<std::size_t>(std::find(names.begin(), names.end(), "Gain") - names.begin());
  return column < values.size() && IsNumber(values[column]) ? std::stod(values[column]) : NAN;
}

// Noise in the dead time of the default plant does not end the step early: the gain found is
// that of the noise-free run.
TEST(SimTune, StepTunerFindsTheNoiseFreeGainUnderNoise) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanPT2", "KorvanTimeDelay");
  const Folder folder;
  const double clean = StepTunerGain("K=2 T1=5 T2=1 L=0.5", folder.Path());
  const double noisy = StepTunerGain("K=2 T1=5 T2=1 L=0.5 noise=0.05", folder.Path());
  EXPECT_NEAR(noisy, clean, 0.1 * clean);
}

// A relay run says why it gave nothing: a process without dead time whose oscillation is the
// noise's is refused within seconds, and a set value the output cannot reach names the band and
// the output range rather than the time limit alone.
TEST(SimTune, RelayRunWithoutResultSaysWhy) {
  KORVAN_REQUIRE_ENTRIES("KorvanOscillationTuning", "KorvanPT2", "KorvanTimeDelay");
  const Folder folder;
  const Result noisy = Sim(
      "tune --method oscillation --plant 'K=1.5 T1=8 T2=2 noise=0.5' --setpoint 75", folder.Path());
  EXPECT_NE(noisy.output.find("0xC0F00438"), std::string::npos) << noisy.output;
  const Result unreachable =
      Sim("tune --method oscillation --plant 'K=2 T1=5 T2=1 L=0.5' --setpoint 300 --max-time 100",
          folder.Path());
  EXPECT_NE(unreachable.output.find("recorded 0 of 4 cycles around the set value, with a switching "
                                    "band of +-1.5: the output 0 ... 100 may not move the process "
                                    "across the band"),
            std::string::npos)
      << unreachable.output;
}

// Every setting of tune gets its verdict: the T-sum rule on a process whose dead time is five
// times its lag says "quality 100 %", and the loop it gives is unstable.
TEST(SimTune, JudgesEachSettingOnThePlant) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanRobustTuning", "KorvanPID", "KorvanPT1",
                         "KorvanTimeDelay");
  const Folder folder;
  const Result run = Sim("tune --method step --plant 'K=1 T1=1 L=5'", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> row = RowStarting(run.output, "step");
  ASSERT_FALSE(row.empty()) << run.output;
  EXPECT_EQ(row.back(), "unstable") << run.output;
  EXPECT_NE(run.output.find("100 %"), std::string::npos) << run.output;
  const Json summary = ReadSummary(folder.Path() / "korvan-sim-out");
  const Json& step = SettingNamed(summary, "step");
  EXPECT_FALSE(step["stable"].flag);
  EXPECT_EQ(step["judgement"].text, "unstable");
  EXPECT_LT(step["gain_margin"].number, 1.0);
  // The same step test's record, without a relay test, gives KorvanRobustTuning's setting on the
  // step's own model, and that loop is stable with Ms 1.41.
  ASSERT_FALSE(RowStarting(run.output, "recommended").empty()) << run.output;
  EXPECT_NE(run.output.find("fitted to the step test alone (0x40F0044C InfoSettingOnStepModel)"),
            std::string::npos)
      << run.output;
  const Json& recommended = SettingNamed(summary, "recommended");
  EXPECT_TRUE(recommended["stable"].flag);
  EXPECT_LT(recommended["Ms"].number, 1.5);
}

// A relay result of quality 37 %, its period 43 task cycles (a lag with a short second one: the
// relay sees little more than the task's own delay), goes into the recommendation only with a
// caution; the charts mark what each result rests on.
TEST(SimTune, CautionsAgainstARelayResultOfLowQualityAndMarksWhatEachResultRestsOn) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanRobustTuning",
                         "KorvanPID", "KorvanPT1");
  const Folder folder;
  const Result run = Sim("tune --plant 'K=2 T1=5 T2=0.1'", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("note: caution: the relay's result, quality 36.9 % and Tu 0.43 s (43 "
                            "task cycles)"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("0x80F0044E"), std::string::npos) << run.output;
  const std::vector<std::string> row = RowStarting(run.output, "recommended");
  ASSERT_FALSE(row.empty()) << run.output;
  EXPECT_EQ(row.back(), "robust") << run.output;
  const fs::path out = folder.Path() / "korvan-sim-out";
  const std::string relay = ReadFile(out / "tune-oscillation.svg");
  for (const char* mark : {"switching band +-", "swing +-", "relay step d = ", "2 Tu = "}) {
    EXPECT_NE(relay.find(mark), std::string::npos) << mark;
  }
  const std::string step = ReadFile(out / "tune-step.svg");
  for (const char* mark : {"rest level", "Ks = 1.985", "step height 20", "T_sum = "}) {
    EXPECT_NE(step.find(mark), std::string::npos) << mark;
  }
}

// ---- The PWM schedule ------------------------------------------------------------------------

// Three channels of power 1000 under a limit of 1500, demands 80, 60 and 40 %: the demands are
// scaled to 1500 / 1800, and the pulses are placed one behind the other, the second moved to the
// period end because it no longer fits behind the first.
TEST(SimPwm, ThreeChannelsReproduceTheSchedulesPatternsAndPowers) {
  KORVAN_REQUIRE_ENTRIES("KorvanPWMSchedule");
  const Folder folder;
  const Result run = Sim(
      "pwm --demands 80,60,40 --powers 1000 --max-power 1500 --period 0.1 --cycle 0.01 --out pwm",
      folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const struct {
    const char* demand;
    const char* inForce;
    const char* pattern;
  } channels[] = {
      {"80", "66.67", "HHHHHHHLLL"}, {"60", "50", "LLLLLHHHHH"}, {"40", "33.33", "HHHHLLLLLL"}};
  const std::vector<std::string> lines = Lines(run.output);
  for (std::size_t channel = 0; channel < std::size(channels); ++channel) {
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
  for (const char* label :
       {"time / ms", "3 periods", "average over the period", "MaxPower (limit of the average)"}) {
    EXPECT_NE(ReadFile(diagram).find(label), std::string::npos) << label;
  }
  EXPECT_EQ(XmlProblems({diagram}), "");
}

// Past a few dozen channels the diagram shows the first ones and one row for the rest: its
// height stays readable.
TEST(SimPwm, FiveHundredChannelsGiveADiagramOfReadableHeight) {
  KORVAN_REQUIRE_ENTRIES("KorvanPWMSchedule");
  const Folder folder;
  const Result run = Sim("pwm --demands 40*500 --powers 10 --max-power 1500", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string diagram = ReadFile(folder.Path() / "korvan-sim-out" / "pwm.svg");
  const std::size_t at = diagram.find("height=\"");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(std::stod(diagram.substr(at + 8)), 1200.0);
  EXPECT_NE(diagram.find("ch 24 ... 499"), std::string::npos);
}

// The block places pulses in whole task cycles: the diagram labels each channel with the pulse it
// gives, 3 and 2 cycles of 10, and the demand beside it.
TEST(SimPwm, LabelsEachChannelWithThePulseItGivesAndItsDemand) {
  KORVAN_REQUIRE_ENTRIES("KorvanPWMSchedule");
  const Folder folder;
  ASSERT_EQ(Sim("pwm --demands 25,23.33 --powers none --max-power off", folder.Path()).status, 0);
  const std::string diagram = ReadFile(folder.Path() / "korvan-sim-out" / "pwm.svg");
  EXPECT_NE(diagram.find(">ch 0: 30 % (25 %)<"), std::string::npos) << diagram;
  EXPECT_NE(diagram.find(">ch 1: 20 % (23.33 %)<"), std::string::npos) << diagram;
}

// ---- replay ----------------------------------------------------------------------------------

// The columns of a CSV file the program wrote, by header name, each cell as its text.
std::map<std::string, std::vector<std::string>> Columns(const fs::path& path) {
  std::map<std::string, std::vector<std::string>> columns;
  const std::vector<std::string> lines = Lines(ReadFile(path));
  if (lines.empty()) return columns;
  std::vector<std::string> names;
  std::istringstream header(lines[0]);
  for (std::string name; std::getline(header, name, ',');) names.push_back(name);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream line(lines[i]);
    std::string cell;
    for (const std::string& name : names) {
      std::getline(line, cell, ',');
      columns[name].push_back(cell);
    }
  }
  return columns;
}

// The shortest text that reads back as the value: equal texts are equal bits.
template <class T>
std::string Exact(T value) {
  char text[40];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A logged input of many digits, a preset edge, and a new gain taken on an Update edge, replayed
// once a call per row and once sampled by a task of half the row step: every output and the
// filter state are those of the same calls made here, bit for bit. --set overrides --params.
TEST(SimReplay, DrivesThePT1ExactlyAsTheSameCallsMadeDirectly) {
  KORVAN_REQUIRE_ENTRIES("KorvanPT1");
  const Folder folder;
  constexpr UDINT kStep = 5000;  // us between rows
  struct Row {
    float in, gain, outPreset;
    BOOL presetOut, update;
  };
  std::vector<Row> rows;
  std::string csv = "time_s, In, Gain, PresetOut, OutPreset, Update\n";
  for (int i = 0; i < 400; ++i) {
    const Row row{static_cast<float>(3.7 * std::sin(0.05 * i) + 0.013 * (i % 7)),
                  i < 250 ? 2.0F : 0.5F, -1.25F, static_cast<BOOL>(i >= 150 && i < 155),
                  static_cast<BOOL>(i >= 250 && i < 253)};
    rows.push_back(row);
    char line[160];
    std::snprintf(line, sizeof line, "%s,%.9g,%g,%s,%g,%d\n", Format(i * kStep * 1e-6, 9).c_str(),
                  static_cast<double>(row.in), static_cast<double>(row.gain),
                  row.presetOut ? "TRUE" : "FALSE", static_cast<double>(row.outPreset), row.update);
    csv += line;
  }
  std::ofstream(folder.Path() / "plant.csv") << csv;
  std::ofstream(folder.Path() / "pt1.txt") << "# the lag\nTimeConstant = 0.35  # s\n";

  for (const UDINT cycle : {kStep, kStep / 2}) {
    SCOPED_TRACE(cycle);
    const std::string out = "out" + std::to_string(cycle);
    const Result run =
        Sim("replay --block PT1 --csv plant.csv --params pt1.txt --set TimeConstant=0.2 "
            "--fields State[0] --out " +
                out + (cycle == kStep ? "" : " --cycle " + Format(cycle * 1e-6)),
            folder.Path());
    ASSERT_EQ(run.status, 0) << run.output;

    KorvanPT1Instance pt1;
    std::memset(&pt1, 0, sizeof pt1);
    pt1.TimeConstant = 0.2F;
    pt1.Enable = 1;
    const korvan::test::CycleTime task(cycle);
    std::map<std::string, std::vector<std::string>> expected;
    const std::size_t calls = (rows.size() - 1) * (kStep / cycle) + 1;
    for (std::size_t k = 0; k < calls; ++k) {
      const Row& row = rows[k * cycle / kStep];
      pt1.In = row.in;
      pt1.Gain = row.gain;
      pt1.OutPreset = row.outPreset;
      pt1.PresetOut = row.presetOut;
      pt1.Update = row.update;
      KorvanPT1(&pt1);
      expected["time_s"].push_back(Format(static_cast<double>(k * cycle) * 1e-6, 9));
      expected["StatusCode"].push_back(Exact(pt1.StatusCode));
      expected["Out"].push_back(Exact(pt1.Out));
      expected["State[0]"].push_back(Exact(pt1.State[0]));
      for (const auto& [name, value] : {std::pair{"Busy", pt1.Busy},
                                        {"Active", pt1.Active},
                                        {"Error", pt1.Error},
                                        {"UpdateDone", pt1.UpdateDone}}) {
        expected[name].push_back(Exact(static_cast<unsigned>(value)));
      }
    }
    pt1.Enable = 0;
    KorvanPT1(&pt1);
    EXPECT_EQ(Columns(folder.Path() / out / "replay.csv"), expected);
    EXPECT_EQ(XmlProblems({folder.Path() / out / "replay.svg"}), "");
  }
}

// The block's refusal is the replay's result: it is shown with its code, the files are written,
// and the exit status says so.
TEST(SimReplay, ShowsABlockErrorWritesTheFilesAndExitsWithOne) {
  KORVAN_REQUIRE_ENTRIES("KorvanPT1");
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << "In\n1\n2\n";
  const Result run =
      Sim("replay --block PT1 --csv data.csv --cycle 0.01 --set TimeConstant=-1", folder.Path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("KorvanPT1 reported an error: 0xC0F0"), std::string::npos)
      << run.output;
  EXPECT_EQ(Columns(folder.Path() / "korvan-sim-out" / "replay.csv")["Error"],
            (std::vector<std::string>{"1", "1"}));
}

// A refusal of a parameter that is not a number names it, on the terminal and in summary.json.
TEST(SimReplay, NamesAParameterThatIsNotANumberInTheRefusal) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning");
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << "ActValue\n1\n2\n";
  const Result run = Sim(
      "replay --block StepTuning --csv data.csv --cycle 0.01 --set SettlingTime=nan,StepHeight=10",
      folder.Path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("KorvanStepTuning reported an error: 0xC0F004"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(" (error: SettlingTime is NaN: "), std::string::npos) << run.output;
  EXPECT_NE(ReadFile(folder.Path() / "korvan-sim-out" / "summary.json")
                .find("(error: SettlingTime is NaN: "),
            std::string::npos);
}

// Logged values that are not numbers pass to the block as they are: a pure gain passes them on.
TEST(SimReplay, PassesCellsThatAreNotNumbersToTheBlock) {
  KORVAN_REQUIRE_ENTRIES("KorvanPT1");
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << "In\n1\nnan\n-inf\n2\n";
  const Result run =
      Sim("replay --block PT1 --csv data.csv --cycle 0.01 --set Gain=1", folder.Path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Columns(folder.Path() / "korvan-sim-out" / "replay.csv")["Out"],
            (std::vector<std::string>{"1", "1", "1", "2"}));
}

#ifdef KORVAN_HELD_SAMPLE_MODULE
// A block that holds a bad sample with the input warning (the stand-in module's unit gain): each
// stretch of bad samples is listed with the input named, and another kind of bad value under the
// same warning as a change of its own; the held output stays finite, the chart leaves the bad
// cells out and a note counts them.
TEST(SimReplay, NamesTheInputOfEachHeldSample) {
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << "In\n1\nnan\ninf\n2\n-inf\n3\n";
  const Result run = Sim("replay --block PT1 --csv data.csv --cycle 0.01 --module " +
                             std::string(KORVAN_HELD_SAMPLE_MODULE),
                         folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string warning = std::string(" (warning: In is ");
  const std::string meaning = ": " + std::string(KorvanStatusText(KorvanWarnInputNotFinite)) + ")";
  const std::string none = "  " + korvan::sim::DescribeStatus(0) + " from ";
  const std::string expected = "status codes:\n" + none + "0 s\n  0x80F00437" + warning + "NaN" +
                               meaning + " from 0.01 s\n  0x80F00437" + warning + "+Inf" + meaning +
                               " from 0.02 s\n" + none + "0.03 s\n  0x80F00437" + warning + "-Inf" +
                               meaning + " from 0.04 s\n" + none + "0.05 s\n";
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("note: In (CSV) is not finite in 3 calls\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("note: Out"), std::string::npos) << run.output;
  const fs::path out = folder.Path() / "korvan-sim-out";
  EXPECT_EQ(Columns(out / "replay.csv")["Out"],
            (std::vector<std::string>{"1", "1", "1", "2", "2", "3"}));
  EXPECT_NE(ReadFile(out / "summary.json").find("(warning: In is +Inf: "), std::string::npos);
  EXPECT_EQ(XmlProblems({out / "replay.svg"}), "");
  EXPECT_EQ(ReadFile(out / "replay.svg").find("nan"), std::string::npos);
}
#endif

// The replay chart holds each value until the next call, and shades TRUE, so that a row of
// constant TRUE (Active) does not look like one of constant FALSE (Error).
TEST(SimReplay, ChartHoldsValuesAsStepsAndShadesTrue) {
  KORVAN_REQUIRE_ENTRIES("KorvanPT1");
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << "In\n1\n3\n2\n";
  const Result run =
      Sim("replay --block PT1 --csv data.csv --cycle 0.01 --set Gain=1,TimeConstant=0.1",
          folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string svg = ReadFile(folder.Path() / "korvan-sim-out" / "replay.svg");
  EXPECT_EQ(XmlProblems({folder.Path() / "korvan-sim-out" / "replay.svg"}), "");
  // The first panel is In: 1, 3, 2 at three calls, each held, then held to the end.
  const std::size_t at = svg.find("points=\"") + 8;
  std::istringstream points(svg.substr(at, svg.find('"', at) - at));
  std::vector<std::pair<double, double>> wave;
  for (std::string point; points >> point;) {
    wave.emplace_back(std::stod(point.substr(0, point.find(','))),
                      std::stod(point.substr(point.find(',') + 1)));
  }
  ASSERT_EQ(wave.size(), 6U) << svg.substr(at, 200);
  for (std::size_t i = 1; i < wave.size(); ++i) {
    EXPECT_TRUE(wave[i].first == wave[i - 1].first || wave[i].second == wave[i - 1].second)
        << "a ramp from point " << i - 1;
  }
  // Busy and Active are TRUE throughout, Error and UpdateDone FALSE: two shaded rows.
  std::size_t shaded = 0;
  for (std::size_t found = svg.find("#f6dcc8"); found != std::string::npos;
       found = svg.find("#f6dcc8", found + 1)) {
    ++shaded;
  }
  EXPECT_EQ(shaded, 2U) << svg;
}

// Naming an output in --fields asks for what is written anyway: it is taken, once.
TEST(SimReplay, FieldsThatAreOutputsAreTaken) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID");
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << "ActValue\n1\n2\n";
  const Result run =
      Sim("replay --block PID --csv data.csv --cycle 0.01 --set Gain=1,MaxOut=100 --fields "
          "IntegrationPart,CycleTime",
          folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const auto columns = Columns(folder.Path() / "korvan-sim-out" / "replay.csv");
  EXPECT_EQ(columns.count("IntegrationPart"), 1U);
  EXPECT_EQ(columns.at("CycleTime"), (std::vector<std::string>{"0.01", "0.01"}));
}

// A logger's export reads as the plain file it stands for: each variant below gives the calls,
// and so the outputs, of the plain one, and the line 'read:' names what was assumed.
TEST(SimReplay, ReadsALoggerExportAsThePlainFileItStandsFor) {
  KORVAN_REQUIRE_ENTRIES("KorvanPT1");
  const Folder folder;
  const std::string plain = "time_s,In\n0,1\n0.1,2\n0.2,2\n0.3,4.5\n0.4,4.5\n";
  const struct {
    const char* name;
    std::string csv;
    const char* options;
    const char* read;  // in the line 'read:'
  } variants[] = {
      {"logger",
       "Zeit;Stellgrad [%];Temperatur [\xC2\xB0"
       "C]\r\n08:15:00.000;1,0;20,06\r\n"
       "08:15:00.100;2,0;20,07\r\n08:15:00.200;2,0;20,09\r\n08:15:00.300;4,5;20,10\r\n"
       "08:15:00.400;4,5;20,14\r\n",
       "--columns In=Stellgrad",
       "';'-separated, decimal comma, units in the header, a time of day in column 1 (Zeit) "
       "from 08:15:00, counted from 0 s"},
      {"midnight",
       "Datum/Zeit\tIn\n01.03.2024 23:59:59.800\t1\n01.03.2024 23:59:59.900\t2\n"
       "02.03.2024 00:00:00.000\t2\n02.03.2024 00:00:00.100\t4.5\n02.03.2024 00:00:00.200\t4.5\n",
       "", "tab-separated"},
      {"past midnight without a date",
       "Zeit;In\n23:59:59,8;1\n23:59:59,9;2\n00:00:00,0;2\n00:00:00,1;4,5\n00:00:00,2;4,5\n", "",
       "a time of day in column 1 (Zeit) from 23:59:59.8"},
      {"floats",
       "time_s,In\n0,1\n0.09999999999854481,2\n0.2000000000001,2\n0.30000000004,4.5\n"
       "0.39999999999999997,4.5\n",
       "", "times rounded onto the grid of the rows' step"},
      {"milliseconds", "Time [ms],In\n0,1\n100,2\n200,2\n300,4.5\n400,4.5\n", "",
       "in ms (the header's unit)"},
      {"byte-order mark and Latin-1",
       "\xEF\xBB\xBFZeit;In [\xB0"
       "C];\n0;1;\n0,1;2;\n0,2;;\n"
       "0,3;4,5;\n0,4;4,5;\n",
       "--empty hold", "Latin-1 text"},
  };
  std::ofstream(folder.Path() / "plain.csv") << plain;
  ASSERT_EQ(Sim("replay --block PT1 --csv plain.csv --set Gain=1,TimeConstant=0.5 --out plain",
                folder.Path())
                .status,
            0);
  const auto expected = Columns(folder.Path() / "plain" / "replay.csv");
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.name);
    std::ofstream(folder.Path() / "logged.csv", std::ios::binary) << variant.csv;
    const Result run = Sim("replay --block PT1 --csv logged.csv --set Gain=1,TimeConstant=0.5 " +
                               std::string(variant.options) + " --out logged",
                           folder.Path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("read:       "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(variant.read), std::string::npos) << run.output;
    EXPECT_EQ(Columns(folder.Path() / "logged" / "replay.csv"), expected);
  }
  // The logger's measured column is kept, and drawn, as a trace of its own.
  std::ofstream(folder.Path() / "logged.csv", std::ios::binary) << variants[0].csv;
  const Result logger = Sim(
      "replay --block PT1 --csv logged.csv --columns In=Stellgrad --set Gain=1,TimeConstant=0.5",
      folder.Path());
  EXPECT_NE(logger.output.find("measured:   Temperatur [\xC2\xB0"
                               "C]"),
            std::string::npos)
      << logger.output;
  EXPECT_EQ(RowStarting(logger.output,
                        "Temperatur / \xC2\xB0"
                        "C (measured)"),
            (std::vector<std::string>{"Temperatur", "/",
                                      "\xC2\xB0"
                                      "C",
                                      "(measured)", "20.06", "20.14", "20.06", "20.14"}))
      << logger.output;
  EXPECT_EQ(XmlProblems({folder.Path() / "korvan-sim-out" / "replay.svg"}), "");
}

// The chart of a replay: a subtitle of many values wraps within the canvas, and a signal of whole
// numbers (LimitState) has whole ticks.
TEST(SimReplay, ChartWrapsItsSubtitlesAndGivesWholeNumbersWholeTicks) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID");
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << "ActValue\n0\n0\n50\n90\n";
  const Result run =
      Sim("replay --block PID --csv data.csv --cycle 0.1 --set Gain=4,IntegrationTime=2,"
          "DerivativeTime=0.5,FilterTime=0.1,MinOut=-10,MaxOut=10,SetValue=40,ManualOut=5,"
          "IntegrationPreset=1",
          folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string svg = ReadFile(folder.Path() / "korvan-sim-out" / "replay.svg");
  for (std::size_t at = svg.find("<text x=\"20.0\""); at != std::string::npos;
       at = svg.find("<text x=\"20.0\"", at + 1)) {
    const std::size_t begin = svg.find('>', at) + 1;
    EXPECT_LE(svg.find('<', begin) - begin, 124U) << svg.substr(begin, 200);
  }
  EXPECT_NE(svg.find("IntegrationPreset=1"), std::string::npos);
  // LimitState runs from -1 to 1: its panel's ticks, drawn after the panel before it and before
  // its frame, are whole numbers.
  const std::size_t label = svg.find(">LimitState<");
  ASSERT_NE(label, std::string::npos);
  const std::size_t frame = svg.rfind("<rect", label);
  const std::string panel = svg.substr(svg.rfind("<polyline", frame));
  std::vector<std::string> ticks;
  for (std::size_t at = panel.find("text-anchor=\"end\">");
       at < frame - svg.rfind("<polyline", frame);
       at = panel.find("text-anchor=\"end\">", at + 1)) {
    ticks.push_back(panel.substr(at + 18, panel.find('<', at) - at - 18));
  }
  EXPECT_EQ(ticks, (std::vector<std::string>{"-1", "0", "1"}));
}

struct RefusedReplay {
  std::string name;
  std::string csv;        // data.csv
  std::string arguments;  // after "replay --csv data.csv"
  std::string message;
};

class SimReplayRefuses : public testing::TestWithParam<RefusedReplay> {};

TEST_P(SimReplayRefuses, WithOneLineNamingTheRowAndColumnStatusTwoAndNothingWritten) {
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv") << GetParam().csv;
  std::ofstream(folder.Path() / "params.txt") << "Gain=2\n# a comment\nTimeConstant=fast\n";
  ExpectRefused(Sim("replay --csv data.csv " + GetParam().arguments, folder.Path()),
                GetParam().message, folder.Path(),
                {folder.Path() / "data.csv", folder.Path() / "params.txt"});
}

const std::string kSteps = "time_s,In\n0,1\n0.01,2\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SimReplayRefuses,
    testing::Values(
        RefusedReplay{"NoTimeColumn", "In\n1\n", "--block PT1",
                      "data.csv row 1: no column 'time_s'"},
        RefusedReplay{"UnknownColumnWithTheNearestName", "time_s,Inn\n0,1\n", "--block PT1",
                      "data.csv row 1, column 2: 'Inn' is no input or parameter of KorvanPT1; "
                      "nearest 'In'"},
        RefusedReplay{"OutputAsColumn", "time_s,Out\n0,1\n", "--block PT1",
                      "data.csv row 1, column 2: 'Out' of KorvanPT1 is an output"},
        RefusedReplay{"ColumnTwice", "time_s,In,In\n0,1,1\n", "--block PT1",
                      "data.csv row 1, column 3 (In): named twice, also column 2"},
        RefusedReplay{"WholeArrayAsColumn", "time_s,Numerator\n0,1\n", "--block TransferFcn",
                      "column 2: 'Numerator' is an array of 6; expected one element"},
        RefusedReplay{"IndexBeyondTheArray", "time_s,Numerator[6]\n0,1\n", "--block TransferFcn",
                      "'Numerator[6]' lies beyond the array Numerator of 6"},
        RefusedReplay{"NonNumericCell", kSteps + "0.02,abc\n", "--block PT1",
                      "data.csv row 4, column 2 (In): expected a number (REAL), got 'abc'"},
        RefusedReplay{"QuotedCellIsOneCell", kSteps + "0.02,\"1,5\"\n", "--block PT1",
                      "data.csv row 4, column 2 (In): expected a number (REAL), got '1,5'"},
        RefusedReplay{"EmptyCell", kSteps + "0.02,\n", "--block PT1",
                      "data.csv row 4, column 2 (In): expected a number"},
        RefusedReplay{"NumberBeyondTheRange", kSteps + "0.02,1e31\n", "--block PT1",
                      "data.csv row 4, column 2 (In): '1e31' lies beyond the accepted range"},
        RefusedReplay{"BoolOfTwo", "time_s,Enable\n0,2\n0.01,1\n", "--block PT1",
                      "data.csv row 2, column 2 (Enable): expected a BOOL: 0, 1, TRUE or FALSE"},
        RefusedReplay{"FractionForAWholeNumber", "time_s,ExternalLimit\n0,0.5\n0.01,1\n",
                      "--block PID",
                      "row 2, column 2 (ExternalLimit): expected a whole number from "
                      "-2147483648 to 2147483647 (DINT)"},
        RefusedReplay{"MissingCell", kSteps + "0.02\n", "--block PT1",
                      "data.csv row 4, column 2 (In): missing; the row has 1 cell, the header 2"},
        RefusedReplay{"CellBeyondTheHeader", kSteps + "0.02,1,7\n", "--block PT1",
                      "data.csv row 4, column 3: beyond the header's 2 columns"},
        RefusedReplay{"TimeGoingBack", kSteps + "0.005,1\n", "--block PT1",
                      "data.csv row 4, column 1 (time_s): 0.005 s does not follow 0.01 s of "
                      "row 3; expected increasing times"},
        RefusedReplay{"TimeStandingStill", kSteps + "0.01,1\n", "--block PT1 --cycle 0.01",
                      "data.csv row 4, column 1 (time_s): 0.01 s does not follow 0.01 s"},
        RefusedReplay{"TimeOffTheGridOfTheStep", kSteps + "0.0202,1\n", "--block PT1",
                      "data.csv row 4, column 1 (time_s): 0.0202 s lies 0.0002 s off the grid of "
                      "the rows' step of 0.01 s, beyond the tolerance of 0.0001 s"},
        RefusedReplay{"TwoDecimalMarks", "Zeit;In\n0;1,5\n1;2.5\n", "--block PT1",
                      "data.csv row 3, column 2 (In): '2.5' has a decimal point, where row 2 has "
                      "a decimal comma"},
        RefusedReplay{"ThousandsSeparator", "Zeit;In\n0;1.234,5\n", "--block PT1",
                      "data.csv row 2, column 2 (In): '1.234,5' holds both a point and a comma"},
        RefusedReplay{"EmptyCellNamesTheOption", kSteps + "0.02,\n", "--block PT1",
                      "(--empty hold takes the value of the row before)"},
        RefusedReplay{"EmptyFirstCellHeld", "time_s,In\n0,\n0.01,1\n", "--block PT1 --empty hold",
                      "data.csv row 2, column 2 (In): empty in the first row"},
        RefusedReplay{"TimeOfDayGoingBack",
                      "Zeit;In\n08:15:00.100;1\n08:15:00.200;1\n08:15:00.150;1\n", "--block PT1",
                      "data.csv row 4, column 1 (Zeit): '08:15:00.150' does not follow "
                      "'08:15:00.200' of row 3"},
        RefusedReplay{"TimeOfDayWithoutTheDateOfTheFirstRow",
                      "Zeit;In\n01.03.2024 23:59:59.5;1\n00:00:00.0;1\n", "--block PT1",
                      "expected a date and time of day as in the first row"},
        RefusedReplay{"TimeInHours", "Zeit [h];In\n0;1\n1;1\n", "--block PT1",
                      "the unit 'h' of the time is none of s, ms and min"},
        RefusedReplay{"NulByte", std::string("time_s,In\n0,1\0\n", 14), "--block PT1",
                      "data.csv row 2: a NUL byte; expected text"},
        RefusedReplay{"Utf16", "\xFF\xFEt\0i\0", "--block PT1", "data.csv: UTF-16 text"},
        RefusedReplay{"MappedColumnThatIsNotThere", "Zeit;Stellgrad [%]\n0;1\n1;2\n",
                      "--block PT1 --columns In=Stelgrad",
                      "--columns In: no column 'Stelgrad' in data.csv; nearest 'Stellgrad [%]'"},
        RefusedReplay{"OnlyMeasuredColumns", "Zeit;Temperatur\n0;1\n1;2\n", "--block PT1",
                      "data.csv row 1: no column names an input or a parameter of KorvanPT1"},
        RefusedReplay{"TimeStepThatVaries", kSteps + "0.03,1\n", "--block PT1",
                      "data.csv row 4, column 1 (time_s): a step of 0.02 s from row 3, where the "
                      "rows before step by 0.01 s; expected a fixed step"},
        RefusedReplay{"SingleRowWithoutCycle", "time_s,In\n0,1\n", "--block PT1",
                      "data.csv row 2: a single row gives no time step"},
        RefusedReplay{"NoRows", "# logged\ntime_s,In\n\n", "--block PT1",
                      "data.csv row 2: no rows follow the header"},
        RefusedReplay{"EmptyFile", "", "--block PT1", "data.csv: no header row"},
        RefusedReplay{"SpanOfTooManyCalls", "time_s,In\n0,1\n2000,1\n",
                      "--block PT1 --cycle 0.0001",
                      "data.csv row 3, column 1 (time_s): the rows span 2000 s, more than "
                      "10000000 calls"},
        RefusedReplay{"SetAndColumnAtOnce", kSteps, "--block PT1 --set In=1",
                      "--set In: also column 2 of data.csv"},
        RefusedReplay{"SetOfAnUnknownField", kSteps, "--block PT1 --set Gian=2",
                      "--set: 'Gian' is no input or parameter of KorvanPT1; nearest 'Gain'"},
        RefusedReplay{"BadLineOfTheParameterFile", kSteps, "--block PT1 --params params.txt",
                      "params.txt line 3, TimeConstant: expected a number (REAL), got 'fast'"},
        RefusedReplay{"FieldsOfAnUnknownName", kSteps, "--block PT1 --fields Stat",
                      "--fields: 'Stat' is no field of KorvanPT1Instance; nearest 'State'"},
        RefusedReplay{"UnknownBlockWithTheNearestName", kSteps, "--block LevelControler",
                      "--block: unknown block 'LevelControler'; nearest 'LevelController'"},
        RefusedReplay{"ScheduleOfAddressInputs", kSteps, "--block PWMSchedule",
                      "--block: KorvanPWMSchedule takes DutyCycleAddress, PowerAddress by "
                      "address"},
        RefusedReplay{"MissingFile", kSteps, "--block PT1 --params none.txt",
                      "--params: cannot read 'none.txt': no such file"}),
    korvan::test::CaseName{});

// ---- identify ---------------------------------------------------------------------------------

// The oven of examples/data/, whose logger wrote the step and the relay test there:
// 1.5 e^(-8 s) / (1 + 40 s) from heating in % to degrees C (tools/docs/samples.hpp).
constexpr double kOvenGain = 1.5;
constexpr double kOvenLag = 40.0;
constexpr double kOvenDeadTime = 8.0;

// Both tests, read as the logger wrote them (semicolons, decimal commas, a time of day and a
// date going past midnight, units in the header, CRLF), give the process that made them: the
// tuner over the data finds its figures, the least-squares model is within 5 % in gain and 10 %
// in lag and dead time, and a setting runs in loop on that model as identify judged it there.
// That setting is KorvanRobustTuning's from the step test's record; the relay's alone gives the
// block no Ks, so the relay test's is the tuner's own, and a note names the step test.
TEST(SimIdentify, FindsTheOvenInItsLoggedStepAndRelayTests) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning", "KorvanRobustTuning",
                         "KorvanPID", "KorvanPID2DOF", "KorvanPT1", "KorvanTimeDelay");
  const Folder folder;
  const struct {
    const char* file;
    const char* options;
    const char* tuner;
    const char* setting;  // the one that runs in loop
    const char* block;
  } tests[] = {{"oven-step.csv", "", "Ks", "recommended", "KorvanPID2DOF"},
               {"oven-relay.csv", "--setpoint Sollwert", "Ku", "oscillation", "KorvanPID"}};
  for (const auto& test : tests) {
    SCOPED_TRACE(test.file);
    const std::string out = std::string("id-") + test.file;
    const Result run = Sim(
        "identify --csv " + Quoted(std::string(KORVAN_DATA_DIR) + "/" + test.file) +
            " --input Stellgrad --measured Temperatur " + test.options + " --out " + Quoted(out),
        folder.Path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("read:       ';'-separated, decimal comma, units in the header, a "
                              "time of day in column 1 (Zeit)"),
              std::string::npos)
        << run.output;
    const Json summary = ReadSummary(folder.Path() / out);
    EXPECT_TRUE(summary["tuner"]["found"].flag) << run.output;
    // The field's tuner drove the relay test, and the step tuner's window ends where the logged
    // step begins: the block retraces the test.
    EXPECT_GE(summary["tuner"]["agreement_percent"].number, 99.0) << run.output;
    EXPECT_GT(summary["tuner"][test.tuner].number, 0.0);
    EXPECT_NEAR(summary["model"]["gain"].number, kOvenGain, 0.05 * kOvenGain) << run.output;
    EXPECT_NEAR(summary["model"]["lag_s"].number, kOvenLag, 0.1 * kOvenLag) << run.output;
    EXPECT_NEAR(summary["model"]["dead_time_s"].number, kOvenDeadTime, 0.1 * kOvenDeadTime)
        << run.output;
    const Json& setting = SettingNamed(summary, test.setting);
    EXPECT_TRUE(setting["stable"].flag);
    if (std::string_view(test.setting) == "recommended") {
      EXPECT_EQ(setting["block"].text, "KorvanPID2DOF");
      EXPECT_EQ(summary["recommended_model"]["status"].text, "InfoSettingOnStepModel");
    } else {
      EXPECT_NE(run.output.find("note: no recommended setting: KorvanRobustTuning refused the "
                                "tuner's record: 0xC0F0044A"),
                std::string::npos)
          << run.output;
      EXPECT_NE(run.output.find("a logged step test of the process gives it"), std::string::npos);
    }
    const std::string chart = ReadFile(folder.Path() / out / "identify.svg");
    for (const char* label : {"Temperatur [\xC2\xB0"
                              "C] (measured)",
                              "model", "Stellgrad"}) {
      EXPECT_NE(chart.find(label), std::string::npos) << label;
    }
    EXPECT_EQ(XmlProblems({folder.Path() / out / "identify.svg"}), "");

    const Result loop =
        Sim(std::string("loop --setting ") + test.setting + " --summary " +
                Quoted(out + "/summary.json") + " --duration 600 --out " + Quoted(out + "/loop"),
            folder.Path());
    ASSERT_EQ(loop.status, 0) << loop.output;
    EXPECT_NE(loop.output.find(std::string("controller: ") + test.block + " "), std::string::npos)
        << loop.output;
    EXPECT_NE(loop.output.find("plant:      " + summary["plant"]["text"].text), std::string::npos)
        << loop.output;
    const Json onModel = ReadSummary(folder.Path() / out / "loop");
    EXPECT_EQ(onModel["Gain"].number, setting["Gain"].number);
    if (std::string_view(test.setting) == "recommended") {
      EXPECT_EQ(onModel["ProportionalWeight"].number, setting["ProportionalWeight"].number);
    }
    EXPECT_NEAR(onModel["Ms"].number, setting["Ms"].number, 0.01 * setting["Ms"].number);
    EXPECT_FALSE(onModel["set_point"]["settle_s"].IsNull()) << loop.output;
  }
}

// A logged step test of a million rows (a 1 ms logger over 1000 s) is read and identified.
TEST(SimIdentify, TakesAMillionRows) {
  KORVAN_REQUIRE_ENTRIES("KorvanStepTuning", "KorvanOscillationTuning");
  const Folder folder;
  {
    std::ofstream file(folder.Path() / "long.csv");
    file << "time_s,u,y\n";
    // 2 e^(-3 s) / (1 + 60 s), the step from 10 to 30 at 100 s.
    char line[64];
    for (int k = 0; k < 1000000; ++k) {
      const double t = k * 1e-3;
      const double y = t < 103.0 ? 20.0 : 20.0 + 40.0 * (1.0 - std::exp(-(t - 103.0) / 60.0));
      std::snprintf(line, sizeof line, "%s,%d,%.6f\n", Format(t, 9).c_str(), t < 100.0 ? 10 : 30,
                    y);
      file << line;
    }
  }
  const Result run = Sim("identify --csv long.csv --input u --measured y", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  const Json model = ReadSummary(folder.Path() / "korvan-sim-out")["model"];
  EXPECT_NEAR(model["gain"].number, 2.0, 0.02);
  EXPECT_NEAR(model["lag_s"].number, 60.0, 1.0);
  EXPECT_NEAR(model["dead_time_s"].number, 3.0, 0.1);
}

struct RefusedData {
  std::string name;
  std::string csv;
  std::string arguments;  // after "identify --csv data.csv"
  std::string message;
};

// A step test of a first-order process, `rows` of it, its input stepping at `at`: a row each
// 0.1 s of time_s, u and y; `y` gives the process value in row k.
std::string StepData(int rows, int at, const std::function<std::string(int)>& y) {
  std::string csv = "time_s,u,Temperatur\n";
  for (int k = 0; k < rows; ++k) {
    csv += Format(k * 0.1, 9) + "," + (k < at ? "40" : "60") + "," + y(k) + "\n";
  }
  return csv;
}

std::string Rising(int k, int at) {
  return Format(k < at + 5 ? 20.0 : 20.0 + 30.0 * (1.0 - std::exp(-(k - at - 5) / 50.0)), 9);
}

class SimIdentifyRefuses : public testing::TestWithParam<RefusedData> {};

TEST_P(SimIdentifyRefuses, WithOneLineSayingWhatIsMissingStatusTwoAndNothingWritten) {
  const Folder folder;
  std::ofstream(folder.Path() / "data.csv", std::ios::binary) << GetParam().csv;
  ExpectRefused(Sim("identify --csv data.csv " + GetParam().arguments, folder.Path()),
                GetParam().message, folder.Path(), {folder.Path() / "data.csv"});
}

const std::string kColumns = "--input u --measured Temperatur";

INSTANTIATE_TEST_SUITE_P(
    Cases, SimIdentifyRefuses,
    testing::Values(
        RefusedData{"NoTestInIt", StepData(200, 500, [](int) { return "20"; }), kColumns,
                    "data.csv: no test in it: the input 'u' holds 40 in all 200 rows; expected a "
                    "step of the input from rest, or a relay"},
        RefusedData{"NoResponse", StepData(200, 50, [](int) { return "20"; }), kColumns,
                    "no step test in it: no response: 'Temperatur' stays within 5 standard "
                    "deviations (0) of its rest after the step of 'u' at 5 s"},
        RefusedData{"NoRest", StepData(200, 3, [](int k) { return Rising(k, 3); }), kColumns,
                    "the step of 'u' at 0.3 s comes after 3 calls at rest; expected 10 at least"},
        RefusedData{"NoOscillation",
                    [] {
                      std::string csv = "time_s,u,Temperatur\n";
                      for (int k = 0; k < 200; ++k) {
                        csv += Format(k * 0.1, 9) + "," + (k / 10 % 2 == 0 ? "0" : "100") + ",20\n";
                      }
                      return csv;
                    }(),
                    kColumns + " --setpoint 30",
                    "no relay test in it: no oscillation: 'Temperatur' crosses the set value 30 0 "
                    "times"},
        RefusedData{"ColumnNotANumber",
                    StepData(200, 50, [](int k) { return k == 70 ? "warm" : Rising(k, 50); }),
                    kColumns,
                    "data.csv row 72, column 3 (Temperatur): expected a number (LREAL), got "
                    "'warm'"},
        RefusedData{"InputNotFinite",
                    StepData(200, 50, [](int k) { return Rising(k, 50); }) + "20,nan,40\n",
                    kColumns, "data.csv row 202, column 2 (u): expected a finite number"},
        RefusedData{"TimeGoingBack",
                    StepData(200, 50, [](int k) { return Rising(k, 50); }) + "19.9,60,45\n",
                    kColumns, "data.csv row 202, column 1 (time_s): 19.9 s does not follow 19.9 s"},
        RefusedData{"NulByte", std::string("time_s,u,Temperatur\n0,1,2") + '\0' + "\n", kColumns,
                    "data.csv row 2: a NUL byte"},
        RefusedData{"ColumnThatIsNotThere", StepData(20, 10, [](int) { return "20"; }),
                    "--input u --measured Temp",
                    "--measured: no column 'Temp' in data.csv; nearest 'Temperatur'"},
        RefusedData{"NoInputColumn", StepData(20, 10, [](int) { return "20"; }),
                    "--measured Temperatur", "--input: needed"}),
    korvan::test::CaseName{});

// ---- The module is loaded at run time ---------------------------------------------------------

// A copy of the library elsewhere, under another name, is the module that runs: the program
// names the file the dynamic loader opened, and has no link-time dependency on the library.
TEST(SimModule, IsTheLibraryNamedByModuleLoadedAtRunTime) {
  KORVAN_REQUIRE_ENTRIES("KorvanPID", "KorvanPT2", "KorvanTimeDelay");
  const Folder folder;
  const fs::path copy = folder.Path() / "another-build-of-korvan.so";
  fs::copy_file(KORVAN_MODULE_PATH, copy);
  const Result run =
      Sim("loop --gain 1 --ti 5 --duration 5 --module " + Quoted(copy.string()), folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(
      run.output.find("module:     " + fs::canonical(copy).string() + " (opened at run time)"),
      std::string::npos)
      << run.output;

  FILE* pipe = popen(("readelf -d " + Quoted(KORVAN_SIM_PATH) + " 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string dynamic;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    dynamic += buffer;
  }
  ASSERT_EQ(pclose(pipe), 0) << dynamic;
  EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libkorvan"), std::string::npos) << dynamic;
}

// A library cut short would be mapped past its end and fault in the loader: it is refused first.
TEST(SimModule, CutShortIsRefusedBeforeItIsLoaded) {
  const Folder folder;
  std::ifstream whole(KORVAN_MODULE_PATH, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)),
                          std::istreambuf_iterator<char>());
  for (const std::size_t kept : {std::size_t{40}, std::size_t{3000}, std::size_t{30000}}) {
    ASSERT_LT(kept, bytes.size());
    const fs::path cut = folder.Path() / ("cut-" + std::to_string(kept) + ".so");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, kept);
    ExpectRefused(Sim("loop --module " + Quoted(cut.string()), folder.Path()),
                  "--module: cannot load the module " + cut.string() + ": ", folder.Path(), {cut});
    fs::remove(cut);
  }
}

// A name without a slash is a file of the current folder, whatever the loader's search path
// holds; a library of another machine's kind is named so.
TEST(SimModule, NameWithoutASlashIsAFileOfTheCurrentFolder) {
  const Folder folder;
  fs::copy_file(KORVAN_MODULE_PATH, folder.Path() / "libkorvan_copy.so");
  const Result run = Sim("--version --module libkorvan_copy.so", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(
      run.output.find("module: " + fs::canonical(folder.Path() / "libkorvan_copy.so").string()),
      std::string::npos)
      << run.output;
  ExpectRefused(Sim("loop --module absent.so", folder.Path()),
                "--module: cannot load the module ./absent.so: no such file", folder.Path(),
                {folder.Path() / "libkorvan_copy.so"});

  std::string bytes = ReadFile(folder.Path() / "libkorvan_copy.so");
  bytes[18] = static_cast<char>(bytes[18] == 0x3E ? 0xB7 : 0x3E);  // e_machine: another processor
  std::ofstream(folder.Path() / "other.so", std::ios::binary) << bytes;
  const Result other = Sim("loop --module other.so", folder.Path());
  EXPECT_EQ(other.status, 2) << other.output;
  EXPECT_NE(other.output.find("an ELF file of another kind of machine"), std::string::npos)
      << other.output;
}

// --version names the library's version from its header and the module the program opens.
TEST(SimModule, VersionNamesTheLibraryVersionAndTheModule) {
  const Folder folder;
  const Result run = Sim("--version", folder.Path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(KORVAN_VERSION_STRING), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("module: " + fs::canonical(KORVAN_MODULE_PATH).string()),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

#if defined(KORVAN_CMAKE_COMMAND) && defined(KORVAN_BUILD_DIR)
// `cmake --install` puts the program beside the library folder, and the installed program opens
// the installed module.
TEST(SimModule, InstalledProgramRunsOnTheInstalledModule) {
  const Folder folder;
  const fs::path prefix = folder.Path() / "prefix";
  const std::string install = Quoted(KORVAN_CMAKE_COMMAND) + " --install " +
                              Quoted(KORVAN_BUILD_DIR) + " --prefix " + Quoted(prefix.string()) +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  const fs::path program = prefix / "bin" / "korvan-sim";
  ASSERT_TRUE(fs::exists(program));
  const std::string command = Quoted(program.string()) + " --version 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ASSERT_EQ(pclose(pipe), 0) << output;
  EXPECT_NE(output.find("module: " + fs::canonical(prefix).string() + "/"), std::string::npos)
      << output;
}
#endif

// The program's help explains every option of every command, with a default, and takes the
// library's limits from its header.
TEST(SimHelp, EveryCommandExplainsItsOptions) {
  const Folder folder;
  for (const char* command : {"", "tune ", "loop ", "pwm ", "replay ", "identify "}) {
    const Result run = Sim(std::string(command) + "--help", folder.Path());
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_NE(run.output.find("usage: korvan-sim"), std::string::npos) << command;
    for (const char* option : {"--out DIR", "--module PATH", "--cycle SECONDS"}) {
      EXPECT_NE(run.output.find(option), std::string::npos) << command << option;
    }
  }
  EXPECT_NE(Sim("pwm --help", folder.Path())
                .output.find("1 ... " + std::to_string(KORVAN_MAX_CHANNELS) + " channels"),
            std::string::npos);
  EXPECT_NE(
      Sim("--help", folder.Path())
          .output.find("at most " + std::to_string(KORVAN_MAX_DELAY_SAMPLES) + " plant cycles"),
      std::string::npos);
  EXPECT_FALSE(fs::exists(folder.Path() / "korvan-sim-out"));
}

#endif  // KORVAN_SIM_PATH

}  // namespace
