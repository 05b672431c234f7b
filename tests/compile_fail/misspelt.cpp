// A block whose traits misspell an operation, or whose record misspells a field the frame uses,
// must not compile. Built three times by the tests: as it is it must compile (the source and its
// include paths are sound); with KORVAN_MISSPELL_OPERATION or KORVAN_MISSPELL_FIELD the compiler
// must refuse it and name the operation the traits lack, or the field the record lacks.
#include "frame/variant_a.hpp"
#include "korvan.h"

struct ProbeRecord {
  REAL In;
  DINT StatusCode;
  REAL Out;
  REAL CycleTime;
  BOOL ParametersValid;
  BOOL UpdateOld;
  BOOL EnableOld;
  DINT StandingCode;
  BOOL Enable;
  BOOL Update;
  BOOL Active;
  BOOL Error;
#ifdef KORVAN_MISSPELL_FIELD
  BOOL UpdateDonne;
#else
  BOOL UpdateDone;
#endif
};

template <>
struct korvan::RecordVariant<ProbeRecord> {
  static constexpr Variant kValue = Variant::A;
};

namespace {

struct Probe {
  using Instance = ProbeRecord;
  static korvan::CodePair CheckUpdateParameters(const ProbeRecord*) { return korvan::kAccepted; }
  static void UpdateParameters(ProbeRecord*) {}
  static constexpr korvan::BadSample kOnBadSample = korvan::BadSample::Hold;
  static korvan::Sample SampleOf(const ProbeRecord* inst) {
    return korvan::SampleOfValues(inst->In);
  }
  static void CyclicCode(ProbeRecord* inst) { inst->Out = inst->In; }
  static void StoreMemories(ProbeRecord*) {}
#ifdef KORVAN_MISSPELL_OPERATION
  static void ResetInternalDatta(ProbeRecord*) {}
#else
  static void ResetInternalData(ProbeRecord*) {}
#endif
};

}  // namespace

void RunProbe(ProbeRecord* inst) { korvan::RunVariantA<Probe>(inst); }
