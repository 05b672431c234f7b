// A status code for the terminal: its value, severity and meaning from the library's one list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "korvan.h"
#include "korvan_status.h"

namespace korvan::sim {

// "0x<value> (<severity>: <meaning>)", the value as eight hex digits.
inline std::string DescribeStatus(DINT code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return std::string(hex) + " (" + KorvanSeverityText(KorvanStatusSeverity(code)) + ": " +
         KorvanStatusText(code) + ")";
}

}  // namespace korvan::sim
