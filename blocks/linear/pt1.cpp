// KorvanPT1: first-order lag K / (1 + T s), discretised with the bilinear substitution at the
// task cycle time. T = 0 makes it a pure gain; a PresetOut edge starts it from a given output.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

struct PT1 : LinearElement<KorvanPT1Instance, Element::Lag> {};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanPT1(KorvanPT1Instance* inst) {
  korvan::RunVariantB<korvan::blocks::PT1>(inst);
}
