// The fields a status code is about that are not finite numbers, named for the fronts' messages:
// the code says that a parameter or an input is NaN or infinite, the record says which.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "host/korvan_host.hpp"
#include "host/record_fields.hpp"

namespace korvan::host {
namespace {

bool WordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Whether the meaning names the field as a word of its own, in any case: "PID: MinOut >= MaxOut"
// names MinOut, "every denominator coefficient is negligible" names Denominator.
bool Names(std::string_view meaning, std::string_view name) {
  for (std::size_t at = 0; at + name.size() <= meaning.size(); ++at) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !WordCharacter(meaning[at - 1])) &&
        (end == meaning.size() || !WordCharacter(meaning[end])) &&
        SameFolded(meaning.substr(at, name.size()), name)) {
      return true;
    }
  }
  return false;
}

double Element(const unsigned char* record, const FieldInfo& field, std::size_t index) {
  if (field.type == FieldType::REAL) {
    REAL value;
    std::memcpy(&value, record + field.offset + index * sizeof value, sizeof value);
    return static_cast<double>(value);
  }
  LREAL value;
  std::memcpy(&value, record + field.offset + index * sizeof value, sizeof value);
  return value;
}

}  // namespace

std::string NotFiniteFields(const RecordDescription& record, const void* bytes) {
  const FieldInfo* status = FindField(record, "StatusCode");
  if (status == nullptr || status->type != FieldType::DINT) return {};
  const auto* base = static_cast<const unsigned char*>(bytes);
  DINT code;
  std::memcpy(&code, base + status->offset, sizeof code);
  const bool inputs = code == KorvanWarnInputNotFinite;
  const KorvanSeverity severity = KorvanStatusSeverity(code);
  if (!inputs && severity != KorvanSeverityWarning && severity != KorvanSeverityError) return {};
  // No block takes a NaN parameter, so one is worth naming with any refusal. An infinite output
  // limit can be taken as "no limit": an infinity is named only where the code is about it.
  const bool anyInfinity =
      inputs || code == KorvanWarnParameterNotFinite || code == KorvanErrParameterNotFinite;
  const std::string_view meaning = KorvanStatusText(code);
  std::string text;
  for (const FieldInfo& field : record.fields) {
    if (field.role != (inputs ? FieldRole::Input : FieldRole::Parameter) ||
        (field.type != FieldType::REAL && field.type != FieldType::LREAL)) {
      continue;
    }
    for (std::size_t i = 0; i < field.count; ++i) {
      const double value = Element(base, field, i);
      if (std::isfinite(value) ||
          (std::isinf(value) && !anyInfinity && !Names(meaning, field.name))) {
        continue;
      }
      if (!text.empty()) text.append(", ");
      text.append(field.name);
      if (field.count > 1) {
        text.push_back('[');
        text.append(std::to_string(i));
        text.push_back(']');
      }
      text.append(std::isnan(value) ? " is NaN" : value > 0.0 ? " is +Inf" : " is -Inf");
    }
  }
  return text;
}

}  // namespace korvan::host

extern "C" size_t KorvanHostNotFiniteFields(const char* block, const void* record, char* text,
                                            size_t size) {
  const korvan::host::BlockInfo* info = block == nullptr ? nullptr : korvan::host::FindBlock(block);
  const std::string named = info == nullptr || record == nullptr
                                ? std::string()
                                : korvan::host::NotFiniteFields(info->record, record);
  if (text != nullptr && size > 0) {
    const std::size_t copied = named.size() < size ? named.size() : size - 1;
    std::memcpy(text, named.data(), copied);
    text[copied] = '\0';
  }
  return named.size();
}
