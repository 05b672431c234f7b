// KorvanPT2: second-order lag K / ((1 + T1 s)(1 + T2 s)), two lags in series, discretised with the
// bilinear substitution at the task cycle time. With one time constant 0 it is a first-order lag
// run by the second-order filter, with both 0 a pure gain. A PresetOut edge starts it from a given
// output.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

struct PT2 : LinearElement<KorvanPT2Instance, Element::Lag> {};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanPT2(KorvanPT2Instance* inst) {
  korvan::RunVariantB<korvan::blocks::PT2>(inst);
}
