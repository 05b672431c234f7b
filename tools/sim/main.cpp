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

const char* const korvan::sim::kModuleRelative = KORVAN_SIM_MODULE_RELATIVE;
const char* const korvan::sim::kInstalledModuleRelative = KORVAN_SIM_INSTALLED_MODULE_RELATIVE;

int main(int argc, char** argv) {
  using namespace korvan::sim;
  const std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  try {
    if (!words.empty()) {
      const std::string_view command = words[0];
      const auto rest = words.subspan(1);
      if (command == "tune") return TuneCommand(rest);
      if (command == "loop") return LoopCommand(rest);
      if (command == "pwm") return PwmCommand(rest);
      if (command == "replay") return ReplayCommand(rest);
      if (command == "identify") return IdentifyCommand(rest);
      if (command == "help") {
        PrintOverview();
        return 0;
      }
      // The main job takes options only: a word is a command, mistyped.
      if (!command.starts_with("-")) {
        const std::vector<std::string_view> commands{"tune",   "loop",     "pwm",
                                                     "replay", "identify", "help"};
        throw UsageError("unknown command '" + Echo(command) + "'; nearest '" +
                         std::string(Nearest(command, commands)) +
                         "' (the commands: tune, loop, pwm, replay, identify, help)");
      }
    }
    return MainJob(words);
  } catch (const UsageError& error) {
    std::cerr << "korvan-sim: " << error.what() << '\n';
    return kExitUsage;
  } catch (const RunError& error) {
    std::cerr << "korvan-sim: " << error.what() << '\n';
    return kExitRunFailed;
  } catch (const std::exception& error) {
    std::cerr << "korvan-sim: " << error.what() << '\n';
    return kExitRunFailed;
  }
}
