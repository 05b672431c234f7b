// The fuzz target of korvan-sim replay's CSV reader: any text, for any block, with and without a
// task cycle, is read into columns that hold what the fields can take, or refused with one line
// that names the file. The first byte picks the block (its low four bits), whether a cycle is
// given (the top bit), whether empty cells hold (bit 4) and the decimal mark (bits 5 and 6: as
// detected, a point, a comma, or as detected with a wide time tolerance).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "tools/sim/errors.hpp"
#include "tools/sim/replay_csv.hpp"

namespace {

using korvan::host::FieldType;

// The longest message the reader may give: a readable line.
constexpr std::size_t kLongestMessage = 400;

void Require(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) {
    std::fprintf(stderr, "violated: %s %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
  }
}

// A value of the field's type, as the record can hold it: REAL and LREAL may be NaN or
// infinite, as logged signals can be.
bool Holds(FieldType type, double value) {
  if (!std::isfinite(value)) {
    return type == FieldType::REAL || type == FieldType::LREAL;
  }
  switch (type) {
    case FieldType::BOOL:
      return value == 0.0 || value == 1.0;
    case FieldType::USINT:
      return value == std::floor(value) && value >= 0.0 && value <= 255.0;
    case FieldType::SINT:
      return value == std::floor(value) && value >= -128.0 && value <= 127.0;
    case FieldType::UINT:
      return value == std::floor(value) && value >= 0.0 && value <= 65535.0;
    case FieldType::DINT:
      return value == std::floor(value) && value >= -2147483648.0 && value <= 2147483647.0;
    case FieldType::UDINT:
      return value == std::floor(value) && value >= 0.0 && value <= 4294967295.0;
    case FieldType::REAL:
      return static_cast<double>(static_cast<float>(value)) == value;
    case FieldType::LREAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvan;
  if (size == 0) return 0;
  const host::BlockInfo& block = host::kBlocks[(data[0] & 0x0F) % std::size(host::kBlocks)];
  sim::ImportOptions options;
  options.timeColumn = "time_s";
  if ((data[0] & 0x80) != 0) options.cycle = 2500;
  const std::optional<UDINT> cycle = options.cycle;
  options.holdEmpty = (data[0] & 0x10) != 0;
  const int mark = (data[0] >> 5) & 3;
  if (mark == 1 || mark == 2) options.decimalComma = mark == 2;
  if (mark == 3) options.timeTolerance = 0.01;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const sim::ReplayInput input = sim::ReadReplayCsv("fuzz.csv", text, block, options);
    Require(input.rows > 0 && !input.columns.empty(), "rows and columns");
    for (const sim::MeasuredColumn& column : input.measured) {
      Require(column.values.size() == input.rows, "a value per row", column.header);
    }
    for (const sim::CsvColumn& column : input.columns) {
      Require(column.values.size() == input.rows, "a value per row", column.field.name);
      for (const double value : column.values) {
        Require(Holds(column.field.type, value), "a value of the field's type", column.field.name);
      }
      Require(column.field.role == host::FieldRole::Input ||
                  column.field.role == host::FieldRole::Parameter,
              "an input or a parameter", column.field.name);
    }
    Require(input.times.empty() == !input.timePosition, "times with a time column");
    Require(input.times.empty() || input.times.size() == input.rows, "a time per row");
    Require(cycle ? input.cycle == *cycle : input.cycle >= 1, "the cycle");
    for (std::size_t row = 1; row < input.times.size(); ++row) {
      const std::int64_t step = input.times[row] - input.times[row - 1];
      Require(step > 0, "increasing times");
      Require(cycle || step == static_cast<std::int64_t>(input.cycle), "a fixed step");
    }
  } catch (const sim::UsageError& error) {
    const std::string_view message = error.what();
    Require(message.starts_with("fuzz.csv"), "a message that names the file", message);
    Require(message.size() <= kLongestMessage, "a readable message", message);
    for (const char c : message) {
      Require(static_cast<unsigned char>(c) >= 0x20 && c != '\x7f', "one line of text", message);
    }
  }
  return 0;
}
