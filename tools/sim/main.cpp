// korvan-sim: a host runtime and loop simulator for the Korvan module.
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/commands.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/record_access.hpp"
#include "tools/sim/values.hpp"

// Picks the job from the first word of the command line, runs it and turns its outcome into the
// exit code. The module's relative paths are defined here because each program that links the
// simulator's code supplies its own. Run chooses between the command table, help and the main job,
// and main catches what any of them throws and prints it to standard error.
const char* const korvan::sim::kModuleRelative = KORVAN_SIM_MODULE_RELATIVE;
const char* const korvan::sim::kInstalledModuleRelative = KORVAN_SIM_INSTALLED_MODULE_RELATIVE;

namespace {

using namespace korvan::sim;

// `run` receives the words after the command's name and returns the exit code.
struct Command {
  std::string_view name;
  int (*run)(std::span<char* const> words);
};

// Both the dispatch and the suggestion for a mistyped name read this table, so a new row serves
// both.
constexpr Command kCommands[] = {{"tune", TuneCommand},
                                 {"loop", LoopCommand},
                                 {"pwm", PwmCommand},
                                 {"replay", ReplayCommand},
                                 {"identify", IdentifyCommand}};

// The command the first word names, or the main job, which takes options only: a first word
// that is no option is a command, mistyped.
int Run(std::span<char* const> words) {
  if (words.empty()) return MainJob(words);
  const std::string_view word = words[0];
  for (const Command& command : kCommands) {
    if (word == command.name) return command.run(words.subspan(1));
  }
  if (word == "help") {
    PrintOverview();
    return 0;
  }
  if (word.starts_with("-")) return MainJob(words);
  std::vector<std::string_view> names;
  std::string list;
  for (const Command& command : kCommands) {
    names.push_back(command.name);
    list += std::string(command.name) + ", ";
  }
  names.push_back("help");
  throw UsageError("unknown command '" + Echo(word) + "'; nearest '" +
                   std::string(Nearest(word, names)) + "' (the commands: " + list + "help)");
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own name is dropped: argc 3 leaves two words. With argc 0 the count is 0 instead
  // of wrapping round to a huge size.
  const std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  try {
    return Run(words);
  } catch (const UsageError& error) {
    std::cerr << "korvan-sim: " << error.what() << '\n';
    // Wrong usage has an exit code of its own; every other exception counts as a failed run.
    return kExitUsage;
  } catch (const RunError& error) {
    std::cerr << "korvan-sim: " << error.what() << '\n';
    return kExitRunFailed;
  } catch (const std::exception& error) {
    std::cerr << "korvan-sim: " << error.what() << '\n';
    return kExitRunFailed;
  }
}
