// A block whose traits misspell an operation must not compile. Built twice by the tests: with
// KORVAN_SPELL_RIGHT it must compile (the source and its include paths are sound), without it
// the compiler must refuse it and name the operation the traits lack.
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
  BOOL Enable;
  BOOL Update;
  BOOL Active;
  BOOL Error;
  BOOL UpdateDone;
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

struct Probe {
  using Instance = ProbeRecord;
  static constexpr auto CheckParameters = Check;
  static constexpr auto UpdateParameters = Take;
  static constexpr auto SampleOf = Sample;
  static constexpr korvan::BadSample kOnBadSample = korvan::BadSample::Hold;
  static constexpr auto CyclicCode = Step;
#ifdef KORVAN_SPELL_RIGHT
  static constexpr auto ResetInternalData = korvan::ClearInternals<Instance>;
#else
  static constexpr auto ResetInternalDatta = korvan::ClearInternals<Instance>;
#endif
  static constexpr auto StoreMemories = korvan::NoEdgeMemories<Instance>;
};

}  // namespace

void RunProbe(ProbeRecord* inst) { korvan::RunVariantA<Probe>(inst); }
