// Samples that are not finite, in every block. A block that holds shows, on its good cycles, bit
// for bit the outputs of the same run with its bad cycles removed, and on every bad cycle the
// outputs of the cycle before with the warning; a block that runs on its last good input runs
// as if each bad sample had been that input; a block that substitutes runs as if it had been
// given the value it takes instead. No REAL or LREAL of a record is ever NaN or infinite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "frame/status.hpp"
#include "host/record_fields.hpp"
#include "korvan.h"
#include "tests/support/pwm_schedule.hpp"
#include "tests/support/test_support.hpp"

namespace {

using korvan::host::FieldInfo;
using korvan::host::FieldRole;
using korvan::host::FieldType;
using korvan::host::RecordInfo;
using korvan::test::CycleTime;

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
constexpr REAL kBadValues[] = {kNaN, kInf, -kInf};
constexpr int kGoodCycles = 600;

// A smooth signal with a little deterministic roughness, the same for both runs of a case.
REAL Signal(int n, REAL offset, REAL amplitude) {
  const REAL wobble = static_cast<REAL>((n * 7919) % 13) * 0.01F;
  return offset + amplitude * std::sin(static_cast<REAL>(n) * 0.05F) + wobble;
}

// Every REAL and LREAL that a block writes (outputs, internals, the published record, and the
// shared records among them) is a finite number; the inputs are the test's own.
void ExpectFinite(const unsigned char* base, std::span<const FieldInfo> fields,
                  const std::string& where) {
  for (const FieldInfo& field : fields) {
    if (field.role == FieldRole::Input || field.role == FieldRole::Parameter) {
      continue;
    }
    const unsigned char* at = base + field.offset;
    const std::size_t element = field.size / field.count;
    for (std::size_t i = 0; i < field.count; ++i, at += element) {
      const std::string name =
          where + "." + std::string(field.name) + "[" + std::to_string(i) + "]";
      if (field.type == FieldType::REAL) {
        REAL value;
        std::memcpy(&value, at, sizeof value);
        ASSERT_TRUE(std::isfinite(value)) << name << " = " << value;
      } else if (field.type == FieldType::LREAL) {
        LREAL value;
        std::memcpy(&value, at, sizeof value);
        ASSERT_TRUE(std::isfinite(value)) << name << " = " << value;
      } else if (field.type == FieldType::Record) {
        for (const auto& member : korvan::host::kMemberRecords) {
          if (member.name == field.typeName) {
            ExpectFinite(at, member.fields, name);
          }
        }
      }
    }
  }
}

// The bytes of every output but the addresses, which differ between two records (only whether
// one is set counts), and but the status when `withStatus` is FALSE: StatusCode, and UpdateDone,
// which a take-over sets whatever the sample.
template <class Inst>
std::vector<unsigned char> Outputs(const Inst& inst, bool withStatus) {
  std::vector<unsigned char> bytes;
  const auto* base = reinterpret_cast<const unsigned char*>(&inst);
  for (const FieldInfo& field : RecordInfo<Inst>::kFields) {
    const bool status = field.name == "StatusCode" || field.name == "UpdateDone";
    if (field.role != FieldRole::Output || (!withStatus && status)) {
      continue;
    }
    if (field.type == FieldType::ADDRESS) {
      ADDRESS address;
      std::memcpy(&address, base + field.offset, sizeof address);
      bytes.push_back(address != 0 ? 1 : 0);
    } else {
      bytes.insert(bytes.end(), base + field.offset, base + field.offset + field.size);
    }
  }
  return bytes;
}

template <class Inst>
void ExpectRecordFinite(const Inst& inst) {
  ExpectFinite(reinterpret_cast<const unsigned char*>(&inst), RecordInfo<Inst>::kFields,
               std::string(RecordInfo<Inst>::kName));
}

// A block that holds: its entry, its parameters and Enable, the good inputs of good cycle n, and
// the REAL inputs that its step uses in the call about to be made (none: no bad cycle there).
template <class Inst>
struct HoldCase {
  void (*entry)(Inst*);
  void (*setup)(Inst*);
  void (*drive)(Inst*, int);
  std::vector<REAL Inst::*> (*used)(const Inst*);
};

// Disables a record at the end of its scope: the platform memory goes back whatever failed.
template <class Inst>
struct DisabledAtEnd {
  Inst* inst;
  void (*entry)(Inst*);
  ~DisabledAtEnd() {
    inst->Enable = false;
    entry(inst);
  }
};

// Runs the case clean, then with bad cycles inserted before random good ones, and compares.
template <class Inst>
void ExpectHeldLikeRemoved(const HoldCase<Inst>& c, std::uint32_t seed) {
  Inst clean{};
  const DisabledAtEnd<Inst> cleanEnd{&clean, c.entry};
  c.setup(&clean);
  std::vector<std::vector<unsigned char>> expected;
  for (int g = 0; g < kGoodCycles; ++g) {
    c.drive(&clean, g);
    c.entry(&clean);
    ASSERT_EQ(clean.StatusCode, 0) << "good cycle " << g;
    ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(clean));
    expected.push_back(Outputs(clean, true));
  }

  std::mt19937 random(seed);
  Inst faulted{};
  const DisabledAtEnd<Inst> faultedEnd{&faulted, c.entry};
  c.setup(&faulted);
  int bad = 0;
  for (int g = 0; g < kGoodCycles; ++g) {
    while (g > 0 && random() % 4 == 0) {
      SCOPED_TRACE("bad cycle before good cycle " + std::to_string(g));
      c.drive(&faulted, g);
      const std::vector<REAL Inst::*> used = c.used(&faulted);
      if (used.empty()) {
        break;  // a call that reads no input has no sample to spoil
      }
      faulted.*used[random() % used.size()] = kBadValues[random() % 3];
      const std::vector<unsigned char> before = Outputs(faulted, false);
      c.entry(&faulted);
      ASSERT_EQ(faulted.StatusCode, korvan::kWarnInputNotFinite);
      ASSERT_TRUE(korvan::test::StatusNamesItsBlock(faulted));
      ASSERT_TRUE(faulted.Active);
      ASSERT_FALSE(faulted.Error);
      ASSERT_EQ(Outputs(faulted, false), before);
      ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(faulted));
      ++bad;
    }
    c.drive(&faulted, g);
    c.entry(&faulted);
    ASSERT_EQ(Outputs(faulted, true), expected[static_cast<std::size_t>(g)]) << "good cycle " << g;
  }
  EXPECT_GT(bad, kGoodCycles / 8);
}

// A preset edge of cycles 50, 150, ...: PresetOut TRUE for three cycles of every hundred.
bool PresetWindow(int n) { return n % 100 >= 50 && n % 100 < 53; }

template <class Inst>
bool PresetEdge(const Inst* inst) {
  return inst->PresetOut && !inst->PresetOutOld;
}

// In, with OutPreset on a preset edge.
template <class Inst>
std::vector<REAL Inst::*> InAndPreset(const Inst* inst) {
  if (PresetEdge(inst)) {
    return {&Inst::In, &Inst::OutPreset};
  }
  return {&Inst::In};
}

template <class Inst>
std::vector<REAL Inst::*> InOnly(const Inst*) {
  return {&Inst::In};
}

template <class Inst>
void DriveIn(Inst* inst, int n) {
  inst->In = Signal(n, 1.0F, 4.0F);
}

template <class Inst>
void DriveInAndPreset(Inst* inst, int n) {
  DriveIn(inst, n);
  inst->PresetOut = PresetWindow(n);
  inst->OutPreset = 3.0F + static_cast<REAL>(n) * 0.01F;
}

// The PID in one mode during cycles 100 to 399, automatic before and after.
enum class PidMode { Automatic, Hold, Manual, Preset, ExternalLimit };

template <PidMode kMode>
void DrivePid(KorvanPIDInstance* inst, int n) {
  inst->SetValue = n < 50 ? 10.0F : 40.0F;
  inst->ActValue = Signal(n, 30.0F, 15.0F);
  const bool window = n >= 100 && n < 400;
  inst->Hold = kMode == PidMode::Hold && window;
  inst->Manual = kMode == PidMode::Manual && window;
  inst->ManualOut = 20.0F + static_cast<REAL>(n) * 0.1F;
  inst->PresetIntegration = kMode == PidMode::Preset && window && n % 40 >= 30;
  inst->IntegrationPreset = 5.0F + static_cast<REAL>(n) * 0.02F;
  inst->ExternalLimit = kMode == PidMode::ExternalLimit && window ? (n % 80 < 40 ? 1 : -1) : 0;
}

void SetupPid(KorvanPIDInstance* inst) {
  inst->Gain = 1.5F;
  inst->IntegrationTime = 4.0F;
  inst->DerivativeTime = 1.0F;
  inst->FilterTime = 0.1F;
  inst->MinOut = -100.0F;
  inst->MaxOut = 100.0F;
  inst->Enable = true;
}

std::vector<REAL KorvanPIDInstance::*> PidUsed(const KorvanPIDInstance* inst) {
  using P = KorvanPIDInstance;
  std::vector<REAL P::*> used = {&P::SetValue, &P::ActValue};
  const bool automatic = !inst->Hold && !inst->Manual;
  if (inst->Manual && !inst->Hold) {
    used.push_back(&P::ManualOut);
  }
  if (automatic && inst->PresetIntegration && !inst->PresetIntegrationOld) {
    used.push_back(&P::IntegrationPreset);
  }
  return used;
}

template <PidMode kMode>
HoldCase<KorvanPIDInstance> Pid() {
  return {KorvanPID, SetupPid, DrivePid<kMode>, PidUsed};
}

// The two-degree-of-freedom PID with a bumpless change of gain and weight every 60 cycles: an
// Update edge that falls into a bad call takes the set over there, and changes no output.
void SetupPid2Dof(KorvanPID2DOFInstance* inst) {
  inst->Gain = 1.5F;
  inst->IntegrationTime = 4.0F;
  inst->DerivativeTime = 1.0F;
  inst->FilterTime = 0.1F;
  inst->MinOut = -100.0F;
  inst->MaxOut = 100.0F;
  inst->ProportionalWeight = 0.5F;
  inst->DerivativeWeight = 0.25F;
  inst->Enable = true;
}

void DrivePid2Dof(KorvanPID2DOFInstance* inst, int n) {
  inst->SetValue = n < 50 ? 10.0F : 40.0F;
  inst->ActValue = Signal(n, 30.0F, 15.0F);
  inst->FeedForward = 2.0F;
  inst->Update = n % 60 >= 30 && n % 60 < 33;
  const bool second = n % 120 >= 60;
  inst->Gain = second ? 2.5F : 1.5F;
  inst->ProportionalWeight = second ? 0.8F : 0.5F;
}

std::vector<REAL KorvanPID2DOFInstance::*> Pid2DofUsed(const KorvanPID2DOFInstance*) {
  using P = KorvanPID2DOFInstance;
  return {&P::SetValue, &P::ActValue, &P::FeedForward};
}

// A tuner uses ActValue while Start is TRUE, and `kAtStart` on the Start edge; with Start FALSE
// it needs no measurement.
template <class Inst, REAL Inst::*kAtStart>
std::vector<REAL Inst::*> TunerUsed(const Inst* inst) {
  if (!inst->Start) {
    return {};
  }
  if (!inst->StartOld) {
    return {&Inst::ActValue, kAtStart};
  }
  return {&Inst::ActValue};
}

struct HoldRow {
  std::string name;
  std::function<void(std::uint32_t)> run;
};

template <class Inst>
HoldRow Row(std::string name, HoldCase<Inst> c) {
  return {std::move(name), [c](std::uint32_t seed) { ExpectHeldLikeRemoved(c, seed); }};
}

const std::vector<HoldRow>& HoldRows() {
  static const std::vector<HoldRow> rows = {
      Row("PidAutomatic", Pid<PidMode::Automatic>()),
      Row("PidHold", Pid<PidMode::Hold>()),
      Row("PidManual", Pid<PidMode::Manual>()),
      Row("PidPreset", Pid<PidMode::Preset>()),
      Row("PidExternalLimit", Pid<PidMode::ExternalLimit>()),
      Row("Pid2DofUpdates",
          HoldCase<KorvanPID2DOFInstance>{KorvanPID2DOF, SetupPid2Dof, DrivePid2Dof, Pid2DofUsed}),
  };
  return rows;
}

class HeldSamples : public testing::TestWithParam<HoldRow> {};

TEST_P(HeldSamples, GiveTheRunWithoutThemOnEveryGoodCycle) {
  CycleTime cycle(10000);
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GetParam().run(seed);
    if (HasFatalFailure()) {
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryHoldingBlock, HeldSamples, testing::ValuesIn(HoldRows()),
                         korvan::test::CaseName{});

// A bad SetValue on the first enabled call, when the set is taken, is a call that did not
// happen: the controller starts as one enabled a call later does.
template <class Inst>
void ExpectFirstBadCallChangesNothing(void (*entry)(Inst*), void (*setup)(Inst*)) {
  CycleTime cycle(10000);
  Inst faulted{};
  Inst late{};
  setup(&faulted);
  setup(&late);
  late.Enable = false;
  faulted.SetValue = kNaN;
  entry(&faulted);
  entry(&late);
  ASSERT_EQ(faulted.StatusCode, korvan::kWarnInputNotFinite);
  late.Enable = true;
  for (int n = 0; n < 100; ++n) {
    for (Inst* inst : {&faulted, &late}) {
      inst->SetValue = 30.0F;
      inst->ActValue = Signal(n, 2.0F, 1.0F);
      entry(inst);
    }
    ASSERT_EQ(Outputs(faulted, true), Outputs(late, true)) << "call " << n;
  }
}

TEST(HeldSamples, FirstCallWithABadSetValueChangesNothing) {
  ExpectFirstBadCallChangesNothing<KorvanPIDInstance>(KorvanPID, SetupPid);
  ExpectFirstBadCallChangesNothing<KorvanPID2DOFInstance>(KorvanPID2DOF, SetupPid2Dof);
}

// ---- Blocks that run on the last good input ---------------------------------------------------

// Which cycles of a run have a bad In.
struct BadPattern {
  const char* name;
  bool (*bad)(int n);
};

constexpr BadPattern kBadPatterns[] = {
    {"OneSample", [](int n) { return n == 100; }},
    {"BurstsOfFive", [](int n) { return n % 40 >= 20 && n % 40 < 25; }},
    {"EveryOtherCycle", [](int n) { return n >= 50 && n < 250 && n % 2 == 1; }},
    {"LongOutage", [](int n) { return n >= 200 && n < 350; }},
    {"FromTheFirstCall", [](int n) { return n < 20; }},
    {"OneInFour", [](int n) { return (n * 7919) % 29 < 7; }},
};

// A block that runs on its last good input: its entry, its parameters and Enable, the good
// inputs of cycle n, what it takes for a bad In before any good one (the value its state starts
// at rest with), and whether a call reads no In at all (then a bad one shows nothing).
template <class Inst>
struct LastGoodCase {
  void (*entry)(Inst*);
  void (*setup)(Inst*);
  void (*drive)(Inst*, int);
  REAL start;
  bool (*unread)(const Inst*) = [](const Inst*) { return false; };
};

// The run with bad samples against the run in which each is the last good one: every output, on
// every cycle, and the status the reference shows on the good cycles.
template <class Inst>
void ExpectRunOnTheLastGoodInput(const LastGoodCase<Inst>& c, const BadPattern& pattern) {
  Inst faulted{};
  Inst reference{};
  const DisabledAtEnd<Inst> faultedEnd{&faulted, c.entry};
  const DisabledAtEnd<Inst> referenceEnd{&reference, c.entry};
  c.setup(&faulted);
  c.setup(&reference);
  REAL lastGood = c.start;
  int bad = 0;
  for (int n = 0; n < kGoodCycles; ++n) {
    SCOPED_TRACE("cycle " + std::to_string(n));
    c.drive(&faulted, n);
    c.drive(&reference, n);
    if (pattern.bad(n)) {
      faulted.In = kBadValues[bad++ % 3];
      reference.In = lastGood;
    } else {
      lastGood = reference.In;
    }
    c.entry(&faulted);
    c.entry(&reference);
    ASSERT_EQ(Outputs(faulted, false), Outputs(reference, false));
    const bool warned = pattern.bad(n) && !c.unread(&faulted);
    ASSERT_EQ(faulted.StatusCode, warned ? korvan::kWarnInputNotFinite : reference.StatusCode);
    ASSERT_TRUE(korvan::test::StatusNamesItsBlock(faulted));
    ASSERT_TRUE(faulted.Active);
    ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(faulted));
  }
  EXPECT_GT(bad, 0);
}

struct LastGoodRow {
  std::string name;
  std::function<void(const BadPattern&)> run;
};

template <class Inst>
LastGoodRow LastGood(std::string name, LastGoodCase<Inst> c) {
  return {std::move(name), [c](const BadPattern& p) { ExpectRunOnTheLastGoodInput(c, p); }};
}

const std::vector<LastGoodRow>& LastGoodRows() {
  static const std::vector<LastGoodRow> rows = {
      LastGood("PT1", LastGoodCase<KorvanPT1Instance>{KorvanPT1,
                                                      [](KorvanPT1Instance* inst) {
                                                        inst->Gain = 2.0F;
                                                        inst->TimeConstant = 0.5F;
                                                        inst->Enable = true;
                                                      },
                                                      DriveInAndPreset, 0.0F}),
      LastGood("PT2", LastGoodCase<KorvanPT2Instance>{KorvanPT2,
                                                      [](KorvanPT2Instance* inst) {
                                                        inst->Gain = 2.0F;
                                                        inst->TimeConstant1 = 0.3F;
                                                        inst->TimeConstant2 = 0.1F;
                                                        inst->Enable = true;
                                                      },
                                                      DriveInAndPreset, 0.0F}),
      LastGood("DT1", LastGoodCase<KorvanDT1Instance>{KorvanDT1,
                                                      [](KorvanDT1Instance* inst) {
                                                        inst->Gain = 1.0F;
                                                        inst->TimeConstant = 0.2F;
                                                        inst->Enable = true;
                                                      },
                                                      DriveIn, 0.0F}),
      // A difference quotient, accepted with its information code, which comes back after every
      // bad sample.
      LastGood("DT1DifferenceQuotient",
               LastGoodCase<KorvanDT1Instance>{KorvanDT1,
                                               [](KorvanDT1Instance* inst) {
                                                 inst->Gain = 1.0F;
                                                 inst->Enable = true;
                                               },
                                               DriveIn, 0.0F}),
      LastGood("DT2", LastGoodCase<KorvanDT2Instance>{KorvanDT2,
                                                      [](KorvanDT2Instance* inst) {
                                                        inst->Gain = 1.0F;
                                                        inst->TimeConstant1 = 0.2F;
                                                        inst->TimeConstant2 = 0.1F;
                                                        inst->Enable = true;
                                                      },
                                                      DriveIn, 0.0F}),
      LastGood("Integrator",
               LastGoodCase<KorvanIntegratorInstance>{
                   KorvanIntegrator,
                   [](KorvanIntegratorInstance* inst) {
                     inst->Gain = 0.5F;
                     inst->Enable = true;
                   },
                   [](KorvanIntegratorInstance* inst, int n) {
                     DriveInAndPreset(inst, n);
                     inst->Hold = n >= 120 && n < 160;
                   },
                   0.0F, [](const KorvanIntegratorInstance* inst) { return inst->Hold != 0; }}),
      LastGood("TransferFcn",
               LastGoodCase<KorvanTransferFcnInstance>{KorvanTransferFcn,
                                                       [](KorvanTransferFcnInstance* inst) {
                                                         inst->Numerator[0] = 1.0F;
                                                         inst->Numerator[1] = 0.5F;
                                                         inst->Denominator[0] = 1.0F;
                                                         inst->Denominator[1] = 0.3F;
                                                         inst->Denominator[2] = 0.02F;
                                                         inst->Enable = true;
                                                       },
                                                       DriveInAndPreset, 0.0F}),
      // The line starts as if filled with InitialValue.
      LastGood("TimeDelay",
               LastGoodCase<KorvanTimeDelayInstance>{KorvanTimeDelay,
                                                     [](KorvanTimeDelayInstance* inst) {
                                                       inst->DelayTime = 0.05F;
                                                       inst->InitialValue = -2.0F;
                                                       inst->Enable = true;
                                                     },
                                                     DriveIn, -2.0F}),
      LastGood("Limiter", LastGoodCase<KorvanLimiterInstance>{KorvanLimiter,
                                                              [](KorvanLimiterInstance* inst) {
                                                                inst->MinOut = -3.0F;
                                                                inst->MaxOut = 4.0F;
                                                                inst->RiseRateLimit = 50.0F;
                                                                inst->FallRateLimit = 30.0F;
                                                                inst->Enable = true;
                                                              },
                                                              DriveInAndPreset, 0.0F}),
  };
  return rows;
}

class LastGoodInput : public testing::TestWithParam<LastGoodRow> {};

TEST_P(LastGoodInput, RunsAsIfEachBadSampleWereTheLastGoodOne) {
  CycleTime cycle(10000);
  for (const BadPattern& pattern : kBadPatterns) {
    SCOPED_TRACE(pattern.name);
    GetParam().run(pattern);
    if (HasFatalFailure()) {
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBlockOfTheLastGoodInput, LastGoodInput,
                         testing::ValuesIn(LastGoodRows()), korvan::test::CaseName{});

// A preset edge whose value is not finite waits for a finite one while the filter runs on; the
// edge then takes effect in the first call with a finite OutPreset.
TEST(LastGoodInput, PresetWithABadValueWaitsWhileTheFilterRunsOn) {
  CycleTime cycle(10000);
  KorvanPT1Instance faulted{};
  faulted.Gain = 2.0F;
  faulted.TimeConstant = 0.5F;
  faulted.Enable = true;
  faulted.In = 2.5F;  // the steady input of the preset, so that Out is 5 in the edge's call
  KorvanPT1Instance reference = faulted;
  for (int n = 0; n < 40; ++n) {
    KorvanPT1(&faulted);
    KorvanPT1(&reference);
  }
  faulted.PresetOut = true;
  faulted.OutPreset = kNaN;
  for (int n = 0; n < 5; ++n) {
    KorvanPT1(&faulted);
    KorvanPT1(&reference);
    ASSERT_EQ(faulted.StatusCode, korvan::kWarnInputNotFinite);
    ASSERT_EQ(faulted.Out, reference.Out) << "call " << n;
  }
  faulted.OutPreset = 5.0F;
  KorvanPT1(&faulted);
  EXPECT_EQ(faulted.StatusCode, 0);
  EXPECT_EQ(faulted.Out, 5.0F);
}

// ---- Blocks that substitute ---------------------------------------------------------------------

// The demand a modulator takes for a value that is not finite: 0 % for NaN and -Inf, 100 % for
// +Inf.
REAL DemandTaken(REAL bad) { return bad > 0.0F ? 100.0F : 0.0F; }

// Runs a block twice, once with bad values at random cycles and once with `taken` in their place
// (no value: the block keeps its outputs), and compares every output but the status.
template <class Inst>
void ExpectTakenAs(void (*entry)(Inst*), void (*setup)(Inst*), void (*drive)(Inst*, int),
                   REAL Inst::*input, std::optional<REAL> (*taken)(REAL)) {
  CycleTime cycle(10000);
  std::mt19937 random(7);
  Inst faulted{};
  Inst reference{};
  setup(&faulted);
  setup(&reference);
  int warnings = 0;
  for (int n = 0; n < kGoodCycles; ++n) {
    SCOPED_TRACE("cycle " + std::to_string(n));
    drive(&faulted, n);
    drive(&reference, n);
    const bool bad = n > 0 && random() % 4 == 0;
    const std::vector<unsigned char> before = Outputs(faulted, false);
    if (bad) {
      const REAL value = kBadValues[random() % 3];
      faulted.*input = value;
      const std::optional<REAL> instead = taken(value);
      reference.*input = instead.value_or(reference.*input);
      entry(&faulted);
      entry(&reference);
      if (!instead) {
        ASSERT_EQ(Outputs(faulted, false), before);
        reference = faulted;
      }
    } else {
      entry(&faulted);
      entry(&reference);
    }
    ASSERT_EQ(Outputs(faulted, false), Outputs(reference, false));
    ASSERT_TRUE(faulted.StatusCode == 0 || faulted.StatusCode == korvan::kWarnInputNotFinite)
        << faulted.StatusCode;
    ASSERT_TRUE(korvan::test::StatusNamesItsBlock(faulted));
    ASSERT_TRUE(faulted.Active);
    warnings += faulted.StatusCode == korvan::kWarnInputNotFinite ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(faulted));
  }
  EXPECT_GT(warnings, kGoodCycles / 8);
}

TEST(SubstitutedSamples, PwmTakesNaNAndMinusInfAsOffAndPlusInfAsFullOn) {
  ExpectTakenAs<KorvanPWMInstance>(
      KorvanPWM,
      [](KorvanPWMInstance* inst) {
        inst->Period = 0.05F;
        inst->Enable = true;
      },
      [](KorvanPWMInstance* inst, int n) { inst->DutyCycle = Signal(n, 50.0F, 45.0F); },
      &KorvanPWMInstance::DutyCycle, [](REAL bad) { return std::optional(DemandTaken(bad)); });
}

TEST(SubstitutedSamples, PfmTakesNaNAndMinusInfAsOffAndPlusInfAsFullOn) {
  ExpectTakenAs<KorvanPFMInstance>(
      KorvanPFM,
      [](KorvanPFMInstance* inst) {
        inst->PulseWidth = 0.02F;
        inst->MinPauseWidth = 0.02F;
        inst->Enable = true;
      },
      [](KorvanPFMInstance* inst, int n) { inst->In = Signal(n, 50.0F, 45.0F); },
      &KorvanPFMInstance::In, [](REAL bad) { return std::optional(DemandTaken(bad)); });
}

// NaN keeps the level in force; an infinity is beyond every threshold.
TEST(SubstitutedSamples, LevelControllerKeepsItsLevelOnNaNAndComparesInfinities) {
  ExpectTakenAs<KorvanLevelControllerInstance>(
      KorvanLevelController,
      [](KorvanLevelControllerInstance* inst) {
        inst->OutLevel1 = 100.0F;
        inst->OutLevel3 = -100.0F;
        inst->Level1On = 5.0F;
        inst->Level1Off = 2.0F;
        inst->Level3Off = -2.0F;
        inst->Level3On = -5.0F;
        inst->Enable = true;
      },
      [](KorvanLevelControllerInstance* inst, int n) { inst->In = Signal(n, 0.0F, 8.0F); },
      &KorvanLevelControllerInstance::In,
      [](REAL bad) {
        return std::isnan(bad) ? std::nullopt : std::optional(bad > 0.0F ? 1e30F : -1e30F);
      });
}

// The schedule reads its demands at each period start, and shows a bad one for that period.
TEST(SubstitutedSamples, PwmScheduleTakesBadDemandsAsOffOrFullOnForTheirPeriod) {
  CycleTime cycle(10000);
  std::mt19937 random(11);
  const std::vector<REAL> demands = {20.0F, 50.0F, 70.0F, 95.0F};
  korvan::test::Schedule faulted(demands);
  korvan::test::Schedule reference(demands);
  int warnings = 0;
  for (int n = 0; n < kGoodCycles; ++n) {
    SCOPED_TRACE("cycle " + std::to_string(n));
    for (std::size_t i = 0; i < demands.size(); ++i) {
      faulted.demands[i] = reference.demands[i] =
          Signal(n + 30 * static_cast<int>(i), 50.0F, 45.0F);
    }
    const bool bad = random() % 3 == 0;
    if (bad) {
      const std::size_t channel = random() % demands.size();
      const REAL value = kBadValues[random() % 3];
      faulted.demands[channel] = value;
      reference.demands[channel] = DemandTaken(value);
    }
    faulted.Call();
    reference.Call();
    ASSERT_EQ(Outputs(faulted.inst, false), Outputs(reference.inst, false));
    for (std::size_t i = 0; i < demands.size(); ++i) {
      ASSERT_EQ(faulted.Output(i), reference.Output(i)) << "channel " << i;
      ASSERT_EQ(faulted.Duty(i), reference.Duty(i)) << "channel " << i;
      ASSERT_TRUE(std::isfinite(faulted.Duty(i)));
    }
    ASSERT_TRUE(faulted.inst.StatusCode == 0 ||
                faulted.inst.StatusCode == korvan::kWarnInputNotFinite);
    ASSERT_TRUE(korvan::test::StatusNamesItsBlock(faulted.inst));
    warnings += faulted.inst.StatusCode == korvan::kWarnInputNotFinite ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(faulted.inst));
  }
  EXPECT_GT(warnings, 0);
}

// ---- Finite values beyond the REAL range ------------------------------------------------------

// An error that alternates across the whole REAL range on a fast cycle takes the derivative part
// beyond it: such a step is not taken, and the controller's memory stays finite.
TEST(OverflowingValues, PidSkipsAStepWhosePartsLeaveTheRealRange) {
  CycleTime cycle(7);
  KorvanPIDInstance inst{};
  SetupPid(&inst);
  inst.FilterTime = 7e-6F;
  inst.DerivativeTime = 1.0F;
  int skipped = 0;
  for (int n = 0; n < 50; ++n) {
    inst.SetValue = 0.0F;
    inst.ActValue = n % 2 == 0 ? 3.4e38F : -3.4e38F;
    KorvanPID(&inst);
    ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(inst));
    skipped += inst.StatusCode == korvan::kWarnInputNotFinite ? 1 : 0;
  }
  EXPECT_GT(skipped, 0);
  inst.ActValue = 1.0F;
  for (int n = 0; n < 3; ++n) {
    KorvanPID(&inst);
  }
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(std::isfinite(inst.Out));
}

// An unstable filter's output runs to an infinity, with a warning; its state stops at the
// largest LREAL.
TEST(OverflowingValues, UnstableTransferFunctionNeverTurnsNaN) {
  CycleTime cycle(2560000);
  KorvanTransferFcnInstance inst{};
  inst.Numerator[0] = 1.0F;
  inst.Denominator[0] = -1.0F;
  inst.Denominator[1] = -0.5F;
  inst.Denominator[2] = 0.1F;
  inst.Enable = true;
  inst.In = 1.0F;
  for (int n = 0; n < 5000; ++n) {
    KorvanTransferFcn(&inst);
    ASSERT_EQ(inst.StatusCode, std::isinf(inst.Out) ? korvan::kWarnOutputOutOfRange : 0);
    for (const LREAL state : inst.State) {
      ASSERT_FALSE(std::isnan(state)) << "call " << n;
    }
  }
  EXPECT_TRUE(std::isinf(inst.Out));
}

// Parameters each finite, whose derived values would not be: refused with the not-finite pair.
TEST(OverflowingValues, ParametersWhoseDerivedValuesLeaveTheRealRangeAreRefused) {
  CycleTime cycle(10000);
  KorvanPT2Instance pt2{};
  pt2.Gain = 1.0F;
  pt2.TimeConstant1 = 1e20F;
  pt2.TimeConstant2 = 1e20F;
  pt2.Enable = true;
  KorvanPT2(&pt2);
  EXPECT_EQ(pt2.StatusCode, korvan::kErrParameterNotFinite);
  EXPECT_FALSE(pt2.Active);

  KorvanPFMInstance pfm{};
  pfm.PulseWidth = 3e38F;
  pfm.Enable = true;
  KorvanPFM(&pfm);
  EXPECT_EQ(pfm.StatusCode, korvan::kErrParameterNotFinite);
  EXPECT_FALSE(pfm.Active);
}

// A step height that is not finite on the Start edge holds the edge until a finite one comes.
TEST(HeldSamples, StepTunerStartsWithTheFirstFiniteStepHeight) {
  CycleTime cycle(10000);
  KorvanStepTuningInstance inst{};
  inst.SettlingTime = 1.0F;
  inst.Enable = true;
  inst.Start = true;
  inst.ActValue = 5.0F;
  inst.StepHeight = kNaN;
  for (int n = 0; n < 3; ++n) {
    KorvanStepTuning(&inst);
    EXPECT_EQ(inst.StatusCode, korvan::kWarnInputNotFinite);
    EXPECT_FALSE(inst.TuningActive);
  }
  inst.StepHeight = 10.0F;
  KorvanStepTuning(&inst);
  EXPECT_EQ(inst.StatusCode, 0);
  EXPECT_TRUE(inst.TuningActive);
  EXPECT_EQ(inst.StepHeightUsed, 10.0F);
}

// Start falling needs no measurement: a run ends at once even while the sensor is out.
TEST(HeldSamples, TunersAbortWhileTheMeasurementIsNotFinite) {
  CycleTime cycle(10000);
  KorvanStepTuningInstance step{};
  step.SettlingTime = 1.0F;
  step.StepHeight = 10.0F;
  step.Enable = true;
  step.Start = true;
  KorvanOscillationTuningInstance relay{};
  relay.SetValue = 50.0F;
  relay.MaxOut = 100.0F;
  relay.Enable = true;
  relay.Start = true;
  for (int n = 0; n < 20; ++n) {
    step.ActValue = 5.0F;
    relay.ActValue = Signal(n, 50.0F, 10.0F);
    KorvanStepTuning(&step);
    KorvanOscillationTuning(&relay);
  }
  ASSERT_TRUE(step.TuningActive);
  ASSERT_TRUE(relay.TuningActive);
  step.ActValue = relay.ActValue = kNaN;
  step.Start = relay.Start = false;
  KorvanStepTuning(&step);
  KorvanOscillationTuning(&relay);
  EXPECT_EQ(step.StatusCode, korvan::kInfoTuningAborted);
  EXPECT_FALSE(step.TuningActive);
  EXPECT_EQ(step.Out, 0.0F);
  EXPECT_EQ(relay.StatusCode, korvan::kInfoTuningAborted);
  EXPECT_FALSE(relay.TuningActive);
  // The phase shows the abort, so that a take-over does not bring the run back.
  EXPECT_EQ(step.TuningPhase, 1);
  step.Update = true;
  for (int n = 0; n < 3; ++n) {
    KorvanStepTuning(&step);
    KorvanOscillationTuning(&relay);
  }
  EXPECT_FALSE(step.TuningActive);
  ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(step));
  ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(relay));
}

// Measurements near the REAL range would take the step tuner's sums beyond it: no sample.
TEST(OverflowingValues, StepTunerSkipsMeasurementsItsSumsCannotCarry) {
  CycleTime cycle(10000);
  KorvanStepTuningInstance inst{};
  inst.SettlingTime = 1.0F;
  inst.StepHeight = 10.0F;
  inst.Enable = true;
  inst.Start = true;
  for (int n = 0; n < 400; ++n) {
    inst.ActValue = n % 3 == 0 ? 3.4e38F : (n % 3 == 1 ? -1e20F : 5.0F);
    KorvanStepTuning(&inst);
    ASSERT_NO_FATAL_FAILURE(ExpectRecordFinite(inst));
    ASSERT_EQ(inst.StatusCode, n % 3 == 2 ? 0 : korvan::kWarnInputNotFinite) << "call " << n;
  }
  EXPECT_TRUE(inst.TuningActive);
}

}  // namespace
