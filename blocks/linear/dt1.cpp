// KorvanDT1: derivative element with a first-order lag, K s / (1 + T s), discretised with the
// bilinear substitution at the task cycle time. T = 0 makes it a plain differentiator, computed
// as the difference quotient of two calls. It has no preset: its static gain is 0.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

struct DT1 : LinearElement<KorvanDT1Instance, Element::Derivative> {};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanDT1(KorvanDT1Instance* inst) {
  korvan::RunVariantB<korvan::blocks::DT1>(inst);
}
