// The four frame variants as a unit: probe blocks whose operations only log their calls, run
// through sequences of inputs, with the operations each call runs and the status it leaves.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "frame/status.hpp"
#include "frame/variant_a.hpp"
#include "frame/variant_b.hpp"
#include "frame/variant_c.hpp"
#include "frame/variant_d.hpp"
#include "korvan.h"
#include "tests/support/system_reference.hpp"
#include "tests/support/test_support.hpp"

// The probe records keep the five groups the frame's resets rely on. Inputs that are not BOOL:
// where the log goes, what the checks return (0: accepted) and what the sample is.
struct ProbeARecord {
  std::string* Log;
  korvan::Sample Sample;
  DINT RefusedError;
  DINT RefusedWarning;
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
  BOOL UpdateDone;
};

struct ProbeBRecord {
  std::string* Log;
  korvan::Sample Sample;
  DINT RefusedError;
  DINT RefusedWarning;
  DINT StatusCode;
  REAL Out;
  ADDRESS SystemReference;
  REAL CycleTime;
  BOOL ParametersValid;
  BOOL UpdateOld;
  BOOL EnableOld;
  BOOL CheckedWhileUnlocked;
  BOOL DisabledWhileLocked;
  UDINT LockOld;
  BOOL RecordWritePending;
  DINT StandingCode;
  SystemReferenceRecordType SystemReferenceRecord;
  BOOL Enable;
  BOOL Update;
  BOOL Busy;
  BOOL Active;
  BOOL Error;
  BOOL UpdateDone;
};

struct ProbeCRecord {
  std::string* Log;
  korvan::Sample Sample;
  DINT RefusedError;
  DINT RefusedWarning;
  DINT StatusCode;
  REAL Out;
  REAL CycleTime;
  BOOL ParametersValid;
  BOOL EnableOld;
  BOOL Enable;
  BOOL Active;
  BOOL Error;
};

struct ProbeDRecord {
  std::string* Log;
  korvan::Sample Sample;
  DINT RefusedError;
  DINT RefusedWarning;
  DINT RefusedEnable;
  DINT StatusCode;
  REAL Out;
  REAL CycleTime;
  BOOL EnableParametersValid;
  BOOL ParametersValid;
  BOOL UpdateOld;
  BOOL EnableOld;
  DINT StandingCode;
  BOOL Enable;
  BOOL Update;
  BOOL Active;
  BOOL Error;
  BOOL UpdateDone;
};

template <>
struct korvan::RecordVariant<ProbeARecord> {
  static constexpr Variant kValue = Variant::A;
};
template <>
struct korvan::RecordVariant<ProbeBRecord> {
  static constexpr Variant kValue = Variant::B;
};
template <>
struct korvan::RecordVariant<ProbeCRecord> {
  static constexpr Variant kValue = Variant::C;
};
template <>
struct korvan::RecordVariant<ProbeDRecord> {
  static constexpr Variant kValue = Variant::D;
};

namespace {

using korvan::Code;
using korvan::CodePair;
using korvan::kErrNoCycleTime;
using korvan::kWarnInputNotFinite;
using korvan::kWarnNoCycleTime;
using korvan::kWarnRecordLocked;
using korvan::Variant;

// The probes' own codes, none of the library's.
constexpr DINT kRefusedError = Code(0xC0F0FF01U);
constexpr DINT kRefusedWarning = Code(0x80F0FF01U);
constexpr DINT kRefusedEnable = Code(0xC0F0FF02U);
// A status left in the outputs of a disabled record, to see which calls clear them.
constexpr DINT kLeftover = 7;

template <class Inst>
void Note(const Inst* inst, const char* operation) {
  if (!inst->Log->empty()) {
    *inst->Log += ' ';
  }
  *inst->Log += operation;
}

// What every variant calls.
template <class Inst>
struct ProbeOperations {
  using Instance = Inst;
  static CodePair CheckUpdateParameters(const Inst* inst) {
    Note(inst, "Check");
    return {inst->RefusedError, inst->RefusedWarning};
  }
  static void UpdateParameters(Inst* inst) { Note(inst, "Update"); }
  static korvan::Sample SampleOf(const Inst* inst) { return inst->Sample; }
  static constexpr korvan::BadSample kOnBadSample = korvan::BadSample::Hold;
  static void CyclicCode(Inst* inst) { Note(inst, "Cyclic"); }
  static void ResetInternalData(Inst* inst) {
    Note(inst, "Reset");
    korvan::ClearInternals(inst);
  }
};

template <class Inst>
struct ProbeWithMemories : ProbeOperations<Inst> {
  static void StoreMemories(Inst* inst) { Note(inst, "Store"); }
};

struct ProbeA : ProbeWithMemories<ProbeARecord> {};

struct ProbeB : ProbeWithMemories<ProbeBRecord> {
  static DINT AcceptedCode(const Instance* inst) {
    Note(inst, "Accepted");
    return 0;
  }
  static void WriteSysRefPara(Instance* inst) { Note(inst, "Write"); }
};

struct ProbeC : ProbeOperations<ProbeCRecord> {};

struct ProbeD : ProbeWithMemories<ProbeDRecord> {
  static DINT CheckEnableParameters(const Instance* inst) {
    Note(inst, "CheckEnable");
    return inst->RefusedEnable;
  }
  static void UpdateEnableParameters(Instance* inst) {
    Note(inst, "UpdateEnable");
    inst->EnableParametersValid = true;
  }
};

static_assert(korvan::VariantABlock<ProbeA>);
static_assert(korvan::VariantBBlock<ProbeB>);
static_assert(korvan::VariantCBlock<ProbeC>);
static_assert(korvan::VariantDBlock<ProbeD>);

// The inputs of one call. Update, the lock and the enable-time check exist only in the variants
// that have them.
constexpr unsigned kOff = 0;
constexpr unsigned kEnable = 1U << 0U;
constexpr unsigned kUpdate = 1U << 1U;
constexpr unsigned kZeroCycle = 1U << 2U;     // the platform reports a cycle time of 0
constexpr unsigned kRefuse = 1U << 3U;        // the parameter check refuses the set
constexpr unsigned kRefuseEnable = 1U << 4U;  // the enable-time check refuses (D)
constexpr unsigned kLockHeld = 1U << 5U;      // a consumer holds the record (B)
constexpr unsigned kLeftovers = 1U << 6U;     // Active and kLeftover in the outputs beforehand
constexpr unsigned kBadSample = 1U << 7U;     // an input of the step is not finite
constexpr unsigned kUnread = 1U << 8U;        // the step reads no input in this call

// The status outputs after the call.
constexpr unsigned kNone = 0;
constexpr unsigned kActive = 1U << 0U;
constexpr unsigned kError = 1U << 1U;
constexpr unsigned kDone = 1U << 2U;  // UpdateDone
constexpr unsigned kBusy = 1U << 3U;

struct Call {
  unsigned in;
  // The operations the call ran, in order: Check, Update, Accepted (B), Cyclic, Write (B),
  // Store, Reset, CheckEnable and UpdateEnable (D).
  std::string ops;
  DINT status;
  unsigned out;
};

struct Row {
  std::string name;
  Variant variant;
  std::vector<Call> calls;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The take-over of an accepted set, in each variant; in D that of an enable edge.
const std::string kTakeA = "Check Update Cyclic Store";
const std::string kTakeB = "Check Update Accepted Cyclic Write Store";
const std::string kTakeC = "Check Update Cyclic";
const std::string kTakeD = "CheckEnable UpdateEnable Check Update Cyclic Store";

const std::vector<Row> kRows = {
    // Without a cycle time the edge is not taken, and the status says why: an error while no
    // valid set is in use, a warning while one is. The same edge is seen again once the platform
    // reports a cycle time; an Update that falls before leaves the warning with the set in use.
    {"ZeroCycleTimeRetriesTheEnableA",
     Variant::A,
     {{kEnable | kZeroCycle, "", kErrNoCycleTime, kError},
      {kEnable | kZeroCycle, "", kErrNoCycleTime, kError},
      {kEnable, kTakeA, 0, kActive}}},
    {"ZeroCycleTimeRetriesTheUpdateA",
     Variant::A,
     {{kEnable, kTakeA, 0, kActive},
      {kEnable | kUpdate | kZeroCycle, "", kWarnNoCycleTime, kActive},
      {kEnable | kUpdate, kTakeA, 0, kActive | kDone}}},
    {"ZeroCycleTimeUpdateThatFallsLeavesTheWarningA",
     Variant::A,
     {{kEnable, kTakeA, 0, kActive},
      {kEnable | kUpdate | kZeroCycle, "", kWarnNoCycleTime, kActive},
      {kEnable, "Cyclic Store", kWarnNoCycleTime, kActive}}},
    {"ZeroCycleTimeRetriesTheEnableB",
     Variant::B,
     {{kEnable | kZeroCycle, "", kErrNoCycleTime, kError}, {kEnable, kTakeB, 0, kActive | kBusy}}},
    {"ZeroCycleTimeRetriesTheUpdateB",
     Variant::B,
     {{kEnable, kTakeB, 0, kActive | kBusy},
      {kEnable | kUpdate | kZeroCycle, "", kWarnNoCycleTime, kActive | kBusy},
      {kEnable | kUpdate, kTakeB, 0, kActive | kBusy | kDone}}},
    {"ZeroCycleTimeRetriesTheEnableC",
     Variant::C,
     {{kEnable | kZeroCycle, "", kErrNoCycleTime, kError}, {kEnable, kTakeC, 0, kActive}}},
    // Variant D does not retry: it idles with the error until Enable falls and rises again.
    {"ZeroCycleTimeIdlesUntilTheNextEnableD",
     Variant::D,
     {{kEnable | kZeroCycle, "", kErrNoCycleTime, kError},
      {kEnable | kUpdate, "", kErrNoCycleTime, kError},
      {kOff, "Reset", 0, kNone},
      {kEnable, kTakeD, 0, kActive}}},

    {"RefusedSetsAreErrorsUntilOneIsValidThenWarningsA",
     Variant::A,
     {{kEnable | kRefuse, "Check Store", kRefusedError, kError},
      {kEnable | kUpdate | kRefuse, "Check Store", kRefusedError, kError},
      {kEnable, "Store", kRefusedError, kError},
      {kEnable | kUpdate, kTakeA, 0, kActive | kDone},
      {kEnable | kRefuse, "Cyclic Store", 0, kActive},
      {kEnable | kUpdate | kRefuse, "Check Cyclic Store", kRefusedWarning, kActive}}},
    {"RefusedSetsAreErrorsUntilOneIsValidThenWarningsB",
     Variant::B,
     {{kEnable | kRefuse, "Check Store", kRefusedError, kError},
      {kEnable | kUpdate, kTakeB, 0, kActive | kBusy | kDone},
      {kEnable | kRefuse, "Cyclic Store", 0, kActive | kBusy},
      {kEnable | kUpdate | kRefuse, "Check Cyclic Store", kRefusedWarning, kActive | kBusy}}},
    {"RefusedSetsAreErrorsUntilOneIsValidThenWarningsD",
     Variant::D,
     {{kEnable | kRefuse, "CheckEnable UpdateEnable Check Store", kRefusedError, kError},
      {kEnable | kUpdate, "Check Update Cyclic Store", 0, kActive | kDone},
      {kEnable | kRefuse, "Cyclic Store", 0, kActive},
      {kEnable | kUpdate | kRefuse, "Check Cyclic Store", kRefusedWarning, kActive}}},

    // A take-over on the enable edge with Update FALSE never shows UpdateDone; a held Update
    // takes nothing over again.
    {"UpdateDoneRisesOnTheTakeOverAndFallsWithUpdateA",
     Variant::A,
     {{kEnable, kTakeA, 0, kActive},
      {kEnable | kUpdate, kTakeA, 0, kActive | kDone},
      {kEnable | kUpdate, "Cyclic Store", 0, kActive | kDone},
      {kEnable, "Cyclic Store", 0, kActive}}},
    {"UpdateDoneRisesOnTheTakeOverAndFallsWithUpdateB",
     Variant::B,
     {{kEnable, kTakeB, 0, kActive | kBusy},
      {kEnable | kUpdate, kTakeB, 0, kActive | kBusy | kDone},
      {kEnable | kUpdate, "Cyclic Store", 0, kActive | kBusy | kDone},
      {kEnable, "Cyclic Store", 0, kActive | kBusy}}},
    {"UpdateDoneRisesOnTheTakeOverAndFallsWithUpdateD",
     Variant::D,
     {{kEnable, kTakeD, 0, kActive},
      {kEnable | kUpdate, "Check Update Cyclic Store", 0, kActive | kDone},
      {kEnable | kUpdate, "Cyclic Store", 0, kActive | kDone},
      {kEnable, "Cyclic Store", 0, kActive}}},

    // The set in use runs on while the lock holds the update back; the call after the lock
    // falls takes it over and rewrites the record.
    {"LockHoldsBackAnUpdateUntilItFallsB",
     Variant::B,
     {{kEnable, kTakeB, 0, kActive | kBusy},
      {kEnable | kUpdate | kLockHeld, "Check Cyclic Store", kWarnRecordLocked, kActive | kBusy},
      {kEnable | kUpdate | kLockHeld, "Cyclic Store", kWarnRecordLocked, kActive | kBusy},
      {kEnable | kUpdate, kTakeB, 0, kActive | kBusy | kDone},
      {kEnable | kUpdate, "Cyclic Store", 0, kActive | kBusy | kDone}}},
    {"LockDefersTheResetOnDisableB",
     Variant::B,
     {{kEnable, kTakeB, 0, kActive | kBusy},
      {kLockHeld, "", kWarnRecordLocked, kBusy},
      {kLockHeld, "", kWarnRecordLocked, kBusy},
      {kOff, "Reset", 0, kNone},
      {kOff, "", 0, kNone}}},

    // Internals are reset in the first disabled call; outputs in every one, but in variant D.
    {"DisableResetsOnceAndClearsOutputsEveryCallA",
     Variant::A,
     {{kEnable, kTakeA, 0, kActive}, {kOff, "Reset", 0, kNone}, {kLeftovers, "", 0, kNone}}},
    {"DisableResetsOnceAndClearsOutputsEveryCallB",
     Variant::B,
     {{kEnable, kTakeB, 0, kActive | kBusy},
      {kOff, "Reset", 0, kNone},
      {kLeftovers, "", 0, kNone}}},
    {"DisableResetsOnceAndClearsOutputsEveryCallC",
     Variant::C,
     {{kEnable, kTakeC, 0, kActive}, {kOff, "Reset", 0, kNone}, {kLeftovers, "", 0, kNone}}},
    {"DisableResetsAndClearsOutputsOnceD",
     Variant::D,
     {{kEnable, kTakeD, 0, kActive},
      {kOff, "Reset", 0, kNone},
      {kLeftovers, "", kLeftover, kActive}}},

    {"RefusedEnableIdlesUntilTheNextEnableD",
     Variant::D,
     {{kEnable | kRefuseEnable, "CheckEnable", kRefusedEnable, kError},
      {kEnable | kUpdate, "", kRefusedEnable, kError},
      {kOff, "Reset", 0, kNone},
      {kEnable, kTakeD, 0, kActive}}},

    // A bad sample runs neither the step nor the block's memories and shows the warning while it
    // lasts; a take-over in the same call happens all the same, and so does the record's write.
    {"BadSampleIsHeldWithTheWarningA",
     Variant::A,
     {{kEnable | kBadSample, "Check Update", kWarnInputNotFinite, kActive},
      {kEnable | kBadSample, "", kWarnInputNotFinite, kActive},
      {kEnable | kUnread, "Cyclic Store", kWarnInputNotFinite, kActive},
      {kEnable, "Cyclic Store", 0, kActive}}},
    {"BadSampleIsHeldWithTheWarningB",
     Variant::B,
     {{kEnable | kBadSample, "Check Update Accepted Write", kWarnInputNotFinite, kActive | kBusy},
      {kEnable, "Cyclic Store", 0, kActive | kBusy},
      {kEnable | kUpdate | kBadSample, "Check Update Accepted Write", kWarnInputNotFinite,
       kActive | kBusy | kDone}}},
    {"BadSampleIsHeldWithTheWarningC",
     Variant::C,
     {{kEnable, kTakeC, 0, kActive}, {kEnable | kBadSample, "", kWarnInputNotFinite, kActive}}},
    // The warning or information in force before a bad sample comes back after it.
    {"WarningInForceComesBackAfterTheBadSampleA",
     Variant::A,
     {{kEnable, kTakeA, 0, kActive},
      {kEnable | kUpdate | kRefuse, "Check Cyclic Store", kRefusedWarning, kActive},
      {kEnable | kBadSample, "", kWarnInputNotFinite, kActive},
      {kEnable | kBadSample, "", kWarnInputNotFinite, kActive},
      {kEnable | kUnread, "Cyclic Store", kWarnInputNotFinite, kActive},
      {kEnable, "Cyclic Store", kRefusedWarning, kActive}}},
    {"WarningOfATakeOverInABadCallComesBackAfterItB",
     Variant::B,
     {{kEnable, kTakeB, 0, kActive | kBusy},
      {kEnable | kBadSample, "", kWarnInputNotFinite, kActive | kBusy},
      {kEnable | kUpdate | kRefuse | kBadSample, "Check", kWarnInputNotFinite, kActive | kBusy},
      {kEnable, "Cyclic Store", kRefusedWarning, kActive | kBusy}}},
    {"BadSampleLeavesAnErrorShownD",
     Variant::D,
     {{kEnable | kRefuse | kBadSample, "CheckEnable UpdateEnable Check Store", kRefusedError,
       kError},
      {kEnable | kUpdate | kBadSample, "Check Update", kWarnInputNotFinite, kActive | kDone},
      {kEnable, "Cyclic Store", 0, kActive}}},

    // Neither a set that became acceptable nor one that became invalid is looked at before the
    // next enable.
    {"ParametersAreCheckedOnEnableOnlyC",
     Variant::C,
     {{kEnable | kRefuse, "Check", kRefusedError, kError},
      {kEnable, "", kRefusedError, kError},
      {kOff, "Reset", 0, kNone},
      {kEnable, kTakeC, 0, kActive},
      {kEnable | kRefuse, "Cyclic", 0, kActive}}},
};

template <class Probe>
void Play(const std::vector<Call>& calls) {
  using Inst = typename Probe::Instance;
  constexpr Variant kVariant = korvan::kVariantOf<Inst>;
  std::string log;
  Inst inst{};
  inst.Log = &log;
  for (std::size_t n = 0; n < calls.size(); ++n) {
    const Call& call = calls[n];
    SCOPED_TRACE("call " + std::to_string(n));
    inst.Enable = (call.in & kEnable) != 0;
    const bool refuse = (call.in & kRefuse) != 0;
    inst.RefusedError = refuse ? kRefusedError : 0;
    inst.RefusedWarning = refuse ? kRefusedWarning : 0;
    inst.Sample = (call.in & kBadSample) != 0 ? korvan::Sample::NotFinite
                  : (call.in & kUnread) != 0  ? korvan::Sample::Unread
                                              : korvan::Sample::Finite;
    if ((call.in & kLeftovers) != 0) {
      inst.StatusCode = kLeftover;
      inst.Active = true;
    }
    if constexpr (kVariant != Variant::C) {
      inst.Update = (call.in & kUpdate) != 0;
    }
    if constexpr (kVariant == Variant::B) {
      inst.SystemReferenceRecord.Lock = (call.in & kLockHeld) != 0 ? korvan::test::kHeld : 0U;
    }
    if constexpr (kVariant == Variant::D) {
      inst.RefusedEnable = (call.in & kRefuseEnable) != 0 ? kRefusedEnable : 0;
    }
    const korvan::test::CycleTime cycle((call.in & kZeroCycle) != 0 ? 0U : 10000U);
    log.clear();
    if constexpr (kVariant == Variant::A) {
      korvan::RunVariantA<Probe>(&inst);
    } else if constexpr (kVariant == Variant::B) {
      korvan::RunVariantB<Probe>(&inst);
    } else if constexpr (kVariant == Variant::C) {
      korvan::RunVariantC<Probe>(&inst);
    } else {
      korvan::RunVariantD<Probe>(&inst);
    }

    unsigned out = (inst.Active ? kActive : 0U) | (inst.Error ? kError : 0U);
    if constexpr (kVariant != Variant::C) {
      out |= inst.UpdateDone ? kDone : 0U;
    }
    if constexpr (kVariant == Variant::B) {
      out |= inst.Busy ? kBusy : 0U;
    }
    EXPECT_EQ(log, call.ops);
    EXPECT_EQ(inst.StatusCode, call.status);
    EXPECT_EQ(out, call.out);
  }
}

class FrameSequence : public testing::TestWithParam<Row> {};

TEST_P(FrameSequence, RunsTheOperationsInOrder) {
  const Row& row = GetParam();
  switch (row.variant) {
    case Variant::A:
      Play<ProbeA>(row.calls);
      break;
    case Variant::B:
      Play<ProbeB>(row.calls);
      break;
    case Variant::C:
      Play<ProbeC>(row.calls);
      break;
    case Variant::D:
      Play<ProbeD>(row.calls);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameSequence, testing::ValuesIn(kRows), korvan::test::CaseName{});

}  // namespace
