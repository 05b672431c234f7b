// Every REAL argument of the library's e^x (korvan::Exp) in [-1, 0] against MPFR: the result must
// be the correctly rounded e^x, bit for bit, for each of them. Fails on one difference, and when
// DIGESTS (tests/exp/digests.txt) does not hold MPFR's digests by binade (walk.hpp): the builds
// without MPFR (32-bit x86, Cortex-M) compare their own results with that file.
//
// Calling MPFR once per argument would take minutes; instead, per binade, MPFR gives e^(-high)
// and e^(-low) for the 2^12 upper and the 2^12 lower halves of the 24-bit significand to 127
// bits, and their product (within 2^-125) decides the rounding of all but the arguments that
// lie too near a midpoint, which go to MPFR whole.
//
// Usage: korvan-exp-sweep DIGESTS [--write] [--libm]
//   --write  writes DIGESTS from MPFR instead of checking it
//   --libm   also counts the arguments on which the C library's exp rounds otherwise
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dsys/exp.hpp"
#include "tests/exp/walk.hpp"

namespace {

using korvan::exp_sweep::Argument;
using korvan::exp_sweep::ArgumentsIn;
using korvan::exp_sweep::Digest;
using korvan::exp_sweep::kCoarseStep;
using korvan::exp_sweep::kLowestMpfrBinade;
using korvan::exp_sweep::kTopBinade;
__extension__ typedef unsigned __int128 u128;  // gcc and clang on 64-bit hosts

constexpr int kFractionBits = 127;  // fixed point: value 2^127 stands for 1
constexpr u128 kErrorBound = 4;     // of the product, in units of 2^-127

// v in [0, 1] as the nearest multiple of 2^-127.
u128 Fixed(mpfr_t v) {
  mpfr_t t;
  mpfr_init2(t, 256);
  mpfr_mul_2ui(t, v, kFractionBits, MPFR_RNDN);
  mpfr_rint(t, t, MPFR_RNDN);
  mpfr_t high;
  mpfr_init2(high, 256);
  mpfr_div_2ui(high, t, 64, MPFR_RNDN);
  mpfr_rint_floor(high, high, MPFR_RNDN);
  const std::uint64_t upper = mpfr_get_ui(high, MPFR_RNDN);
  mpfr_mul_2ui(high, high, 64, MPFR_RNDN);
  mpfr_sub(t, t, high, MPFR_RNDN);
  const std::uint64_t lower = mpfr_get_ui(t, MPFR_RNDN);
  mpfr_clears(t, high, static_cast<mpfr_ptr>(nullptr));
  return (static_cast<u128>(upper) << 64) | lower;
}

// e^(-m 2^scale) to 127 bits.
u128 FixedExp(std::uint32_t m, long scale) {
  mpfr_t v;
  mpfr_init2(v, 192);
  mpfr_set_ui(v, m, MPFR_RNDN);
  mpfr_neg(v, v, MPFR_RNDN);
  mpfr_mul_2si(v, v, scale, MPFR_RNDN);
  mpfr_exp(v, v, MPFR_RNDN);
  const u128 result = Fixed(v);
  mpfr_clear(v);
  return result;
}

// floor(a b / 2^127).
u128 MultiplyFixed(u128 a, u128 b) {
  const std::uint64_t a1 = static_cast<std::uint64_t>(a >> 64);
  const std::uint64_t a0 = static_cast<std::uint64_t>(a);
  const std::uint64_t b1 = static_cast<std::uint64_t>(b >> 64);
  const std::uint64_t b0 = static_cast<std::uint64_t>(b);
  const u128 p00 = static_cast<u128>(a0) * b0;
  const u128 p01 = static_cast<u128>(a0) * b1;
  const u128 p10 = static_cast<u128>(a1) * b0;
  const u128 p11 = static_cast<u128>(a1) * b1;
  const u128 middle =
      (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
  const u128 high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
  return (high << 1) | (static_cast<std::uint64_t>(middle) >> 63);
}

double MpfrExp(float x) {
  mpfr_t v;
  mpfr_init2(v, 53);
  mpfr_set_flt(v, x, MPFR_RNDN);
  mpfr_exp(v, v, MPFR_RNDN);
  const double result = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return result;
}

struct Difference {
  float x;
  double got;
  double expected;
};

struct BinadeResult {
  std::uint64_t digest = 0;        // of the correctly rounded results, every argument
  std::uint64_t coarseDigest = 0;  // every kCoarseStep-th
  std::uint64_t differences = 0;
  std::uint64_t libmDifferences = 0;
  std::uint64_t wholeMpfr = 0;  // arguments too near a midpoint for the product
  double nearest = 1.0;         // distance of e^x from a midpoint, in units in the last place
  float nearestX = 0.0F;
  std::vector<Difference> first;  // the first few differences
};

// The correctly rounded e^x of every argument of the binade, checked against korvan::Exp.
BinadeResult Sweep(int binade, bool libm) {
  BinadeResult out;
  const long scale = binade - 150;  // x = -m 2^scale with a 24-bit m
  std::vector<u128> high(4096), low(4096);
  if (binade >= kLowestMpfrBinade) {
    for (std::uint32_t j = 2048; j < 4096; ++j) {
      high[j] = FixedExp(j, scale + 12);
    }
    for (std::uint32_t j = 0; j < 4096; ++j) {
      low[j] = FixedExp(j, scale);
    }
  }
  Digest digest, coarse;
  for (std::uint32_t i = 0; i < ArgumentsIn(binade); ++i) {
    const float x = Argument(binade, i);
    double expected = 1.0;
    if (binade >= kLowestMpfrBinade) {
      const std::uint32_t m = (1U << 23) | i;
      const u128 y = MultiplyFixed(high[m >> 12], low[m & 4095U]);  // in (e^-1, 1)
      const int ulpBits = y >= (static_cast<u128>(1) << 126) ? 74 : 73;
      const u128 ulp = static_cast<u128>(1) << ulpBits;
      const u128 rest = y & (ulp - 1);
      const u128 half = ulp >> 1;
      const u128 distance = rest > half ? rest - half : half - rest;
      const u128 fromBinade = y > (static_cast<u128>(1) << 126) ? y - (static_cast<u128>(1) << 126)
                                                                : (static_cast<u128>(1) << 126) - y;
      if (distance <= kErrorBound || fromBinade <= kErrorBound) {
        expected = MpfrExp(x);
        ++out.wholeMpfr;
      } else {
        const u128 rounded = (y - rest) + (rest > half ? ulp : 0);
        expected = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(rounded >> 73)), -54);
        const double units = static_cast<double>(distance) / static_cast<double>(ulp);
        if (units < out.nearest) {
          out.nearest = units;
          out.nearestX = x;
        }
      }
    }
    const double got = korvan::Exp(x);
    if (got != expected) {
      if (out.first.size() < 5) {
        out.first.push_back({x, got, expected});
      }
      ++out.differences;
    }
    if (libm && std::exp(static_cast<double>(x)) != expected) {
      ++out.libmDifferences;
    }
    digest.Add(expected);
    if (i % kCoarseStep == 0) {
      coarse.Add(expected);
    }
  }
  out.digest = digest.Hash;
  out.coarseDigest = coarse.Hash;
  return out;
}

std::string DigestLines(const std::vector<BinadeResult>& results) {
  std::string text;
  char line[80];
  for (const std::uint32_t step : {1U, kCoarseStep}) {
    for (int binade = kTopBinade; binade >= 0; --binade) {
      const auto& r = results[static_cast<std::size_t>(binade)];
      korvan::exp_sweep::FormatLine(line, binade, step, step == 1 ? r.digest : r.coarseDigest);
      text += line;
    }
  }
  return text;
}

std::string DataLines(const std::string& path) {
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') {
      text += line + "\n";
    }
  }
  return text;
}

constexpr const char* kDigestsHeader =
    "# Digests of e^x correctly rounded to LREAL (MPFR), for every REAL x in [-1, 0], by binade\n"
    "# (tests/exp/walk.hpp). Written by korvan-exp-sweep --write; the sweep checks that they are\n"
    "# MPFR's, and builds without MPFR compare their own results with them.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvan-exp-sweep DIGESTS [--write] [--libm]\n");
    return 2;
  }
  const std::string digests = argv[1];
  bool write = false, libm = false;
  for (int k = 2; k < argc; ++k) {
    write = write || std::string(argv[k]) == "--write";
    libm = libm || std::string(argv[k]) == "--libm";
  }

  std::vector<BinadeResult> results(kTopBinade + 1);
  std::atomic<int> next{0};
  const unsigned threads =
      mpfr_buildopt_tls_p() ? std::clamp(std::thread::hardware_concurrency(), 1U, 8U) : 1U;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (int binade = next++; binade <= kTopBinade; binade = next++) {
        results[static_cast<std::size_t>(binade)] = Sweep(binade, libm);
      }
      mpfr_free_cache();
    });
  }
  for (auto& thread : pool) {
    thread.join();
  }

  std::uint64_t arguments = 0, compared = 0, differences = 0, libmDifferences = 0, whole = 0;
  const BinadeResult* nearest = &results[kTopBinade];
  for (int binade = 0; binade <= kTopBinade; ++binade) {
    const auto& r = results[static_cast<std::size_t>(binade)];
    arguments += ArgumentsIn(binade);
    compared += binade >= kLowestMpfrBinade ? ArgumentsIn(binade) : 0;
    differences += r.differences;
    libmDifferences += r.libmDifferences;
    whole += r.wholeMpfr;
    if (r.nearest < nearest->nearest) {
      nearest = &r;
    }
    for (const auto& d : r.first) {
      std::printf("exp(%a): %a, correctly rounded %a\n", static_cast<double>(d.x), d.got,
                  d.expected);
    }
  }
  std::printf(
      "exp: %llu REALs in [-1, 0] (%llu against MPFR, the rest below 2^-60 against 1), "
      "%llu differ from the correctly rounded result\n",
      static_cast<unsigned long long>(arguments), static_cast<unsigned long long>(compared),
      static_cast<unsigned long long>(differences));
  std::printf(
      "exp: the nearest to a midpoint, e^%a, lies 2^%.1f units in the last place from it; "
      "%llu arguments too near one for the product went to MPFR whole\n",
      static_cast<double>(nearest->nearestX), std::log2(nearest->nearest),
      static_cast<unsigned long long>(whole));
  if (libm) {
    std::printf(
        "exp: the C library's exp rounds otherwise on %llu of them (%.4f %% of those "
        "against MPFR)\n",
        static_cast<unsigned long long>(libmDifferences),
        100.0 * static_cast<double>(libmDifferences) / static_cast<double>(compared));
  }

  const std::string lines = DigestLines(results);
  if (write) {
    std::ofstream(digests) << kDigestsHeader << lines;
    std::printf("exp: digests written to %s\n", digests.c_str());
  } else if (DataLines(digests) != lines) {
    std::printf("exp: %s does not hold MPFR's digests (korvan-exp-sweep --write makes it)\n",
                digests.c_str());
    return 1;
  }
  return differences == 0 ? 0 : 1;
}
