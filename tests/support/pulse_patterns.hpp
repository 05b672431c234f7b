// Helpers of the switching and pulse block tests: patterns written as runs, and inputs held for a
// number of calls.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "korvan.h"

namespace korvan::test {

// Expands a pattern of H and L letters, each optionally followed by a repeat count; spaces only
// group. "HHL3 H2" is "HHLLLHH", so long patterns stay readable as runs.
inline std::string Expand(const char* pattern) {
  std::string out;
  for (const char* p = pattern; *p != '\0';) {
    const char letter = *p++;
    if (letter == ' ') {
      continue;
    }
    std::size_t count = 0;
    bool counted = false;
    while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
      count = count * 10 + static_cast<std::size_t>(*p++ - '0');
      counted = true;
    }
    out.append(counted ? count : 1, letter);
  }
  return out;
}

// An input value held for a number of calls.
struct Hold {
  int calls;
  REAL value;
};

inline std::vector<REAL> Sequence(const std::vector<Hold>& holds) {
  std::vector<REAL> values;
  for (const Hold& hold : holds) {
    values.insert(values.end(), static_cast<std::size_t>(hold.calls), hold.value);
  }
  return values;
}

}  // namespace korvan::test
