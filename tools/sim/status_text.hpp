// A status code for the terminal: its value, severity and meaning from the library's one list,
// and the fields of the record that are not finite where the code is about them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/korvan_host.hpp"
#include "host/record_fields.hpp"
#include "korvan.h"
#include "korvan_status.h"

namespace korvan::sim {

// "0x<value> (<severity>: <meaning>)", the value as eight hex digits; with the fields that are not
// finite (as host::NotFiniteFields names them) before the meaning:
// "0xC0F00436 (error: Gain is NaN: a parameter is not a finite number (NaN or infinite), ...)".
inline std::string DescribeStatus(DINT code, std::string_view notFinite = {}) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return std::string(hex) + " (" + KorvanSeverityText(KorvanStatusSeverity(code)) + ": " +
         (notFinite.empty() ? "" : std::string(notFinite) + ": ") + KorvanStatusText(code) + ")";
}

// The status of a block's record, naming what in it is not finite.
template <class Record, std::enable_if_t<std::is_class_v<Record>, int> = 0>
std::string DescribeStatus(const Record& record) {
  return DescribeStatus(record.StatusCode,
                        host::NotFiniteFields(host::DescriptionOf<Record>(), &record));
}

}  // namespace korvan::sim
