// The description that programs in other languages bind the records by: made once from the lists
// of korvan_records.h (through record_fields.hpp, with the compiler's offsets and sizes) and of
// korvan_status.h, as JSON text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/json_text.hpp"
#include "host/korvan_host.hpp"
#include "host/record_fields.hpp"

namespace korvan::host {
namespace {

// How a value of each elementary type is held: the kind and size tell a binding which of its
// own types matches, without a list of names on its side.
struct ElementaryType {
  std::string_view name;
  std::string_view kind;  // "bool", "unsigned", "signed", "float" or "address"
  std::size_t size;
};

constexpr ElementaryType kTypes[] = {
    {"BOOL", "bool", sizeof(BOOL)},          {"USINT", "unsigned", sizeof(USINT)},
    {"SINT", "signed", sizeof(SINT)},        {"UINT", "unsigned", sizeof(UINT)},
    {"DINT", "signed", sizeof(DINT)},        {"UDINT", "unsigned", sizeof(UDINT)},
    {"REAL", "float", sizeof(REAL)},         {"LREAL", "float", sizeof(LREAL)},
    {"ADDRESS", "address", sizeof(ADDRESS)},
};

void AppendString(std::string& out, std::string_view text) { out += JsonQuoted(text); }

void AppendKey(std::string& out, std::string_view key) {
  AppendString(out, key);
  out += ':';
}

template <class Number>
void AppendNumber(std::string& out, std::string_view key, Number value) {
  AppendKey(out, key);
  out += std::to_string(value);
  out += ',';
}

void AppendText(std::string& out, std::string_view key, std::string_view value) {
  AppendKey(out, key);
  AppendString(out, value);
  out += ',';
}

// Drops the comma behind the last member of an object or array and closes it.
void Close(std::string& out, char bracket) {
  if (out.back() == ',') {
    out.pop_back();
  }
  out += bracket;
  out += ',';
}

void AppendRecord(std::string& out, const RecordDescription& record) {
  out += '{';
  AppendText(out, "name", record.name);
  AppendNumber(out, "size", record.size);
  AppendNumber(out, "alignment", record.alignment);
  AppendKey(out, "fields");
  out += '[';
  for (const FieldInfo& field : record.fields) {
    out += '{';
    AppendText(out, "name", field.name);
    AppendText(out, "type", field.typeName);
    AppendNumber(out, "count", field.count);
    AppendText(out, "role", RoleName(field.role));
    AppendNumber(out, "offset", field.offset);
    AppendNumber(out, "size", field.size);
    Close(out, '}');
  }
  Close(out, ']');
  Close(out, '}');
}

// The blocks as one space-separated word list ("PT1 PT2") become a JSON array of names.
void AppendWords(std::string& out, std::string_view key, std::string_view words) {
  AppendKey(out, key);
  out += '[';
  while (!words.empty()) {
    const std::size_t end = words.find(' ');
    const std::string_view word = words.substr(0, end);
    if (!word.empty()) {
      AppendString(out, word);
      out += ',';
    }
    words = end == std::string_view::npos ? std::string_view{} : words.substr(end + 1);
  }
  Close(out, ']');
}

std::string MakeDescription() {
  std::string out = "{";
  AppendText(out, "version", KORVAN_VERSION_STRING);

  AppendKey(out, "types");
  out += '[';
  for (const ElementaryType& type : kTypes) {
    out += '{';
    AppendText(out, "name", type.name);
    AppendText(out, "kind", type.kind);
    AppendNumber(out, "size", type.size);
    Close(out, '}');
  }
  Close(out, ']');

  AppendKey(out, "limits");
  out += '{';
  AppendNumber(out, "MAX_CHANNELS", KORVAN_MAX_CHANNELS);
  AppendNumber(out, "MAX_DELAY_SAMPLES", KORVAN_MAX_DELAY_SAMPLES);
  AppendNumber(out, "MAX_ORDER", KORVAN_MAX_ORDER);
  AppendNumber(out, "TICKS_PER_SECOND", KORVAN_TICKS_PER_SECOND);
  AppendNumber(out, "MAX_SETTLING_SAMPLES", KORVAN_MAX_SETTLING_SAMPLES);
  AppendNumber(out, "SYSTEM_REFERENCE_TAG", SystemReferenceTag);
  Close(out, '}');

  // The layout of the run function's columns, for a binding to hold its own declaration against.
  AppendKey(out, "column");
  out += '{';
  AppendNumber(out, "size", sizeof(KorvanHostColumn));
  AppendKey(out, "offsets");
  out += '{';
  AppendNumber(out, "data", offsetof(KorvanHostColumn, data));
  AppendNumber(out, "field", offsetof(KorvanHostColumn, field));
  AppendNumber(out, "size", offsetof(KorvanHostColumn, size));
  AppendNumber(out, "stride", offsetof(KorvanHostColumn, stride));
  AppendNumber(out, "indirect", offsetof(KorvanHostColumn, indirect));
  Close(out, '}');
  Close(out, '}');

  // The shared member records first: the block records hold them.
  AppendKey(out, "records");
  out += '[';
  for (const RecordDescription& record : kMemberRecords) {
    AppendRecord(out, record);
  }
  for (const BlockInfo& block : kBlocks) {
    AppendRecord(out, block.record);
  }
  Close(out, ']');

  AppendKey(out, "blocks");
  out += '[';
  for (const BlockInfo& block : kBlocks) {
    out += '{';
    AppendText(out, "name", block.name);
    AppendText(out, "entry", "Korvan" + std::string(block.name));
    AppendText(out, "record", block.record.name);
    AppendText(out, "variant", std::string_view(&block.variant, 1));
    AppendText(out, "file", block.file);
    Close(out, '}');
  }
  Close(out, ']');

  // Code 0 is no code of the list: only its meaning is told.
  AppendText(out, "no_status", KorvanStatusText(0));
  AppendKey(out, "status");
  out += '[';
#define KORVAN_HOST_STATUS(name, value, severity, blocks, meaning)     \
  out += '{';                                                          \
  AppendText(out, "name", #name);                                      \
  AppendNumber(out, "value", static_cast<std::int32_t>(Korvan##name)); \
  AppendText(out, "severity", #severity);                              \
  AppendWords(out, "blocks", blocks);                                  \
  AppendText(out, "meaning", meaning);                                 \
  Close(out, '}');
  KORVAN_STATUS_CODES(KORVAN_HOST_STATUS)
#undef KORVAN_HOST_STATUS
  Close(out, ']');

  Close(out, '}');
  out.pop_back();  // the comma behind the outermost object
  return out;
}

}  // namespace
}  // namespace korvan::host

extern "C" const char* KorvanHostDescription(void) {
  static const std::string description = korvan::host::MakeDescription();
  return description.c_str();
}
