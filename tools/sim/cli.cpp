/*
 * Checks the words of a command line against a table of options and lays out the help text from
 * the same table. The Arguments constructor does all the checking and throws UsageError at the
 * first bad word; afterwards Has and Value just look up what was stored. Values stay text here,
 * and their meaning is left to the caller.
 */
#include "tools/sim/cli.hpp"

#include <algorithm>

#include "tools/sim/errors.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

constexpr std::size_t kHelpIndent = 26;

}  // namespace

// Fills lines greedily. The indent of the first line is not written, as the caller has already
// brought the text to that column, and a word longer than the line stays whole.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
  std::string wrapped;
  std::size_t column = indent;
  std::size_t begin = 0;
  bool first = true;
  while (begin < text.size()) {
    std::size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view word = text.substr(begin, end - begin);
    begin = end + 1;
    if (word.empty()) {
      continue;
    }
    // The 1 is the space before the word: at column 95 a word of 5 characters would end at 101, so
    // with a width of 100 it starts a new line.
    if (!first && column + 1 + word.size() > width) {
      wrapped += '\n';
      wrapped.append(indent, ' ');
      column = indent;
    } else if (!first) {
      wrapped += ' ';
      ++column;
    }
    wrapped += word;
    column += word.size();
    first = false;
  }
  return wrapped;
}

Arguments::Arguments(std::string_view command, std::span<const OptionSpec> options,
                     std::span<char* const> words) {
  const std::string where = command.empty() ? "" : " of '" + std::string(command) + "'";
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    // The words after --help are still checked, so a wrong option throws even when help was asked
    // for.
    if (word == "--help" || word == "-h") {
      help_ = true;
      continue;
    }
    std::string_view value;
    bool inlineValue = false;
    const std::size_t equals = word.find('=');
    // The first equals sign divides name and value, so "--plant=I=1" gives --plant the value
    // "I=1".
    if (word.starts_with("--") && equals != std::string_view::npos) {
      value = word.substr(equals + 1);
      word = word.substr(0, equals);
      inlineValue = true;
    }
    const auto option =
        std::find_if(options.begin(), options.end(),
                     [&](const OptionSpec& candidate) { return candidate.name == word; });
    if (option == options.end()) {
      const std::string help =
          "korvan-sim " + std::string(command) + (command.empty() ? "" : " ") + "--help";
      throw UsageError((word.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                       Echo(word) + "'" + where + "; '" + help + "' lists the options");
    }
    if (option->value.empty()) {
      if (inlineValue) {
        throw UsageError(std::string(word) + ": is a switch and takes no value");
      }
    } else if (!inlineValue) {
      // A word that is an option itself is no value: the value was forgotten.
      if (i + 1 >= words.size() || std::string_view(words[i + 1]).starts_with("--")) {
        throw UsageError(std::string(word) + ": needs a value (" + std::string(option->value) +
                         ")");
      }
      value = words[++i];
    }
    if (!option->value.empty() && value.empty()) {
      throw UsageError(std::string(word) + ": empty value; expected " + std::string(option->value));
    }
    // emplace keeps the first value and reports the second, which is how a repeated option is
    // noticed.
    if (!given_.emplace(std::string(word), std::string(value)).second) {
      throw UsageError(std::string(word) + ": given twice; give it once");
    }
  }
}

std::string_view Arguments::Value(std::string_view name, std::string_view fallback) const {
  const auto found = given_.find(std::string(name));
  // The view points into given_, so it must not outlive the Arguments object.
  return found == given_.end() ? fallback : std::string_view(found->second);
}

std::string HelpText(std::string_view usage, std::string_view summary,
                     std::span<const OptionSpec> options, std::string_view more) {
  std::string text = "usage: " + std::string(usage) + "\n\n" + Wrap(summary, 0) + "\n\n";
  text += "options:\n";
  for (const OptionSpec& option : options) {
    std::string head = "  " + std::string(option.name);
    if (!option.value.empty()) {
      head += ' ';
      head += option.value;
    }
    // At least two spaces must part the option from its help. "  --step-height VALUE" has 21
    // characters and is padded to 26; "  --method step|oscillation|both" has 32, so its help
    // starts on the next line.
    if (head.size() + 2 > kHelpIndent) {
      text += head + "\n" + std::string(kHelpIndent, ' ');
    } else {
      text += head + std::string(kHelpIndent - head.size(), ' ');
    }
    text += Wrap(option.help, kHelpIndent) + "\n";
  }
  text += "  --help                  this text\n";
  if (!more.empty()) {
    text += '\n';
    text += more;
  }
  return text;
}

}  // namespace korvan::sim
