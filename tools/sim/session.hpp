// A command's session: the module it loaded, its output folder with the account of the files
// written there, summary.json, and the progress and closing lines of the terminal.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/cli.hpp"
#include "tools/sim/json.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/runtime.hpp"
#include "tools/sim/trace.hpp"

namespace korvan::sim {

class Session {
 public:
  // Loads the module (--module) and reads --every; bad values throw UsageError.
  explicit Session(const Arguments& args);

  const Module& TheModule() const { return module_; }
  Progress& TheProgress() { return progress_; }

  // Creates the output folder (--out) before the first run; throws UsageError when it cannot.
  void OpenFolder();
  const std::filesystem::path& Folder() const { return folder_; }
  // The path of an output file in the folder.
  std::filesystem::path File(const std::string& name);
  // A time series as CSV, thinned as --every says.
  void WriteSeries(const std::string& name, const Trace& trace);
  // summary.json, begun with what every command records: program, version, module.
  JsonWriter BeginSummary(std::string_view command) const;
  void WriteSummary(const JsonWriter& summary);

  void PrintModule() const;
  // Where the files are, whether the module gave back its memory, and the time taken.
  void PrintClosing() const;

 private:
  std::chrono::steady_clock::time_point start_;
  Progress progress_;
  Module module_;
  std::filesystem::path folder_;
  std::optional<std::size_t> every_;
  bool open_ = false;
  std::vector<std::string> files_;
};

}  // namespace korvan::sim
