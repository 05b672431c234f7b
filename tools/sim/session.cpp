/*
 * Carries a command from loading its module to its closing lines. Output paths come from File,
 * which makes the folder when needed and notes the name for the list PrintClosing prints. Times
 * and call counts are gathered in the program-wide TheEffort, so PrintClosing belongs after the
 * last run and the last file.
 */
#include "tools/sim/session.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "korvan_status.h"
#include "tools/sim/errors.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/trace_csv.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// The terminal's width for lists of files.
constexpr std::size_t kLineWidth = 100;

std::optional<std::size_t> ReadEvery(const Arguments& args) {
  if (!args.Has("--every")) {
    return std::nullopt;
  }
  // Beyond the longest trace every row but the first is left out anyway; the bound keeps the
  // conversion to a count defined.
  constexpr double kMostEvery = 1e9;
  constexpr std::string_view kAccepted = "a whole number >= 1, at most 1000000000";
  const double every = ReadAtLeast("--every", args.Value("--every"), 1.0, kAccepted);
  // 2.5 differs from its floor 2 and is refused; NaN fails the same test because it equals
  // nothing, and infinity fails the bound.
  if (every != std::floor(every) || every > kMostEvery) {
    Refuse("--every", kAccepted, args.Value("--every"));
  }
  return static_cast<std::size_t>(every);
}

}  // namespace

// Members are initialised in the order the class declares them: the clock starts before the module
// loads, so the closing wall time includes loading.
Session::Session(const Arguments& args)
    : start_(std::chrono::steady_clock::now()),
      progress_(std::cerr),
      module_(std::string(args.Value("--module"))),
      folder_(std::string(args.Value("--out", kDefaultFolder))),
      every_(ReadEvery(args)) {}

void Session::OpenFolder() {
  std::error_code failed;
  std::filesystem::create_directories(folder_, failed);
  // The second test catches a path that exists but is no folder, for which the error code may be
  // clear.
  if (failed || !std::filesystem::is_directory(folder_)) {
    throw UsageError("--out: cannot create the folder '" + Echo(folder_.string()) +
                     "': " + (failed ? failed.message() : "a file of that name is in the way") +
                     "; expected a folder that exists or can be made");
  }
  open_ = true;
}

std::filesystem::path Session::File(const std::string& name) {
  if (!open_) {
    OpenFolder();
  }
  // The name is noted before the caller writes anything, and each call adds an entry, so ask once
  // per file.
  files_.push_back(name);
  return folder_ / name;
}

void Session::WriteSeries(const std::string& name, const Trace& trace) {
  // Rounded up: a trace of 2.5 times kCsvRows gives 3. An empty trace would give 0, which the
  // maximum raises to 1.
  const std::size_t every =
      every_.value_or(std::max<std::size_t>(1, (trace.Size() + kCsvRows - 1) / kCsvRows));
  WriteCsv(File(name), trace, every);
}

JsonWriter Session::BeginSummary(std::string_view command) const {
  JsonWriter summary;
  summary.Object()
      .Text("program", "korvan-sim")
      .Text("command", command)
      .Text("version", KORVAN_VERSION_STRING)
      .Text("module", module_.LoadedFile());
  return summary;
}

void Session::WriteSummary(const JsonWriter& summary) {
  const auto start = std::chrono::steady_clock::now();
  SaveFile(File("summary.json"), summary.Document());
  TheEffort().outputSeconds += SecondsSince(start);
}

void Session::PrintModule() const {
  std::cout << "module:     " << module_.LoadedFile() << " (opened at run time)\n";
}

void Session::PrintClosing() const {
  std::error_code failed;
  const std::filesystem::path where = std::filesystem::absolute(folder_, failed);
  std::cout << "\nfiles in " << (failed ? folder_ : where).string() << "/:\n ";
  std::size_t column = 1;
  for (const std::string& file : files_) {
    // Each name takes its length plus one space: at column 95 a name of 5 characters would reach
    // 101, so it starts a new line.
    if (column + file.size() + 1 > kLineWidth) {
      std::cout << "\n ";
      column = 1;
    }
    std::cout << ' ' << file;
    column += file.size() + 1;
  }
  const Effort& effort = TheEffort();
  std::cout << "\n" << MemoryReport() << "\n";
  std::cout << "wall time " << Milliseconds(SecondsSince(start_)) << ": simulation "
            << Milliseconds(effort.simulationSeconds) << " (" << effort.blockCalls
            << " block calls), writing files " << Milliseconds(effort.outputSeconds) << "\n";
}

}  // namespace korvan::sim
