// How a fuzz input is read: a sequence of operations, each an operation byte followed by its
// arguments. The driver decodes it and the seed generator writes it, so both include this file
// and the committed seeds decode as they were written. Past the end of the input every byte
// reads as 0, so any input, however cut, is a valid sequence.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "korvan.h"

namespace korvan::fuzz {

enum class Op : std::uint8_t {
  kSetInput,    // input index, element index for arrays, value (by the input's kind)
  kToggle,      // index among the BOOL inputs
  kCall,        // count: 1 + byte % 8, or a burst of 64 ... 4096 calls from byte 248 on
  kCycleTime,   // CycleChoice
  kFailMemory,  // the next (byte % 5) memory requests fail: refused, misaligned or at address 0
                // as byte / 5 % 3 is 0, 1 or 2
  kLock,        // LockChoice; a consumer writes the record's Lock (system-reference blocks)
  kArray,       // array index, ArrayAction, arguments (blocks with application arrays or records)
  kLoop,        // calls (2 bytes), gain, lag, delay, noise, offset: closed loop over a process
  kCount,
};

// Floating-point values that break arithmetic, the thresholds and limits the blocks compare
// against (most of them relative to the cycle time in force), and raw bit patterns.
enum class RealChoice : std::uint8_t {
  kRaw,  // 4 bytes, the bit pattern
  kZero,
  kNegativeZero,
  kOne,
  kMinusOne,
  kNaN,
  kInfinity,
  kMinusInfinity,
  kMax,
  kLowest,
  kMinNormal,
  kDenormal,
  kMinusDenormal,
  kEpsilon,  // 2^-23, the blocks' negligible threshold
  kMinusEpsilon,
  kCycle,  // the cycle time in s
  kBelowCycle,
  kAboveCycle,
  kHalfCycle,
  kCycles10000,  // the longest delay, and the cycle time in ticks of 0.1 ms
  kAboveCycles10000,
  kCycles65536,    // a settling window one sample longer than a UINT counts
  kCycleMultiple,  // 1 byte: cycle time x byte
  kHundred,        // 100 %
  kAboveHundred,
  kBelowHundred,
  kNearMax,  // 3.4E+38
  kHuge,
  kMinusHuge,
  kTiny,
  kHalf,
  kSmallInteger,  // 1 byte, signed
  kFraction,      // 1 byte, signed, / 16
  kCount,
};

enum class DintChoice : std::uint8_t {
  kRaw,  // 4 bytes
  kZero,
  kOne,
  kTwo,
  kMinusOne,
  kMin,
  kMax,
  kSmall,  // 1 byte, signed
  kCount,
};

enum class UintChoice : std::uint8_t {
  kRaw,  // 2 bytes
  kZero,
  kOne,
  kTwo,
  k499,
  k500,
  k501,
  kMax,
  kSmall,  // 1 byte
  kCount,
};

// Task cycle times in microseconds.
enum class CycleChoice : std::uint8_t {
  kRaw,  // 4 bytes
  kZero,
  kOneMicrosecond,
  k100Microseconds,
  kOneMillisecond,
  kTwoMilliseconds,
  kTenMilliseconds,
  k100Milliseconds,
  kOneSecond,
  kMax,
  kMilliseconds,  // 1 byte
  kCount,
};

enum class LockChoice : std::uint8_t {
  kFree,
  kOne,
  kAllBits,
  kRaw,  // 4 bytes
  kCount,
};

// On an application record, kElement writes the REAL slot of that index (the record read as
// 4-byte slots) and kFill lays a finished run over it (ApplicationRecord::finished), with no
// value.
enum class ArrayAction : std::uint8_t {
  kDetach,   // address := 0
  kAttach,   // address := the harness's array
  kElement,  // index (2 bytes), real value
  kFill,     // real value for every element
  kCount,
};

// A BOOL input byte: mostly 0 and 1, sometimes another value, which the header reads as TRUE.
inline constexpr std::uint8_t kFirstOtherBool = 240;
// A call count byte from which a burst of calls runs.
inline constexpr std::uint8_t kFirstBurst = 248;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return position_ >= size_; }

  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }

  // Little-endian bytes of an integer or of a bit pattern.
  template <class T>
  T Raw() {
    std::uint8_t bytes[sizeof(T)];
    for (std::uint8_t& byte : bytes) {
      byte = Byte();
    }
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

  template <class Choice>
  Choice Pick() {
    return static_cast<Choice>(Byte() % static_cast<std::uint8_t>(Choice::kCount));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

inline REAL DecodeReal(Reader& in, REAL cycle) {
  using Limits = std::numeric_limits<REAL>;
  switch (in.Pick<RealChoice>()) {
    case RealChoice::kRaw:
      return in.Raw<REAL>();
    case RealChoice::kZero:
      return 0.0F;
    case RealChoice::kNegativeZero:
      return -0.0F;
    case RealChoice::kOne:
      return 1.0F;
    case RealChoice::kMinusOne:
      return -1.0F;
    case RealChoice::kNaN:
      return Limits::quiet_NaN();
    case RealChoice::kInfinity:
      return Limits::infinity();
    case RealChoice::kMinusInfinity:
      return -Limits::infinity();
    case RealChoice::kMax:
      return Limits::max();
    case RealChoice::kLowest:
      return Limits::lowest();
    case RealChoice::kMinNormal:
      return Limits::min();
    case RealChoice::kDenormal:
      return Limits::denorm_min();
    case RealChoice::kMinusDenormal:
      return -Limits::denorm_min();
    case RealChoice::kEpsilon:
      return Limits::epsilon();
    case RealChoice::kMinusEpsilon:
      return -Limits::epsilon();
    case RealChoice::kCycle:
      return cycle;
    case RealChoice::kBelowCycle:
      return std::nextafter(cycle, 0.0F);
    case RealChoice::kAboveCycle:
      return std::nextafter(cycle, Limits::infinity());
    case RealChoice::kHalfCycle:
      return cycle / 2.0F;
    case RealChoice::kCycles10000:
      return cycle * 10000.0F;
    case RealChoice::kAboveCycles10000:
      return std::nextafter(cycle * 10000.0F, Limits::infinity());
    case RealChoice::kCycles65536:
      return cycle * 65536.0F;
    case RealChoice::kCycleMultiple:
      return cycle * static_cast<REAL>(in.Byte());
    case RealChoice::kHundred:
      return 100.0F;
    case RealChoice::kAboveHundred:
      return std::nextafter(100.0F, Limits::infinity());
    case RealChoice::kBelowHundred:
      return std::nextafter(100.0F, 0.0F);
    case RealChoice::kNearMax:
      return 3.4E+38F;
    case RealChoice::kHuge:
      return 1.0E+10F;
    case RealChoice::kMinusHuge:
      return -1.0E+10F;
    case RealChoice::kTiny:
      return 1.0E-30F;
    case RealChoice::kHalf:
      return 0.5F;
    case RealChoice::kSmallInteger:
      return static_cast<REAL>(static_cast<std::int8_t>(in.Byte()));
    case RealChoice::kFraction:
      return static_cast<REAL>(static_cast<std::int8_t>(in.Byte())) / 16.0F;
    case RealChoice::kCount:
      break;
  }
  return 0.0F;
}

inline DINT DecodeDint(Reader& in) {
  switch (in.Pick<DintChoice>()) {
    case DintChoice::kRaw:
      return in.Raw<DINT>();
    case DintChoice::kZero:
      return 0;
    case DintChoice::kOne:
      return 1;
    case DintChoice::kTwo:
      return 2;
    case DintChoice::kMinusOne:
      return -1;
    case DintChoice::kMin:
      return std::numeric_limits<DINT>::min();
    case DintChoice::kMax:
      return std::numeric_limits<DINT>::max();
    case DintChoice::kSmall:
      return static_cast<std::int8_t>(in.Byte());
    case DintChoice::kCount:
      break;
  }
  return 0;
}

inline UINT DecodeUint(Reader& in) {
  switch (in.Pick<UintChoice>()) {
    case UintChoice::kRaw:
      return in.Raw<UINT>();
    case UintChoice::kZero:
      return 0;
    case UintChoice::kOne:
      return 1;
    case UintChoice::kTwo:
      return 2;
    case UintChoice::k499:
      return 499;
    case UintChoice::k500:
      return 500;
    case UintChoice::k501:
      return 501;
    case UintChoice::kMax:
      return std::numeric_limits<UINT>::max();
    case UintChoice::kSmall:
      return in.Byte();
    case UintChoice::kCount:
      break;
  }
  return 0;
}

inline BOOL DecodeBool(Reader& in) {
  const std::uint8_t byte = in.Byte();
  return byte < kFirstOtherBool ? static_cast<BOOL>(byte & 1U) : byte;
}

inline UDINT DecodeCycleMicroseconds(Reader& in) {
  switch (in.Pick<CycleChoice>()) {
    case CycleChoice::kRaw:
      return in.Raw<UDINT>();
    case CycleChoice::kZero:
      return 0;
    case CycleChoice::kOneMicrosecond:
      return 1;
    case CycleChoice::k100Microseconds:
      return 100;
    case CycleChoice::kOneMillisecond:
      return 1000;
    case CycleChoice::kTwoMilliseconds:
      return 2000;
    case CycleChoice::kTenMilliseconds:
      return 10000;
    case CycleChoice::k100Milliseconds:
      return 100000;
    case CycleChoice::kOneSecond:
      return 1000000;
    case CycleChoice::kMax:
      return std::numeric_limits<UDINT>::max();
    case CycleChoice::kMilliseconds:
      return static_cast<UDINT>(in.Byte()) * 1000U;
    case CycleChoice::kCount:
      break;
  }
  return 0;
}

inline UDINT DecodeLock(Reader& in) {
  switch (in.Pick<LockChoice>()) {
    case LockChoice::kFree:
      return 0;
    case LockChoice::kOne:
      return 1;
    case LockChoice::kAllBits:
      return std::numeric_limits<UDINT>::max();
    case LockChoice::kRaw:
      return in.Raw<UDINT>();
    case LockChoice::kCount:
      break;
  }
  return 0;
}

// The number of calls of a kCall operation.
inline std::size_t DecodeCallCount(Reader& in) {
  const std::uint8_t byte = in.Byte();
  if (byte >= kFirstBurst) {
    return std::size_t{64} << (byte - kFirstBurst);  // 64 ... 8192
  }
  return 1U + byte % 8U;
}

// The simulated process of a closed loop: y = offset + gain x (first-order lag of the block's
// output, delayed by whole calls), plus a little deterministic noise.
struct Process {
  std::size_t calls = 0;
  REAL gain = 1.0F;
  REAL lag = 1.0F;  // share of the distance covered per call
  std::size_t delay = 0;
  REAL noise = 0.0F;
  REAL offset = 0.0F;
};

inline constexpr std::size_t kMaxLoopCalls = 4000;
inline constexpr std::size_t kMaxProcessDelay = 32;

inline Process DecodeProcess(Reader& in, REAL cycle) {
  constexpr REAL kGains[] = {1.0F, 2.0F, 0.5F, -1.0F, -3.0F, 0.1F, 10.0F, 0.0F};
  constexpr REAL kLags[] = {1.0F, 0.5F, 0.2F, 0.1F, 0.05F, 0.02F, 0.01F, 0.002F};
  constexpr REAL kNoise[] = {0.0F, 0.0F, 0.001F, 0.01F, 0.1F, 1.0F, 0.0F, 0.0F};
  Process process;
  process.calls = 1U + in.Raw<std::uint16_t>() % kMaxLoopCalls;
  process.gain = kGains[in.Byte() % 8U];
  process.lag = kLags[in.Byte() % 8U];
  process.delay = in.Byte() % kMaxProcessDelay;
  process.noise = kNoise[in.Byte() % 8U];
  process.offset = DecodeReal(in, cycle);
  return process;
}

}  // namespace korvan::fuzz
