// The Structured Text name of a record field. A few field names are the names of function blocks
// in a runtime's standard library (matiec's HYSTERESIS), which ST refuses as variable names; such
// a field, all of them internal, goes by another name in the declarations. The layout is the
// record's all the same, as a layout binding goes by place, not by name.
#pragma once

#include <string_view>
#include <utility>

namespace korvan::iec {

inline constexpr std::pair<std::string_view, std::string_view> kRenamedFields[] = {
    {"Hysteresis", "HysteresisBand"},
};

constexpr std::string_view StName(std::string_view field) {
  for (const auto& [name, stName] : kRenamedFields) {
    if (name == field) {
      return stName;
    }
  }
  return field;
}

}  // namespace korvan::iec
