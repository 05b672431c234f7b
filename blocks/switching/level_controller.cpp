// KorvanLevelController: three-level switching controller with hysteresis. Level 1 above an
// upper switching point, level 3 below a lower one, level 2 in between, each side with its own
// switch-back point. Two equal neighbouring output values make it an on/off controller. No time
// behaviour; all comparisons in REAL.
#include "dsys/arithmetic.hpp"

#include <cmath>

#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanLevelControllerInstance;

// The levels in force (CurrentLevel is 0 before the first take-over); level 2 is the middle one.
constexpr USINT kLevel1 = 1;
constexpr USINT kLevel2 = 2;
constexpr USINT kLevel3 = 3;

// An outer level whose output equals that of level 2 takes no part in switching, neither in nor
// out: that is what turns the block into a two-level controller.
bool Level1Distinct(const Instance* inst) { return inst->OutLevel1Used != inst->OutLevel2Used; }
bool Level3Distinct(const Instance* inst) { return inst->OutLevel2Used != inst->OutLevel3Used; }

void SwitchTo(Instance* inst, USINT level, REAL out) {
  inst->CurrentLevel = level;
  inst->Out = out;
}

struct LevelController {
  using Instance = KorvanLevelControllerInstance;

  // The order of the four thresholds is free; only sets that cannot switch are refused. The output
  // levels are put out and must be finite; a threshold that is not a number would never switch,
  // while an infinite one is a switching point In never passes, which the strict comparisons
  // handle.
  static CodePair CheckUpdateParameters(const Instance* inst) {
    const bool thresholdsAreNumbers = !std::isnan(inst->Level1On) && !std::isnan(inst->Level1Off) &&
                                      !std::isnan(inst->Level3Off) && !std::isnan(inst->Level3On);
    if (!AllFinite(inst->OutLevel1, inst->OutLevel2, inst->OutLevel3) || !thresholdsAreNumbers) {
      return kParameterNotFinite;
    }
    if (inst->OutLevel1 == 0.0F && inst->OutLevel2 == 0.0F && inst->OutLevel3 == 0.0F) {
      return {kErrLevelOutputsZero, kWarnLevelOutputsZero};
    }
    if (inst->Level1On == 0.0F && inst->Level1Off == 0.0F && inst->Level3Off == 0.0F &&
        inst->Level3On == 0.0F) {
      return {kErrLevelThresholdsZero, kWarnLevelThresholdsZero};
    }
    const bool threeLevels =
        inst->OutLevel2 != inst->OutLevel1 && inst->OutLevel2 != inst->OutLevel3;
    if (threeLevels && inst->Level1On == inst->Level3On) {
      return {kErrLevelOnThresholdsEqual, kWarnLevelOnThresholdsEqual};
    }
    return kAccepted;
  }

  // Every accepted set restarts from the middle level; the cyclic step of the same call decides
  // again from the present In.
  static void UpdateParameters(Instance* inst) {
    inst->OutLevel1Used = inst->OutLevel1;
    inst->OutLevel2Used = inst->OutLevel2;
    inst->OutLevel3Used = inst->OutLevel3;
    inst->Level1OnUsed = inst->Level1On;
    inst->Level1OffUsed = inst->Level1Off;
    inst->Level3OffUsed = inst->Level3Off;
    inst->Level3OnUsed = inst->Level3On;
    inst->CurrentLevel = kLevel2;
  }

  static constexpr BadSample kOnBadSample = BadSample::Substitute;

  // A NaN In keeps the level in force; an infinite one is compared as any value.
  static Sample SampleOf(const Instance* inst) { return SampleOfValues(inst->In); }

  // At most one change per call; from an outer level the jump across to the far level is tested
  // before the step back to the middle. Strict comparisons: In on a threshold changes nothing, and
  // a NaN In keeps the level in force.
  static void CyclicCode(Instance* inst) {
    const REAL in = inst->In;
    switch (inst->CurrentLevel) {
      case kLevel1:
        inst->Out = inst->OutLevel1Used;
        if (in < inst->Level3OnUsed && Level3Distinct(inst)) {
          SwitchTo(inst, kLevel3, inst->OutLevel3Used);
        } else if (in < inst->Level1OffUsed && Level1Distinct(inst)) {
          SwitchTo(inst, kLevel2, inst->OutLevel2Used);
        }
        break;
      case kLevel2:
        inst->Out = inst->OutLevel2Used;
        if (in > inst->Level1OnUsed && Level1Distinct(inst)) {
          SwitchTo(inst, kLevel1, inst->OutLevel1Used);
        } else if (in < inst->Level3OnUsed && Level3Distinct(inst)) {
          SwitchTo(inst, kLevel3, inst->OutLevel3Used);
        }
        break;
      case kLevel3:
        inst->Out = inst->OutLevel3Used;
        if (in > inst->Level1OnUsed && Level1Distinct(inst)) {
          SwitchTo(inst, kLevel1, inst->OutLevel1Used);
        } else if (in > inst->Level3OffUsed && Level3Distinct(inst)) {
          SwitchTo(inst, kLevel2, inst->OutLevel2Used);
        }
        break;
      default:  // no level before the first take-over
        break;
    }
  }

  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;

  static constexpr auto ResetInternalData = ClearInternalsKeepingCycleTime<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanLevelController(KorvanLevelControllerInstance* inst) {
  korvan::RunVariantA<korvan::blocks::LevelController>(inst);
}
