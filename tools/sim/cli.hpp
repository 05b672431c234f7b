// The command line: options of the form --name VALUE or --name=VALUE, checked against the
// command's table of options, and the help text made from that table.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace korvan::sim {

struct OptionSpec {
  std::string_view name;   // "--cycle"
  std::string_view value;  // what the value is, "SECONDS"; empty for a switch
  std::string_view help;   // meaning, unit and default
};

class Arguments {
 public:
  // Throws UsageError for an unknown option, a missing value or an option given twice.
  Arguments(std::string_view command, std::span<const OptionSpec> options,
            std::span<char* const> words);

  bool Has(std::string_view name) const { return given_.count(std::string(name)) > 0; }
  // The value given, or `fallback` when the option is absent.
  std::string_view Value(std::string_view name, std::string_view fallback = "") const;
  bool Help() const { return help_; }

 private:
  std::map<std::string, std::string> given_;
  bool help_ = false;
};

// Breaks `text` into lines of at most `width` columns; the text starts at column `indent` and so
// do its continuation lines.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width = 100);

// "usage: korvan-sim tune [OPTIONS]", the summary, every option with its help, and `more`.
std::string HelpText(std::string_view usage, std::string_view summary,
                     std::span<const OptionSpec> options, std::string_view more);

}  // namespace korvan::sim
