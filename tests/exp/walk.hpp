// The REAL arguments of the library's e^x (korvan::Exp), binade by binade, and a digest of the
// LREAL results over them, shared by the MPFR sweep, the digest check of a build without MPFR and
// the Cortex-M image. Binade E holds the REALs -x whose exponent field is E: |x| in
// [2^(E-127), 2^(E-126)), 2^23 of them; 127 is x = -1 alone, 0 the subnormals and -0. The
// PID's pole exp(-T/Tf) takes every REAL in [-1, 0) as T/Tf ranges over (0, 1].
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvan::exp_sweep {

inline constexpr int kTopBinade = 127;
// 2^-60 and above: compared with MPFR. Below, |e^x - 1| < 2^-59, much nearer 1 than the midpoint
// 1 - 2^-54 to the LREAL below it, so the correctly rounded result is 1.
inline constexpr int kLowestMpfrBinade = 67;

// Every 64th argument of a binade, from its first: what the Cortex-M images have time for.
inline constexpr std::uint32_t kCoarseStep = 64;

inline std::uint32_t ArgumentsIn(int binade) { return binade == kTopBinade ? 1U : 1U << 23; }

inline float Argument(int binade, std::uint32_t index) {
  const std::uint32_t bits = 0x80000000U | (static_cast<std::uint32_t>(binade) << 23) | index;
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// FNV-1a over the results' bit patterns, one 64-bit word each, in the order of the arguments.
struct Digest {
  std::uint64_t Hash = 14695981039346656037ULL;
  void Add(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Hash = (Hash ^ bits) * 1099511628211ULL;
  }
};

// "binade 126 step 64 arguments 131072 digest 0123456789abcdef": the digest of every step-th
// argument of the binade, from its first. Without printf, which a bare-metal image lacks.
inline void FormatLine(char (&line)[80], int binade, std::uint32_t step, std::uint64_t hash) {
  std::size_t used = 0;
  const auto text = [&](const char* s) {
    while (*s != '\0') {
      line[used++] = *s++;
    }
  };
  const auto number = [&](std::uint32_t value) {
    char digits[12];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10U);
      value /= 10U;
    } while (value != 0U);
    while (n > 0) {
      line[used++] = digits[--n];
    }
  };
  text("binade ");
  number(static_cast<std::uint32_t>(binade));
  text(" step ");
  number(step);
  text(" arguments ");
  number((ArgumentsIn(binade) + step - 1U) / step);
  text(" digest ");
  for (int shift = 60; shift >= 0; shift -= 4) {
    line[used++] = "0123456789abcdef"[(hash >> shift) & 0xFU];
  }
  line[used++] = '\n';
  line[used] = '\0';
}

}  // namespace korvan::exp_sweep
