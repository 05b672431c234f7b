/*
 * Gathers what the loop needs beyond plain PID parameters from the command line, a summary.json
 * and, for a feed-forward column, a logged file. ReadSettingOption comes first: it finds the named
 * setting and checks its numbers, and ReadTwoDegreeOptions then takes that result as the defaults
 * which the options override. The two share one convention: engaged weights mean KorvanPID2DOF,
 * empty ones KorvanPID, and TwoDegreeText goes by the same mark. Input that does not fit ends in
 * an exception instead of a guessed value.
 */
#include "tools/sim/loop_setting.hpp"

#include <charconv>
#include <filesystem>

#include "tools/sim/errors.hpp"
#include "tools/sim/json.hpp"
#include "tools/sim/logger_csv.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// `where` only prefixes the message, so that the user sees which setting of which file lacks the
// number. A key that is present but holds text is refused like a missing one.
double Member(const JsonValue& setting, std::string_view key, const std::string& where) {
  const JsonValue* value = setting.Find(key);
  if (value == nullptr || value->kind != JsonValue::Kind::kNumber) {
    throw UsageError(where + ": no number '" + std::string(key) +
                     "'; expected a setting as korvan-sim writes it");
  }
  return value->number;
}

// Items without a name are skipped, and a list that yields no names reads "none", so the message
// built from it never ends in a blank.
std::string SettingNames(const JsonValue& settings) {
  std::string names;
  for (const JsonValue& item : settings.items) {
    const JsonValue* name = item.Find("name");
    if (name != nullptr) names += (names.empty() ? "" : ", ") + name->text;
  }
  return names.empty() ? "none" : names;
}

// Both ends of the range are allowed: 0 and 1 pass, 1.2 is refused. `fallback` is returned as it
// stands when the option is absent.
double ReadWeight(const Arguments& args, std::string_view option, double fallback) {
  if (!args.Has(option)) return fallback;
  const double weight = ReadNumber(option, args.Value(option), "a weight from 0 to 1");
  if (weight < 0.0 || weight > 1.0) Refuse(option, "a weight from 0 to 1", args.Value(option));
  return weight;
}

// --feed-forward FILE:COLUMN: the column of a logged file, as replay reads one.
FeedForward ReadFeedForwardColumn(std::string_view given) {
  // The last colon splits, so a path may hold colons itself: "a:b.csv:FF" gives the file "a:b.csv"
  // and the column "FF". An empty file or column name is refused.
  const std::size_t colon = given.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == given.size()) {
    Refuse("--feed-forward", "a number, or FILE:COLUMN", given);
  }
  const std::string file(given.substr(0, colon));
  const std::string_view column = given.substr(colon + 1);
  ImportOptions options;
  options.timeColumn = "time_s";
  std::optional<std::size_t> chosen;
  LoggedData data =
      ReadLogged(file, ReadDataFile("--feed-forward", file), options,
                 [&](const std::vector<LoggedColumn>& columns, std::size_t) {
                   // One slot for each column of the file, and only the chosen one gets a reader.
                   // The callback also stores the index in `chosen`, which is needed again once
                   // ReadLogged has returned.
                   std::vector<std::optional<CellReader>> readers(columns.size());
                   chosen = ColumnNamed(columns, "--feed-forward", column, file);
                   readers[*chosen] = [](const std::string& where, std::string_view cell) {
                     return ReadNumber(where, cell, "a number");
                   };
                   return readers;
                 });
  FeedForward feedForward;
  feedForward.values = std::move(data.columns[*chosen].values);
  // The log's times are whole microseconds, the feed-forward's are seconds: 2500000 becomes 2.5.
  for (const std::int64_t time : data.times) {
    feedForward.times.push_back(static_cast<double>(time) * 1e-6);
  }
  return feedForward;
}

}  // namespace

std::optional<SummarySetting> ReadSettingOption(const Arguments& args) {
  if (!args.Has("--setting")) {
    // Alone, --summary would have no effect, so it is refused instead of being ignored silently.
    if (args.Has("--summary"))
      throw UsageError("--summary: names the file of --setting; give both");
    return std::nullopt;
  }
  SummarySetting setting;
  setting.name = std::string(args.Value("--setting"));
  setting.file = args.Has("--summary")
                     ? std::string(args.Value("--summary"))
                     : (std::filesystem::path(std::string(args.Value("--out", kDefaultFolder))) /
                        "summary.json")
                           .string();
  const JsonValue summary =
      ReadJson("--summary " + Echo(setting.file), ReadDataFile("--summary", setting.file));
  const JsonValue* settings = summary.Find("settings");
  if (settings == nullptr || settings->kind != JsonValue::Kind::kList) {
    throw UsageError("--summary " + Echo(setting.file) +
                     ": no list of settings; expected the summary.json of the main job, tune or "
                     "identify");
  }
  // The search does not stop at the first match: if a name occurs twice, the later item wins.
  const JsonValue* found = nullptr;
  for (const JsonValue& item : settings->items) {
    const JsonValue* name = item.Find("name");
    if (name != nullptr && name->text == setting.name) found = &item;
  }
  if (found == nullptr) {
    throw UsageError("--setting: no setting '" + Echo(setting.name) + "' in " + Echo(setting.file) +
                     "; expected one of " + SettingNames(*settings));
  }
  const std::string where = "--setting " + Echo(setting.name) + " of " + Echo(setting.file);
  // The values fill PIDParameters by position, so this order must follow the order of its fields.
  // The casts are explicit because braces do not accept a narrowing from double.
  setting.parameters = {static_cast<REAL>(Member(*found, "Gain", where)),
                        static_cast<REAL>(Member(*found, "Ti_s", where)),
                        static_cast<REAL>(Member(*found, "Td_s", where)),
                        static_cast<REAL>(Member(*found, "Tf_s", where))};
  // Weights are required only of a KorvanPID2DOF setting. For any other block they stay empty,
  // which later keeps the loop on KorvanPID unless an option asks for more.
  const JsonValue* block = found->Find("block");
  if (block != nullptr && block->text == "KorvanPID2DOF") {
    setting.weights = LoopSetup::Weights{Member(*found, "ProportionalWeight", where),
                                         Member(*found, "DerivativeWeight", where)};
  }
  // Unlike the parameters, the plant is optional: without its text, `plant` stays empty and no
  // error is raised.
  const JsonValue* plant = summary.Find("plant");
  const JsonValue* text = plant != nullptr ? plant->Find("text") : nullptr;
  if (text != nullptr && text->kind == JsonValue::Kind::kText) setting.plant = text->text;
  return setting;
}

void ReadTwoDegreeOptions(const Arguments& args, const std::optional<SummarySetting>& setting,
                          LoopSetup& setup) {
  const bool any = args.Has("--weight") || args.Has("--derivative-weight") ||
                   args.Has("--dead-band") || args.Has("--feed-forward");
  // Returning here leaves `setup` untouched, its weights included.
  if (!any && !(setting && setting->weights)) return;
  // Any one option switches to KorvanPID2DOF, so the weights not given need values: --dead-band
  // 0.5 alone gives b 1 and c 1, or the setting's own weights where it has them.
  const LoopSetup::Weights given =
      setting && setting->weights ? *setting->weights : LoopSetup::Weights{1.0, 1.0};
  setup.weights = LoopSetup::Weights{ReadWeight(args, "--weight", given.proportional),
                                     ReadWeight(args, "--derivative-weight", given.derivative)};
  if (args.Has("--dead-band")) {
    setup.deadBand = ReadAtLeast("--dead-band", args.Value("--dead-band"), 0.0, "a dead band >= 0");
  }
  if (args.Has("--feed-forward")) {
    const std::string_view text = args.Value("--feed-forward");
    double constant = 0.0;
    // This parse only decides which form was given: the text is a constant when the number reaches
    // its very end. "5" is one, while "5.csv:FF" stops before "csv" and is read as a file and
    // column. The constant itself is then read by ReadNumber, which reports under the option's
    // name.
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), constant);
    setup.feedForward = failure == std::errc{} && end == text.data() + text.size()
                            ? FeedForward{ReadNumber("--feed-forward", text, "a number"), {}, {}}
                            : ReadFeedForwardColumn(text);
  }
}

std::string TwoDegreeText(const LoopSetup& setup) {
  if (!setup.weights) return "";
  std::string text = "b " + FormatNumber(setup.weights->proportional) + ", c " +
                     FormatNumber(setup.weights->derivative);
  // A dead band or constant feed-forward of 0 is left out, so the text names only what departs
  // from the defaults; the weights are always shown.
  if (setup.deadBand > 0.0) text += ", dead band " + FormatNumber(setup.deadBand);
  // A filled `times` marks a feed-forward from a column and takes precedence over the constant.
  if (!setup.feedForward.times.empty()) {
    text += ", feed-forward from a column";
  } else if (setup.feedForward.constant != 0.0) {
    text += ", feed-forward " + FormatNumber(setup.feedForward.constant);
  }
  return text;
}

}  // namespace korvan::sim
