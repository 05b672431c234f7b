/*
 * Turns the text of a logged CSV into the columns of a replay: those that drive fields of the
 * block, and those kept only as measured signals. ReadLogged parses the text and hands the header
 * back through a callback, where ColumnsOf decides what each column is and returns a reader for
 * its cells. The same decisions stay behind in its `fields`, by which ReadReplayCsv then sorts the
 * parsed columns. The callback must therefore have run before `fields` is read, and both lists
 * must keep the header's order.
 */
#include "tools/sim/replay_csv.hpp"

#include <algorithm>

#include "tools/sim/errors.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

using host::FieldRole;

// Input names a message offers when the header names none.
constexpr std::size_t kNamesOffered = 5;

// What each column of the header is: a field (by its name or the map), or measured.
class ColumnsOf {
 public:
  ColumnsOf(std::string_view source, const host::BlockInfo& block, const ImportOptions& options,
            const std::vector<ColumnMap>& map)
      : source_(source), block_(block), options_(options), map_(map) {}

  // Appends to `fields` without clearing it, so call it once per object: a second header would
  // shift the indexes.
  std::vector<std::optional<CellReader>> Choose(const std::vector<LoggedColumn>& columns,
                                                std::size_t headerRow);
  std::vector<std::optional<FieldRef>> fields;  // per column of the header but the time

 private:
  std::optional<FieldRef> FieldOf(const LoggedColumn& column, const std::string& where) const;
  void RequireMapped(const std::vector<LoggedColumn>& columns) const;

  // Views and references, not copies: the caller's arguments must outlive this object.
  std::string_view source_;
  const host::BlockInfo& block_;
  const ImportOptions& options_;
  const std::vector<ColumnMap>& map_;
};

// The map goes before the column's own name, and its first matching entry wins. Empty means a
// measured signal.
std::optional<FieldRef> ColumnsOf::FieldOf(const LoggedColumn& column,
                                           const std::string& where) const {
  for (const ColumnMap& mapped : map_) {
    if (NamesColumn(mapped.column, column)) {
      return ResolveWritable(block_, mapped.field, "--columns " + mapped.field);
    }
  }
  // A name of the record, or one that misspells a field, is read as the field it names (and
  // refused as such where it is none); any other is a signal of the plant.
  if (!NamesAField(block_, column.name)) return std::nullopt;
  return ResolveWritable(block_, column.name, where, options_.timeColumn);
}

// Choose looks up map entries column by column, so an entry that matches no column would pass
// unnoticed there; here each entry is looked up by itself.
void ColumnsOf::RequireMapped(const std::vector<LoggedColumn>& columns) const {
  for (const ColumnMap& mapped : map_) {
    ColumnNamed(columns, "--columns " + mapped.field, mapped.column, source_);
  }
}

std::vector<std::optional<CellReader>> ColumnsOf::Choose(const std::vector<LoggedColumn>& columns,
                                                         std::size_t headerRow) {
  RequireMapped(columns);
  std::vector<std::optional<CellReader>> readers;
  bool anyField = false;
  for (const LoggedColumn& column : columns) {
    const std::string where = Echo(source_) + " row " + std::to_string(headerRow) + ", column " +
                              std::to_string(column.position);
    const std::optional<FieldRef> field = FieldOf(column, where);
    // Compared by offset, as a field can be reached by the map and by name: with `In=temp`, a
    // column `temp` and another headed `In` both give In, and the second is refused. Measured
    // columns may repeat.
    for (std::size_t before = 0; field && before < fields.size(); ++before) {
      if (fields[before] && fields[before]->offset == field->offset) {
        throw UsageError(where + " (" + field->name + "): the same field as column " +
                         std::to_string(columns[before].position) + "; expected each once");
      }
    }
    anyField = anyField || field.has_value();
    const host::FieldType type = field ? field->type : host::FieldType::LREAL;
    // The type is captured by value because the reader is called after this pass of the loop has
    // ended.
    readers.emplace_back([type](const std::string& at, std::string_view cell) {
      return ReadElement(at, type, cell);
    });
    fields.push_back(field);
  }
  // A log of measured signals alone would drive nothing, so it is refused.
  if (!anyField) {
    std::vector<std::string_view> inputs = FieldNames(block_.record, {FieldRole::Input});
    // The minimum keeps resize from padding a short list with empty names.
    inputs.resize(std::min(inputs.size(), kNamesOffered));
    std::string offered;
    for (const std::string_view name : inputs) {
      offered += (offered.empty() ? "" : ", ") + std::string(name);
    }
    throw UsageError(Echo(source_) + " row " + std::to_string(headerRow) +
                     ": no column names an input or a parameter of Korvan" +
                     std::string(block_.name) + "; expected one at least, such as " + offered +
                     " (--columns FIELD=COLUMN takes a logged column as one)");
  }
  return readers;
}

}  // namespace

ReplayInput ReadReplayCsv(std::string_view source, std::string_view text,
                          const host::BlockInfo& block, const ImportOptions& options,
                          const std::vector<ColumnMap>& map) {
  ColumnsOf columns(source, block, options, map);
  LoggedData data = ReadLogged(source, text, options,
                               [&](const std::vector<LoggedColumn>& header, std::size_t row) {
                                 return columns.Choose(header, row);
                               });
  ReplayInput input;
  for (std::size_t c = 0; c < data.columns.size(); ++c) {
    // Not const, so that the values can be moved out below; the header is still copied.
    LoggedColumn& column = data.columns[c];
    if (columns.fields[c]) {
      input.columns.push_back(
          {*columns.fields[c], column.position, column.header, std::move(column.values)});
    } else {
      input.measured.push_back(
          {column.header, column.name, column.unit, column.position, std::move(column.values)});
    }
  }
  input.times = std::move(data.times);
  input.rows = data.rows;
  input.timePosition = data.timePosition;
  input.cycle = data.cycle;
  input.assumed = std::move(data.assumed);
  return input;
}

}  // namespace korvan::sim
