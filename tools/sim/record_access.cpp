/*
 * Turns names such as "State[1]" into byte offsets within a block's record, and moves values
 * between those offsets, doubles and text. Split cuts a name into segments, Resolve follows them
 * through the record descriptions while adding up offsets, and Expand lists the elements that the
 * last segment covers as FieldRefs. The load and store functions then trust the type and offset of
 * a FieldRef without a check, so it may only be used on a record of the description it was
 * resolved against. ReadElement checks a text against the field's type and gives the double that
 * StoreElement expects.
 */
#include "tools/sim/record_access.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "tools/sim/errors.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

using host::FieldInfo;
using host::FieldRole;
using host::FieldType;
using host::RecordDescription;

// Changes ASCII letters only and does not depend on the locale, as std::tolower does.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Edit distance (Levenshtein) without regard to case: the fewest insertions, deletions and
// replacements that turn `a` into `b`. A swap of two letters counts as two, so "Gian" is 2 away
// from "Gain". One row of the table is enough, since each row depends only on the one before.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  // From an empty `a`, the first j letters of `b` take j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // Here row[j] still belongs to the previous row (a deletion), row[j - 1] already to the new
      // one (an insertion), and `diagonal` holds the previous row's value at j - 1, which was
      // overwritten in the last step.
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0U : 1U)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "State[1]" and "ParametersUsed.Gain" are segments of a name and an optional index.
struct Segment {
  // A view into the text given to Split, which has to outlive the segment.
  std::string_view name;
  std::optional<std::size_t> index;
};

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Longer indices than this are no index of any record.
constexpr std::size_t kLongestIndex = 6;

// On failure `segments` may already hold the parts read so far, so callers may use it only after
// true. On success it holds at least one segment.
bool Split(std::string_view text, std::vector<Segment>& segments) {
  std::size_t at = 0;
  while (true) {
    const std::size_t begin = at;
    while (at < text.size() && IsNameCharacter(text[at])) ++at;
    Segment segment{text.substr(begin, at - begin), std::nullopt};
    // Catches an empty text, a leading dot, two dots in a row and, as the loop comes round once
    // more after each dot, a trailing one: "State." fails here.
    if (segment.name.empty()) return false;
    if (at < text.size() && text[at] == '[') {
      const std::size_t close = text.find(']', at);
      // A missing bracket gives empty digits and is so refused together with "[]".
      const std::string_view digits =
          close == std::string_view::npos ? "" : text.substr(at + 1, close - at - 1);
      if (digits.empty() || digits.size() > kLongestIndex ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
      }
      std::size_t index = 0;
      // The result needs no check: only digits are left, and at most 999999, which fits.
      std::from_chars(digits.data(), digits.data() + digits.size(), index);
      segment.index = index;
      at = close + 1;
    }
    segments.push_back(segment);
    if (at == text.size()) return true;
    // After a name or a closing bracket only a dot may follow, so "State[1]x" is refused.
    if (text[at] != '.') return false;
    ++at;
  }
}

// A record type is found by its name in host::kMemberRecords, so a type missing there gives
// nullptr and Expand lists no elements for it.
const RecordDescription* MemberRecord(const FieldInfo& field) {
  for (const RecordDescription& record : host::kMemberRecords) {
    if (record.name == field.typeName) return &record;
  }
  return nullptr;
}

[[noreturn]] void Unknown(std::string_view where, std::string_view name, std::string_view what,
                          const std::vector<std::string_view>& candidates) {
  // Empty when there are no candidates; the message then leaves out its hint.
  const std::string_view nearest = Nearest(name, candidates);
  throw UsageError(std::string(where) + ": '" + Echo(name) + "' is no " + std::string(what) +
                   (nearest.empty() ? "" : "; nearest '" + std::string(nearest) + "'") +
                   " (--list shows the fields)");
}

// Every element of `field` at `base`: each array element, each member of a record.
void Expand(const FieldInfo& field, std::size_t base, const std::string& name, FieldRole role,
            std::string_view fieldName, std::vector<FieldRef>& out) {
  // The size of a field covers the whole array, and its count has to be at least 1. With 12 bytes
  // and 3 elements each takes 4, and element 2 starts 8 bytes after the field.
  const std::size_t element = field.size / field.count;
  for (std::size_t i = 0; i < field.count; ++i) {
    const std::string elementName = field.count > 1 ? ElementName(name, i) : name;
    const std::size_t offset = base + field.offset + i * element;
    if (field.type == FieldType::Record) {
      if (const RecordDescription* members = MemberRecord(field)) {
        // Offsets of members count from the start of their own record, so this element's offset
        // becomes their base. Role and field name are passed on unchanged: a member keeps those of
        // the outermost field.
        for (const FieldInfo& member : members->fields) {
          Expand(member, offset, elementName + "." + std::string(member.name), role, fieldName,
                 out);
        }
      }
    } else if (field.type != FieldType::ADDRESS) {
      // Addresses are left out without an error, so a record that contains one can still be listed
      // as a whole.
      out.push_back(FieldRef{elementName, role, field.type, offset, fieldName});
    }
  }
}

// Copies bytes, so the offset needs no alignment for T. The value has to lie within the range of
// T, because converting a double beyond it to an integer is undefined; ReadElement checks this for
// text.
template <class T>
void Store(unsigned char* record, std::size_t offset, double value) {
  const T typed = static_cast<T>(value);
  std::memcpy(record + offset, &typed, sizeof typed);
}

template <class T>
T Load(const unsigned char* record, std::size_t offset) {
  T typed;
  std::memcpy(&typed, record + offset, sizeof typed);
  return typed;
}

// For floating-point types to_chars writes the shortest digits that read back as the same value of
// T, so the type matters: 0.1 held as float gives "0.1", but converted to double first it would
// give 0.10000000149011612. The longest such text fits well within 40 characters.
template <class T>
void Append(std::string& text, T value) {
  char digits[40];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

template <class T>
double ReadWhole(std::string_view where, std::string_view type, std::string_view text) {
  const std::string accepted =
      "a whole number from " + std::to_string(std::numeric_limits<T>::min() + 0) + " to " +
      std::to_string(std::numeric_limits<T>::max() + 0) + " (" + std::string(type) + ")";
  const double value = ReadNumber(where, text, accepted);
  // NaN differs from its own floor and infinities fail the range test. The limits of the integer
  // types used here, up to 32 bits, are exact as doubles, so for a USINT 255 passes while 256 and
  // 1.5 are refused.
  if (value != std::floor(value) || value < static_cast<double>(std::numeric_limits<T>::min()) ||
      value > static_cast<double>(std::numeric_limits<T>::max())) {
    Refuse(where, accepted, text);
  }
  return value;
}

}  // namespace

std::string ElementName(std::string_view name, std::size_t index) {
  // Appended piece by piece: GCC 12 misreads "[" + std::to_string(i) as an overlapping copy.
  std::string text(name);
  text += '[';
  text += std::to_string(index);
  text += ']';
  return text;
}

// Accepts the block's name with or without the prefix "Korvan", in any case: "korvanrobusttuning"
// finds a block named "RobustTuning". The length test keeps the bare prefix from being compared as
// an empty name.
const host::BlockInfo* FindBlockNamed(std::string_view name) {
  for (const host::BlockInfo& block : host::kBlocks) {
    if (SameLetters(name, block.name) ||
        (name.size() > 6 && SameLetters(name.substr(0, 6), "Korvan") &&
         SameLetters(name.substr(6), block.name))) {
      return &block;
    }
  }
  return nullptr;
}

// The first of several equally near candidates wins, so their order matters. There is no upper
// limit on the distance: even a name unlike all of them gets a suggestion. The result is a view of
// the candidate's own text.
std::string_view Nearest(std::string_view name, const std::vector<std::string_view>& candidates) {
  std::string_view nearest;
  std::size_t best = std::numeric_limits<std::size_t>::max();
  for (const std::string_view candidate : candidates) {
    const std::size_t distance = Distance(name, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

// Tells whether a name was probably meant as a field, exactly or with a typing error. Only its
// first segment is judged, so true does not promise that Resolve accepts the index or the members.
// An exact name counts whatever its role, a near one only for inputs and parameters.
bool NamesAField(const host::BlockInfo& block, std::string_view name) {
  // Longer names bear two edits (a swap of two letters) before they read as another word.
  constexpr std::size_t kLongName = 4;
  std::vector<Segment> segments;
  if (!Split(name, segments)) return false;
  if (host::FindField(block.record, segments[0].name) != nullptr) return true;
  // "Gian" has four letters and may be two edits off, so it still reads as "Gain"; a name of three
  // letters may be only one edit off.
  const std::size_t allowed = segments[0].name.size() >= kLongName ? 2 : 1;
  for (const std::string_view field :
       FieldNames(block.record, {FieldRole::Input, FieldRole::Parameter})) {
    if (Distance(segments[0].name, field) <= allowed) return true;
  }
  return false;
}

// Keeps the order of the record, which decides between equally near names in Nearest.
std::vector<std::string_view> FieldNames(const RecordDescription& record,
                                         std::initializer_list<FieldRole> roles) {
  std::vector<std::string_view> names;
  for (const FieldInfo& field : record.fields) {
    if (std::find(roles.begin(), roles.end(), field.role) != roles.end()) {
      names.push_back(field.name);
    }
  }
  return names;
}

namespace {

// The field a segment of a name stands for within `within`; an unknown one is refused with the
// nearest of `suggestions` (a member, or without suggestions, with the nearest of all fields).
const FieldInfo& FindSegment(std::string_view where, const Segment& segment,
                             const RecordDescription& within, bool member,
                             const std::vector<std::string_view>& suggestions) {
  const FieldInfo* field = host::FindField(within, segment.name);
  if (field == nullptr) {
    // The suggestions are names of the block's own fields, so they are no help for a member; there
    // the fields of the member's record are compared.
    std::vector<std::string_view> names;
    for (const FieldInfo& candidate : within.fields) names.push_back(candidate.name);
    Unknown(
        where, segment.name,
        member ? "member of " + std::string(within.name) : "field of " + std::string(within.name),
        member || suggestions.empty() ? names : suggestions);
  }
  return *field;
}

// Refuses an index that the field `path` does not have, and an address.
void RequireSignal(std::string_view where, std::string_view name, const std::string& path,
                   const Segment& segment, const FieldInfo& field) {
  // Tested before the range, so that even index 0 on a single value is refused.
  if (segment.index && field.count == 1) {
    throw UsageError(std::string(where) + ": '" + path + "' is not an array; expected '" + path +
                     "' without an index");
  }
  if (segment.index && *segment.index >= field.count) {
    throw UsageError(std::string(where) + ": '" + Echo(name) + "' lies beyond the array " + path +
                     " of " + std::to_string(field.count) + "; expected an index from 0 to " +
                     std::to_string(field.count - 1));
  }
  if (field.type == FieldType::ADDRESS) {
    throw UsageError(std::string(where) + ": '" + path +
                     "' is an address, which the block uses by itself; expected a signal");
  }
}

}  // namespace

// Walks down one segment at a time: `base` adds up the offsets of the records entered, and `path`
// collects the described names for messages and results. If a record field lay at byte 40 and its
// member at byte 4 within it, base would be 40 after the first segment and the element would end
// up at 44.
std::vector<FieldRef> Resolve(const RecordDescription& record, std::string_view name,
                              std::string_view where,
                              const std::vector<std::string_view>& suggestions) {
  std::vector<Segment> segments;
  if (!Split(name, segments)) {
    throw UsageError(std::string(where) + ": '" + Echo(name) +
                     "' is no field name; expected NAME, NAME[INDEX] or NAME.MEMBER");
  }
  const RecordDescription* within = &record;
  std::size_t base = 0;
  std::string path;
  std::optional<FieldRole> role;
  std::string_view fieldName;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const Segment& segment = segments[s];
    // `role` is still empty for the first segment only, which is how FindSegment tells a field
    // from a member. It therefore has to be set after this call.
    const FieldInfo& field = FindSegment(where, segment, *within, role.has_value(), suggestions);
    if (!role) {
      role = field.role;
      fieldName = field.name;
    }
    if (!path.empty()) path += '.';
    path += field.name;
    RequireSignal(where, name, path, segment, field);
    const std::size_t element = field.size / field.count;
    if (s + 1 == segments.size()) {
      // The last segment covers one element of an array, or every element of the field.
      std::vector<FieldRef> refs;
      // A copy narrowed to the chosen element. With a count of 1 Expand adds no index of its own,
      // so the index is put into the path here.
      FieldInfo one = field;
      if (segment.index) {
        one.offset += *segment.index * element;
        one.count = 1;
        one.size = element;
        path = ElementName(path, *segment.index);
      }
      Expand(one, base, path, *role, fieldName, refs);
      return refs;
    }
    // Only a record can be entered, and in an array of records the index has to say which one.
    if (field.type != FieldType::Record || (field.count > 1 && !segment.index)) {
      throw UsageError(std::string(where) + ": '" + path + "' has no members" +
                       (field.count > 1 ? " but elements; expected '" + path + "[0]'" : ""));
    }
    // A missing index counts as 0, which the test above allows only for a field with a single
    // element.
    base += field.offset + segment.index.value_or(0) * element;
    if (segment.index) path = ElementName(path, *segment.index);
    within = MemberRecord(field);
  }
  // Not reached: Split gives at least one segment, and the last one returns or throws inside the
  // loop.
  return {};
}

// Finds the one element that an input or parameter name stands for. The first segment is checked
// here ahead of Resolve, to give a message about the role or a hint limited to writable fields.
// `alsoValid` only widens that hint for unknown names; it is not resolved.
FieldRef ResolveWritable(const host::BlockInfo& block, std::string_view name,
                         std::string_view where, std::string_view alsoValid) {
  const std::vector<std::string_view> writable =
      FieldNames(block.record, {FieldRole::Input, FieldRole::Parameter});
  std::vector<std::string_view> valid = writable;
  if (!alsoValid.empty()) valid.push_back(alsoValid);
  const std::string entry = "Korvan" + std::string(block.name);
  std::vector<Segment> segments;
  // A name that cannot be split is passed over here, as Resolve refuses it with its own message.
  if (Split(name, segments)) {
    const FieldInfo* field = host::FindField(block.record, segments[0].name);
    if (field == nullptr) {
      Unknown(where, segments[0].name, "input or parameter of " + entry, valid);
    }
    if (field->role != FieldRole::Input && field->role != FieldRole::Parameter) {
      const std::string_view role = field->role == FieldRole::Output
                                        ? "an output, which the block writes"
                                        : "internal to the block, which writes it";
      throw UsageError(std::string(where) + ": '" + std::string(field->name) + "' of " + entry +
                       " is " + std::string(role) +
                       "; expected an input or a parameter, such as '" +
                       std::string(Nearest(field->name, writable)) + "'");
    }
  }
  const std::vector<FieldRef> refs = Resolve(block.record, name, where, writable);
  // One value can go to one element only, so a whole array of several is refused, while an array
  // of one passes.
  if (refs.size() != 1) {
    throw UsageError(std::string(where) + ": '" + Echo(name) + "' is an array of " +
                     std::to_string(refs.size()) + "; expected one element, '" + refs[0].name +
                     "' to '" + refs.back().name + "'");
  }
  return refs[0];
}

// Logged signals can hold values that are not numbers (a sensor fault, a division by zero
// upstream): "nan", "inf" and "-inf" pass to the block, which has its own rules for them.
std::optional<double> NotFinite(std::string_view text) {
  // The whole text has to match, in any case; no result means that the text is left to the usual
  // reading of numbers.
  if (SameLetters(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (SameLetters(text, "inf") || SameLetters(text, "+inf")) {
    return std::numeric_limits<double>::infinity();
  }
  if (SameLetters(text, "-inf")) return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

double ReadElement(std::string_view where, FieldType type, std::string_view text) {
  // Only the floating-point types can hold these values; for the others "nan" goes on to the
  // reading for their type.
  if (type == FieldType::REAL || type == FieldType::LREAL) {
    if (const std::optional<double> special = NotFinite(text)) return *special;
  }
  switch (type) {
    case FieldType::BOOL:
      if (text == "0" || SameLetters(text, "FALSE")) return 0.0;
      if (text == "1" || SameLetters(text, "TRUE")) return 1.0;
      Refuse(where, "a BOOL: 0, 1, TRUE or FALSE", text);
    case FieldType::USINT:
      return ReadWhole<std::uint8_t>(where, "USINT", text);
    case FieldType::SINT:
      return ReadWhole<std::int8_t>(where, "SINT", text);
    case FieldType::UINT:
      return ReadWhole<std::uint16_t>(where, "UINT", text);
    case FieldType::DINT:
      return ReadWhole<std::int32_t>(where, "DINT", text);
    case FieldType::UDINT:
      return ReadWhole<std::uint32_t>(where, "UDINT", text);
    case FieldType::REAL: {
      // Comes first so that text which is no number is refused in the usual way; its value is also
      // the fallback below.
      const double value = ReadNumber(where, text, "a number (REAL)");
      // Rounded from the text itself: a detour through double could round twice.
      float real = 0.0F;
      const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), real);
      // from_chars takes no leading plus sign and reports values out of range as a failure. Its
      // result counts only if it used the whole text; otherwise the double is narrowed to float.
      return failure == std::errc{} && end == text.data() + text.size()
                 ? static_cast<double>(real)
                 : static_cast<double>(static_cast<float>(value));
    }
    case FieldType::LREAL:
      return ReadNumber(where, text, "a number (LREAL)");
    case FieldType::ADDRESS:
    case FieldType::Record:
      break;
  }
  throw UsageError(std::string(where) + ": not a signal");
}

// `record` has to point to the start of the record that the offsets count from. A BOOL takes one
// byte like a USINT. Addresses and whole records are left untouched.
void StoreElement(unsigned char* record, const FieldRef& field, double value) {
  switch (field.type) {
    case FieldType::BOOL:
    case FieldType::USINT:
      return Store<std::uint8_t>(record, field.offset, value);
    case FieldType::SINT:
      return Store<std::int8_t>(record, field.offset, value);
    case FieldType::UINT:
      return Store<std::uint16_t>(record, field.offset, value);
    case FieldType::DINT:
      return Store<std::int32_t>(record, field.offset, value);
    case FieldType::UDINT:
      return Store<std::uint32_t>(record, field.offset, value);
    case FieldType::REAL:
      return Store<float>(record, field.offset, value);
    case FieldType::LREAL:
      return Store<double>(record, field.offset, value);
    case FieldType::ADDRESS:
    case FieldType::Record:
      return;
  }
}

// A double holds each of these types exactly, so nothing is lost on the way. Addresses and whole
// records read as 0.
double LoadElement(const unsigned char* record, const FieldRef& field) {
  switch (field.type) {
    case FieldType::BOOL:
    case FieldType::USINT:
      return Load<std::uint8_t>(record, field.offset);
    case FieldType::SINT:
      return Load<std::int8_t>(record, field.offset);
    case FieldType::UINT:
      return Load<std::uint16_t>(record, field.offset);
    case FieldType::DINT:
      return Load<std::int32_t>(record, field.offset);
    case FieldType::UDINT:
      return Load<std::uint32_t>(record, field.offset);
    case FieldType::REAL:
      return static_cast<double>(Load<float>(record, field.offset));
    case FieldType::LREAL:
      return Load<double>(record, field.offset);
    case FieldType::ADDRESS:
    case FieldType::Record:
      break;
  }
  return 0.0;
}

// REAL and LREAL are written from their own type, so that each gets its own shortest digits.
void AppendElement(std::string& text, const unsigned char* record, const FieldRef& field) {
  switch (field.type) {
    case FieldType::REAL:
      return Append(text, Load<float>(record, field.offset));
    case FieldType::LREAL:
      return Append(text, Load<double>(record, field.offset));
    case FieldType::SINT:
      return Append(text, static_cast<int>(Load<std::int8_t>(record, field.offset)));
    case FieldType::DINT:
      return Append(text, Load<std::int32_t>(record, field.offset));
    default:
      // BOOL, USINT, UINT and UDINT arrive here: none is negative and all fit 32 bits, so the way
      // through double keeps them exact. An address or a record would give "0".
      return Append(text, static_cast<std::uint32_t>(LoadElement(record, field)));
  }
}

}  // namespace korvan::sim
