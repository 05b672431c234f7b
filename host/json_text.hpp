// A text as a JSON string, quoted and escaped: for the host programs that write JSON (the
// record description of the host layer, the simulator's summary).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korvan::host {

inline std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace korvan::host
