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

korvan::CodePair Check(const ProbeRecord*) { return korvan::kAccepted; }
void Take(ProbeRecord*) {}
korvan::Sample Sample(const ProbeRecord* inst) { return korvan::SampleOfValues(inst->In); }
void Step(ProbeRecord* inst) { inst->Out = inst->In; }
void Reset(ProbeRecord*) {}
void Store(ProbeRecord*) {}

struct Probe {
  using Instance = ProbeRecord;
  static constexpr auto CheckParameters = Check;
  static constexpr auto UpdateParameters = Take;
  static constexpr auto SampleOf = Sample;
  static constexpr korvan::BadSample kOnBadSample = korvan::BadSample::Hold;
  static constexpr auto CyclicCode = Step;
#ifdef KORVAN_MISSPELL_OPERATION
  static constexpr auto ResetInternalDatta = Reset;
#else
  static constexpr auto ResetInternalData = Reset;
#endif
  static constexpr auto StoreMemories = Store;
};

}  // namespace

void RunProbe(ProbeRecord* inst) { korvan::RunVariantA<Probe>(inst); }
