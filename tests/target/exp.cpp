// The library's e^x (korvan::Exp) on the target: every 64th REAL argument of each binade of
// [-1, -2^-60] (tests/exp/walk.hpp), one digest line per binade, for scripts/cortex-m.sh to
// compare with the digests of MPFR's correctly rounded results in tests/exp/digests.txt.
#include "dsys/exp.hpp"
#include "scenario_io.h"
#include "tests/exp/walk.hpp"

int main() {
  using namespace korvan::exp_sweep;
  for (int binade = kTopBinade; binade >= kLowestMpfrBinade; --binade) {
    Digest digest;
    for (std::uint32_t i = 0; i < ArgumentsIn(binade); i += kCoarseStep) {
      digest.Add(korvan::Exp(Argument(binade, i)));
    }
    char line[80];
    FormatLine(line, binade, kCoarseStep, digest.Hash);
    ScenarioWrite(line);
  }
  return 0;
}
