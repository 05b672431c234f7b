// Fields of a block's record reached by name, as replay's CSV columns, --set and --fields name
// them: "In", "Numerator[2]", "ParametersUsed.Gain". Everything comes from the one description
// of the records (host/record_fields.hpp); values are read and written by offset.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/record_fields.hpp"

namespace korvan::sim {

// One element of elementary type within a record.
struct FieldRef {
  std::string name;            // as files name it: "Numerator[2]", "ParametersUsed.Gain"
  host::FieldRole role;        // of the record's own field (a member has its field's role)
  host::FieldType type;        // BOOL ... LREAL; never ADDRESS or Record
  std::size_t offset = 0;      // of the element within the record
  std::string_view fieldName;  // the record's own field: "Numerator", "ParametersUsed"
};

// "State[1]": the name of an element of an array.
std::string ElementName(std::string_view name, std::size_t index);

// A block by its name in the list ("PT1") or its entry ("KorvanPT1"), letter case aside; none
// for an unknown name.
const host::BlockInfo* FindBlockNamed(std::string_view name);

// Of `candidates`, the name closest to `name` by edits (letter case aside); empty without any.
std::string_view Nearest(std::string_view name, const std::vector<std::string_view>& candidates);

// A name that is a field of the block's record, or so near one of its inputs and parameters
// (an edit or two) that it is taken for a misspelling of it: no name of a signal of its own.
bool NamesAField(const host::BlockInfo& block, std::string_view name);

// The names of the fields of `record` in the given roles, in record order.
std::vector<std::string_view> FieldNames(const host::RecordDescription& record,
                                         std::initializer_list<host::FieldRole> roles);

// Where `name` leads in `record`: every elementary element it covers ("State" covers State[0]
// and State[1], "ParametersUsed" its four members). An address is refused, since it is no signal.
// Throws UsageError "WHERE: ..." for a name that is not there, with the nearest field of
// `suggestions` (all fields when empty).
std::vector<FieldRef> Resolve(const host::RecordDescription& record, std::string_view name,
                              std::string_view where,
                              const std::vector<std::string_view>& suggestions = {});

// As Resolve, for a name that must be one element of an input or a parameter (or a BOOL command
// such as Enable): a CSV column or a --set value. An unknown name gets the nearest of the
// block's inputs and parameters, or `alsoValid` (the name of a CSV's time column).
FieldRef ResolveWritable(const host::BlockInfo& block, std::string_view name,
                         std::string_view where, std::string_view alsoValid = {});

// `text` as a value of the element's type: BOOL 0, 1, TRUE or FALSE; the integer types whole
// numbers within their range; REAL (rounded once, from the text) and LREAL finite numbers up to
// the magnitude the command line takes. Held as a double, which holds each of them exactly.
// Throws UsageError "WHERE: expected ..., got 'TEXT'".
double ReadElement(std::string_view where, host::FieldType type, std::string_view text);

// Writes a value that ReadElement gave into the record, and reads an element back.
void StoreElement(unsigned char* record, const FieldRef& field, double value);
double LoadElement(const unsigned char* record, const FieldRef& field);
// The element as text that reads back to the same bits: the shortest form of the float or double
// it is, or the integer.
void AppendElement(std::string& text, const unsigned char* record, const FieldRef& field);

}  // namespace korvan::sim
