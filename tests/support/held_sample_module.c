/*
 * A stand-in module for the simulator's tests: its KorvanPT1 is a unit gain that takes an input
 * sample that is not finite as absent, holding Out with the input warning. The simulator's
 * messages about such samples are so tried apart from the real blocks.
 */
#include <math.h>

#include "korvan.h"

KORVAN_API void KorvanPT1(KorvanPT1Instance* inst) {
  inst->Active = inst->Enable;
  inst->EnableOld = inst->Enable;
  if (!inst->Enable) {
    inst->Out = 0.0F;
    inst->StatusCode = KorvanStatusNone;
  } else if (isfinite(inst->In)) {
    inst->Out = inst->In;
    inst->StatusCode = KorvanStatusNone;
  } else {
    inst->StatusCode = KorvanWarnInputNotFinite;
  }
}
