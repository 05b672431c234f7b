// Status codes inside the library: the constants of the public list as kErr..., kWarn... and
// kInfo..., the severity of a value, and the code pair a refused parameter check reports.
#pragma once

#include <cstdint>

#include "korvan.h"
#include "korvan_status.h"

namespace korvan {

// A code written as its bit pattern; as DINT, warnings and errors are negative.
constexpr DINT Code(std::uint32_t bits) { return static_cast<DINT>(bits); }

constexpr std::uint32_t SeverityBits(DINT code) { return static_cast<std::uint32_t>(code) >> 30; }

constexpr bool IsError(DINT code) { return SeverityBits(code) == 3U; }

#define KORVAN_STATUS_CONSTANT(name, value, severity, blocks, meaning) \
  inline constexpr DINT k##name = Korvan##name;
KORVAN_STATUS_CODES(KORVAN_STATUS_CONSTANT)
#undef KORVAN_STATUS_CONSTANT

// Every code the library can put out, for checks of the status outputs.
inline constexpr DINT kAllCodes[] = {
#define KORVAN_STATUS_ELEMENT(name, value, severity, blocks, meaning) k##name,
    KORVAN_STATUS_CODES(KORVAN_STATUS_ELEMENT)
#undef KORVAN_STATUS_ELEMENT
};

// The severity the list gives each code is the one its top bits encode, and every code carries
// the library's 0x0F0 in bits 29..16.
#define KORVAN_STATUS_CHECK(name, value, severity, blocks, meaning)                              \
  static_assert(SeverityBits(k##name) == static_cast<std::uint32_t>(KorvanSeverity##severity) && \
                    ((static_cast<std::uint32_t>(k##name) >> 16) & 0x3FFFU) == 0x0F0U,           \
                #name);
KORVAN_STATUS_CODES(KORVAN_STATUS_CHECK)
#undef KORVAN_STATUS_CHECK

// The codes a refused parameter check reports: the error while no valid set is in use, the
// warning while one is. Most pairs share the number; some do not (PID, PWM, mode faults).
struct CodePair {
  DINT Error;
  DINT Warning;
};

// Result of a check that found nothing to refuse.
inline constexpr CodePair kAccepted{0, 0};

// A parameter that is NaN or infinite where the block would compute with it, refused by a block
// that has no check of that parameter's own.
inline constexpr CodePair kParameterNotFinite{kErrParameterNotFinite, kWarnParameterNotFinite};

}  // namespace korvan
