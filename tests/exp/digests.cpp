// The library's e^x (korvan::Exp) over every REAL in [-1, 0], binade by binade, against the
// digests of the correctly rounded results that the MPFR sweep checks (walk.hpp): for a build
// without MPFR, such as the 32-bit one. Fails when a digest differs, naming the binade.
//
// Usage: korvan-exp-digests DIGESTS
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dsys/exp.hpp"
#include "tests/exp/walk.hpp"

int main(int argc, char** argv) {
  using namespace korvan::exp_sweep;
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvan-exp-digests DIGESTS\n");
    return 2;
  }
  std::set<std::string> expected;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') {
      expected.insert(line + "\n");
    }
  }

  std::vector<std::string> lines(2 * (kTopBinade + 1));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1U, 8U); ++t) {
    pool.emplace_back([&] {
      for (int binade = next++; binade <= kTopBinade; binade = next++) {
        Digest every, coarse;
        for (std::uint32_t i = 0; i < ArgumentsIn(binade); ++i) {
          const double y = korvan::Exp(Argument(binade, i));
          every.Add(y);
          if (i % kCoarseStep == 0) {
            coarse.Add(y);
          }
        }
        char line[80];
        FormatLine(line, binade, 1, every.Hash);
        lines[static_cast<std::size_t>(2 * binade)] = line;
        FormatLine(line, binade, kCoarseStep, coarse.Hash);
        lines[static_cast<std::size_t>(2 * binade + 1)] = line;
      }
    });
  }
  for (auto& thread : pool) {
    thread.join();
  }

  int differing = 0;
  for (const auto& line : lines) {
    if (expected.count(line) == 0) {
      std::printf("exp: not the correctly rounded results: %s", line.c_str());
      ++differing;
    }
  }
  std::printf("exp: %zu digests of every REAL in [-1, 0], %d differ from %s\n", lines.size(),
              differing, argv[1]);
  return differing == 0 && expected.size() == lines.size() ? 0 : 1;
}
