// The parts of reading logged data that the command line names: the file, its columns and the
// options for what the file cannot tell.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tools/sim/errors.hpp"
#include "tools/sim/logger_csv.hpp"
#include "tools/sim/logger_text.hpp"
#include "tools/sim/record_access.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// Files larger than this are refused before they are read; a CSV of the most rows is smaller.
constexpr std::uintmax_t kLargestFile = std::uintmax_t{2} << 30;

}  // namespace

// Checks the size before allocating the text: exactly 2 GiB is taken, one byte more is refused. An
// empty file passes as empty text, which ReadLogged then refuses for lack of a header row.
std::string ReadDataFile(std::string_view option, const std::string& path) {
  std::error_code failed;
  const std::string cannot = std::string(option) + ": cannot read '" + Echo(path) + "': ";
  // With an error code these calls report trouble instead of throwing; a directory ends up as 'not
  // a file'.
  if (!std::filesystem::is_regular_file(path, failed)) {
    throw UsageError(cannot +
                     (std::filesystem::exists(path, failed) ? "not a file" : "no such file") +
                     "; expected a readable file");
  }
  const std::uintmax_t size = std::filesystem::file_size(path, failed);
  // The message asks `failed` first, because file_size returns the largest uintmax_t on an error,
  // which would pass for a file too large.
  if (failed || size > kLargestFile) {
    throw UsageError(cannot + (failed ? failed.message() : "larger than 2 GiB") +
                     "; expected a smaller file");
  }
  // Binary, so that the bytes read match file_size where text mode would shorten line ends;
  // ReadLogged drops the carriage returns itself.
  std::ifstream file(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  file.read(text.data(), static_cast<std::streamsize>(size));
  // A file that could not be opened, or has shrunk since its size was taken, ends here; one that
  // has grown is read up to the old size.
  if (!file || file.gcount() != static_cast<std::streamsize>(size)) {
    throw UsageError(cannot + "reading failed; expected a readable file");
  }
  return text;
}

std::string CellPlace(std::string_view source, std::size_t row, std::size_t position,
                      std::string_view name) {
  // `name` goes out as it is, so the caller passes it ready for display, as the reader does with
  // shown_.
  return Echo(source) + " row " + std::to_string(row) + ", column " + std::to_string(position) +
         " (" + std::string(name) + ")";
}

bool NamesColumn(std::string_view given, const LoggedColumn& column) {
  return given == column.header || given == column.name;
}

std::size_t ColumnNamed(const std::vector<LoggedColumn>& columns, std::string_view option,
                        std::string_view given, std::string_view source) {
  // Gives the index in `columns`, from 0, not the position in the file. Of two columns that share
  // a bare name the first is taken.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (NamesColumn(given, columns[c])) return c;
  }
  std::vector<std::string_view> names;
  for (const LoggedColumn& column : columns) names.push_back(column.header);
  // The hint ignores case although the match does not: 'temp' brings up 'Temperatur [°C]'.
  const auto begins = std::find_if(columns.begin(), columns.end(), [&](const LoggedColumn& c) {
    return Lowered(c.header).starts_with(Lowered(given));
  });
  const std::string_view nearest =
      begins != columns.end() ? std::string_view(begins->header) : Nearest(given, names);
  throw UsageError(std::string(option) + ": no column '" + Echo(given) + "' in " + Echo(source) +
                   (nearest.empty() ? "" : "; nearest '" + Echo(nearest) + "'"));
}

// An option left out stays unset, which leaves the reader to detect the value or use its default;
// a given 'point' (false) therefore differs from no --decimal at all.
ImportOptions ReadImportOptions(const Arguments& args, std::string_view timeColumn) {
  ImportOptions options;
  options.timeColumn = std::string(args.Value("--time", timeColumn));
  options.timeColumnGiven = args.Has("--time");
  if (args.Has("--cycle")) options.cycle = ReadCycle("--cycle", args.Value("--cycle"));
  if (args.Has("--separator")) {
    const std::string_view separator = args.Value("--separator");
    if (separator != "comma" && separator != "semicolon" && separator != "tab") {
      Refuse("--separator", "comma, semicolon or tab", separator);
    }
    options.separator = separator == "comma" ? ',' : separator == "semicolon" ? ';' : '\t';
  }
  if (args.Has("--decimal")) {
    const std::string_view mark = args.Value("--decimal");
    if (mark != "point" && mark != "comma") Refuse("--decimal", "point or comma", mark);
    options.decimalComma = mark == "comma";
  }
  if (args.Has("--empty")) {
    const std::string_view empty = args.Value("--empty");
    if (empty != "refuse" && empty != "hold") Refuse("--empty", "refuse or hold", empty);
    options.holdEmpty = empty == "hold";
  }
  if (args.Has("--time-unit")) {
    options.timeUnit = TimeUnitNamed(args.Value("--time-unit"));
    if (!options.timeUnit) Refuse("--time-unit", "s, ms or min", args.Value("--time-unit"));
  }
  if (args.Has("--time-tolerance")) {
    // Kept in s; Place turns it into us. 0 is allowed and, from the third row on, takes only times
    // exactly on the grid.
    options.timeTolerance =
        ReadAtLeast("--time-tolerance", args.Value("--time-tolerance"), 0.0, "a time in s >= 0");
  }
  return options;
}

}  // namespace korvan::sim
