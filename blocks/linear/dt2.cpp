// KorvanDT2: derivative element with two lags, K s / ((1 + T1 s)(1 + T2 s)), discretised with the
// bilinear substitution at the task cycle time. With one time constant 0 it is a DT1 run by the
// second-order filter; with both 0 a plain differentiator, computed as the difference quotient of
// two calls. It has no preset: its static gain is 0.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

struct DT2 : LinearElement<KorvanDT2Instance, Element::Derivative> {};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanDT2(KorvanDT2Instance* inst) {
  korvan::RunVariantB<korvan::blocks::DT2>(inst);
}
