// Parameters that are NaN or infinite, for every block but the transfer function (its
// coefficients have tests of their own): each is refused with its code, at the enable edge and on
// an update, or taken where an infinity means "no limit" and the block then behaves as with a
// huge finite value in its place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/linear/linear_element.hpp"
#include "frame/contract.hpp"
#include "frame/status.hpp"
#include "korvan.h"
#include "tests/support/test_support.hpp"

namespace {

using korvan::test::CycleTime;

constexpr REAL kNaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL kInf = std::numeric_limits<REAL>::infinity();
// Large, yet far enough below the largest finite REAL (about 3.4E38) that a product with an
// ordinary gain or time still fits. It stands in for an infinite limit in the Take rows.
constexpr REAL kHuge = 1.0E30F;
constexpr UDINT kCycleMicroseconds = 10000;  // 0.01 s
// 400 calls at 0.01 s are 4 s of block time. The update in ExpectRefusedOnUpdate falls on call
// 100, which leaves 300 calls in which a wrongly taken value can show.
constexpr int kCalls = 400;

// What a block looks like to the table: a record with a valid set and Enable TRUE, the inputs of
// call n, what the calls are judged by (outputs and the state they carry on), and the copies
// of the parameters taken over.
template <class Inst>
struct Block {
  // These are plain function pointers, so the lambdas given for them cannot capture anything. Data
  // a record points to has to live at namespace scope, as the schedule's arrays do.
  void (*entry)(Inst*);
  Inst (*valid)();
  void (*inputs)(Inst*, int n);
  // Everything is turned into REAL so that one bitwise comparison serves all blocks. State belongs
  // here as well as outputs, because a spoilt state may reach the output only some calls later.
  std::vector<REAL> (*outputs)(const Inst&);
  std::vector<REAL> (*used)(const Inst&);
};

// The time delay (variant C) takes its parameters at the enable edge only.
template <class Inst>
constexpr bool kHasUpdate = korvan::kVariantOf<Inst> != korvan::Variant::C;

// A varying finite signal.
REAL Signal(int n, REAL amplitude) {
  // The sine repeats after about 126 calls and the sawtooth adds 0 to 0.6 with a period of 7
  // calls, so values lie between -amplitude and amplitude + 0.6. For n = 10 and amplitude 2 the
  // result is 2 * sin(0.5) + 0.3, about 1.26.
  return amplitude * std::sin(0.05F * static_cast<REAL>(n)) + 0.1F * static_cast<REAL>(n % 7);
}

// Equal as bit patterns, so that a NaN compares too.
bool Same(const std::vector<REAL>& a, const std::vector<REAL>& b) {
  // The sizes are compared first because memcmp reads a.size() elements from both vectors. The
  // bitwise test is stricter than == in one respect: 0.0 and -0.0 count as different.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(REAL)) == 0;
}

bool AllFinite(const std::vector<REAL>& values) {
  for (const REAL v : values) {
    if (!std::isfinite(v)) {
      return false;
    }
  }
  return true;
}

template <class Inst>
void Disable(const Block<Inst>& block, Inst* inst) {
  // The block needs one more call with Enable FALSE to see the falling edge, so the entry is
  // called here and not just the flag cleared. The callers do this before their local record goes
  // out of scope.
  inst->Enable = false;
  block.entry(inst);
}

// Refused at the enable edge with the error: inactive, and still so a call later.
template <class Inst>
void ExpectRefusedAtEnable(const Block<Inst>& block, REAL Inst::*field, REAL value, DINT error) {
  Inst inst = block.valid();
  inst.*field = value;
  // Call 0 is the enable edge, since valid() hands out a fresh record with Enable already TRUE.
  // Call 1 has no new edge, so it shows that the error stands and that the block does not slip
  // into running.
  for (int n = 0; n < 2; ++n) {
    block.inputs(&inst, n);
    block.entry(&inst);
    EXPECT_EQ(inst.StatusCode, error) << "call " << n;
    EXPECT_TRUE(korvan::test::StatusNamesItsBlock(inst));
    EXPECT_FALSE(inst.Active);
    EXPECT_TRUE(inst.Error);
  }
  Disable(block, &inst);
}

// Refused on an update with the warning: the block runs on with the set it had, call for call
// the same as a twin that saw no update.
template <class Inst>
requires kHasUpdate<Inst>
void ExpectRefusedOnUpdate(const Block<Inst>& block, REAL Inst::*field, REAL value, DINT warning) {
  Inst refused = block.valid();
  // The twin gets the same inputs at the same calls, so any difference between the two comes from
  // the refused value.
  Inst twin = block.valid();
  for (int n = 0; n < kCalls; ++n) {
    // The first 100 calls run with the valid set, so the update meets a block with state already
    // built up. The value stays in the field afterwards, and the warning is expected on this call
    // and on all that follow.
    if (n == kCalls / 4) {
      refused.*field = value;
      refused.Update = true;
    }
    block.inputs(&refused, n);
    block.inputs(&twin, n);
    block.entry(&refused);
    block.entry(&twin);
    if (n >= kCalls / 4) {
      ASSERT_EQ(refused.StatusCode, warning) << "call " << n;
      ASSERT_TRUE(korvan::test::StatusNamesItsBlock(refused));
      // This is what sets an update apart from the enable edge: the same bad value gives a warning
      // and leaves the block active, where at the edge it gives an error and keeps it inactive.
      ASSERT_TRUE(refused.Active);
      ASSERT_FALSE(refused.Error);
    }
    ASSERT_TRUE(Same(block.outputs(refused), block.outputs(twin))) << "call " << n;
    // Comparing the copies catches a set that was taken over in part, even where the outputs do
    // not show it yet.
    ASSERT_TRUE(Same(block.used(refused), block.used(twin))) << "call " << n;
  }
  Disable(block, &refused);
  Disable(block, &twin);
}

// Taken: the block runs as with the finite stand-in, with the same status, and its outputs and
// carried state stay finite.
template <class Inst>
void ExpectTakenAs(const Block<Inst>& block, REAL Inst::*field, REAL value, REAL standIn) {
  Inst taken = block.valid();
  Inst finite = block.valid();
  // The value is in place before the first call, so it is taken at the enable edge; taking it
  // through Update is not exercised here.
  taken.*field = value;
  finite.*field = standIn;
  for (int n = 0; n < kCalls; ++n) {
    block.inputs(&taken, n);
    block.inputs(&finite, n);
    block.entry(&taken);
    block.entry(&finite);
    ASSERT_TRUE(taken.Active) << "call " << n;
    ASSERT_FALSE(taken.Error);
    ASSERT_EQ(taken.StatusCode, finite.StatusCode) << "call " << n;
    ASSERT_TRUE(korvan::test::StatusNamesItsBlock(taken));
    // This has to be checked apart from the comparison below: Same works on bit patterns, so two
    // outputs holding the same NaN would pass it.
    ASSERT_TRUE(AllFinite(block.outputs(taken))) << "call " << n;
    ASSERT_TRUE(Same(block.outputs(taken), block.outputs(finite))) << "call " << n;
  }
  Disable(block, &taken);
  Disable(block, &finite);
}

// One row: a parameter of a block and a value for it, refused with a code pair or taken as a
// finite stand-in.
struct Row {
  std::string name;
  // The std::function hides the block's type, which lets rows of all the different instance types
  // share one vector. It must hold copies of all it needs, because it runs long after the table
  // that made it is gone.
  std::function<void()> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The code expected at the enable edge and the one expected on an update. For a block without
// updates the warning is not read, and the rows give 0.
struct Refused {
  DINT error;
  DINT warning;
};

// Turns one block's description into rows. The row vector belongs to the caller and is touched
// only while rows are being added; the stored checks do not refer to it.
template <class Inst>
struct Table {
  std::string block;
  Block<Inst> description;
  std::vector<Row>* rows;

  void Refuse(const char* parameter, REAL Inst::*field, std::vector<REAL> values, Refused codes) {
    for (const REAL value : values) {
      // A local copy, so that the lambda captures the description by value. Using the member
      // directly would capture this, which dangles once the function that built the table returns.
      const Block<Inst> b = description;
      // Adds one row per value, so each shows up as a test of its own: MinOut of the PID with plus
      // infinity becomes "PID_MinOut_PlusInf".
      rows->push_back({block + "_" + parameter + "_" + Spelt(value), [b, field, value, codes] {
                         ExpectRefusedAtEnable(b, field, value, codes.error);
                         // The condition must be resolved at compile time: ExpectRefusedOnUpdate
                         // is constrained to blocks with an update, so an ordinary if would not
                         // compile for the time delay.
                         if constexpr (kHasUpdate<Inst>) {
                           ExpectRefusedOnUpdate(b, field, value, codes.warning);
                         }
                       }});
    }
  }

  void Take(const char* parameter, REAL Inst::*field, REAL value, REAL standIn) {
    const Block<Inst> b = description;
    rows->push_back({block + "_" + parameter + "_" + Spelt(value) + "_Taken",
                     [b, field, value, standIn] { ExpectTakenAs(b, field, value, standIn); }});
  }

  // Spells the value in letters because GoogleTest allows only letters, digits and underscores in
  // a parameter name, which rules out "-inf". All finite values become "Huge", so a second finite
  // value for the same parameter would give a duplicate name.
  static std::string Spelt(REAL value) {
    if (std::isnan(value)) {
      return "NaN";
    }
    if (std::isinf(value)) {
      return value > 0.0F ? "PlusInf" : "MinusInf";
    }
    return "Huge";
  }
};

// For parameters where neither infinity has a meaning and all three values give the same codes.
// Where one infinity means "no limit", or the codes differ by sign, the rows list their values one
// by one.
const std::vector<REAL> kAll = {kNaN, kInf, -kInf};

constexpr Refused kNotFinite{korvan::kErrParameterNotFinite, korvan::kWarnParameterNotFinite};
// Also used for the single TimeConstant of PT1 and DT1, which has no code pair of its own.
constexpr Refused kTimeConstant1{korvan::kErrTimeConstant1Invalid,
                                 korvan::kWarnTimeConstant1Invalid};
constexpr Refused kTimeConstant2{korvan::kErrTimeConstant2Invalid,
                                 korvan::kWarnTimeConstant2Invalid};
// Shared by the oscillation tuning and the limiter; the PID reports its limits with a pair of its
// own.
constexpr Refused kOutputLimits{korvan::kErrOutputLimits, korvan::kWarnOutputLimits};
constexpr Refused kPeriod{korvan::kErrPeriodTooShort, korvan::kWarnPeriodTooShort};
constexpr Refused kMinPulseNotBelowPeriod{korvan::kErrMinPulseNotBelowPeriod,
                                          korvan::kWarnMinPulseNotBelowPeriod};
constexpr Refused kMinPulseTooShort{korvan::kErrMinPulseTooShort, korvan::kWarnMinPulseTooShort};
constexpr Refused kMinPauseTooShort{korvan::kErrMinPauseTooShort, korvan::kWarnMinPauseTooShort};

// ---- The blocks ---------------------------------------------------------------------------------

void PidRows(std::vector<Row>* rows) {
  using I = KorvanPIDInstance;
  Table<I> t{
      "PID",
      {KorvanPID,
       [] {
         // Value initialisation clears the whole record, so parameters, state and flags not named
         // below start at zero and two records from here are alike.
         I i{};
         i.Gain = 2.0F;
         i.IntegrationTime = 0.5F;
         i.DerivativeTime = 0.2F;
         i.FilterTime = 0.05F;
         i.MinOut = -10.0F;
         i.MaxOut = 10.0F;
         i.Enable = true;
         return i;
       },
       [](I* i, int n) {
         i->SetValue = 1.0F;
         i->ActValue = Signal(n, 0.5F);
       },
       [](const I& i) {
         return std::vector<REAL>{i.Out, i.ProportionalPart, i.IntegrationPart, i.DerivativePart};
       },
       [](const I& i) {
         // The limits are kept outside ParametersUsed, so they are listed separately; without them
         // a refused MinOut or MaxOut that was copied anyway could go unseen.
         return std::vector<REAL>{i.ParametersUsed.Gain,
                                  i.ParametersUsed.IntegrationTime,
                                  i.ParametersUsed.DerivativeTime,
                                  i.ParametersUsed.FilterTime,
                                  i.MinOutUsed,
                                  i.MaxOutUsed};
       }},
      rows};
  // The code names speak of a negative value, but NaN and plus infinity are expected to give the
  // same codes as minus infinity. The three times below follow the same pattern.
  t.Refuse("Gain", &I::Gain, kAll, {korvan::kErrPidGainNegative, korvan::kWarnPidGainNegative});
  t.Refuse("IntegrationTime", &I::IntegrationTime, kAll,
           {korvan::kErrPidIntegrationTimeNegative, korvan::kWarnPidIntegrationTimeNegative});
  t.Refuse("DerivativeTime", &I::DerivativeTime, kAll,
           {korvan::kErrPidDerivativeTimeNegative, korvan::kWarnPidDerivativeTimeNegative});
  t.Refuse("FilterTime", &I::FilterTime, kAll,
           {korvan::kErrPidFilterTimeNegative, korvan::kWarnPidFilterTimeNegative});
  const Refused limits{korvan::kErrPidOutputLimits, korvan::kWarnPidOutputLimits};
  // Only the infinity on the wrong side is refused: a lower limit of plus infinity lies above
  // every possible upper limit. The opposite sign means no bound and is in the Take rows below.
  t.Refuse("MinOut", &I::MinOut, {kNaN, kInf}, limits);
  t.Refuse("MaxOut", &I::MaxOut, {kNaN, -kInf}, limits);
  t.Take("MinOut", &I::MinOut, -kInf, -kHuge);
  t.Take("MaxOut", &I::MaxOut, kInf, kHuge);
}

void OscillationTuningRows(std::vector<Row>* rows) {
  using I = KorvanOscillationTuningInstance;
  Table<I> t{"OscillationTuning",
             {KorvanOscillationTuning,
              [] {
                I i{};
                i.SetValue = 1.0F;
                i.MinOut = 0.0F;
                i.MaxOut = 100.0F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) {
                // Ten calls pass before Start rises, so the block is already active when tuning
                // begins. The update at call 100 then comes after the start.
                i->Start = n >= 10;
                // The actual value swings about the set value of 1, between -1 and 3.6, and so
                // passes it in both directions about three times in the 400 calls.
                i->ActValue = 1.0F + Signal(n, 2.0F);
              },
              [](const I& i) {
                return std::vector<REAL>{
                    i.Out,        i.Quality, i.Gain,      i.IntegrationTime, i.DerivativeTime,
                    i.FilterTime, i.MeanOut, i.Hysteresis};
              },
              [](const I& i) {
                return std::vector<REAL>{i.SetValueUsed, i.MinOutUsed, i.MaxOutUsed};
              }},
             rows};
  // Unlike the PID and the limiter, this block takes neither infinity as "no limit": both limits
  // have to be finite numbers.
  t.Refuse("MinOut", &I::MinOut, kAll, kOutputLimits);
  t.Refuse("MaxOut", &I::MaxOut, kAll, kOutputLimits);
  t.Refuse("SetValue", &I::SetValue, kAll, kNotFinite);
}

void StepTuningRows(std::vector<Row>* rows) {
  using I = KorvanStepTuningInstance;
  Table<I> t{"StepTuning",
             {KorvanStepTuning,
              [] {
                I i{};
                i.SettlingTime = 0.5F;
                i.MaxStepTime = 2.0F;
                i.MinActValue = -100.0F;
                i.MaxActValue = 100.0F;
                i.StepHeight = 10.0F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) {
                // Start rises at call 5, well before the actual value begins to move at call 60,
                // which leaves over 50 calls at rest.
                i->Start = n >= 5;
                // At rest, then a first-order response from about the step on.
                const REAL time = static_cast<REAL>(n - 60) * 0.01F;
                // Rises from 1 towards 9 with a time constant of 0.3 s. At n = 90 the time is 0.3
                // s and the value 1 + 8 * 0.632, about 6.06. It stays well inside the band of -100
                // to 100.
                i->ActValue = n < 60 ? 1.0F : 1.0F + 8.0F * (1.0F - std::exp(-time / 0.3F));
              },
              [](const I& i) {
                // TuningDone is included so that a tuning that ends on a different call is noticed
                // even if the numbers agree.
                return std::vector<REAL>{i.Out,
                                         i.Gain,
                                         i.IntegrationTime,
                                         i.DerivativeTime,
                                         i.FilterTime,
                                         i.Quality,
                                         i.SumTimeConstant,
                                         i.ProcessGain,
                                         i.StepTime,
                                         static_cast<REAL>(i.TuningDone)};
              },
              [](const I& i) {
                // WindowSamples is not a parameter, but it is listed with the copies so that a
                // refused update which changed it would show.
                return std::vector<REAL>{i.SettlingTimeUsed, i.MaxStepTimeUsed, i.MinActValueUsed,
                                         i.MaxActValueUsed, static_cast<REAL>(i.WindowSamples)};
              }},
             rows};
  t.Refuse("SettlingTime", &I::SettlingTime, kAll,
           {korvan::kErrSettlingTimeInvalid, korvan::kWarnSettlingTimeInvalid});
  const Refused band{korvan::kErrActValueBand, korvan::kWarnActValueBand};
  t.Refuse("MaxStepTime", &I::MaxStepTime, {kNaN, -kInf},
           {korvan::kErrMaxStepTimeNegative, korvan::kWarnMaxStepTimeNegative});
  t.Refuse("MinActValue", &I::MinActValue, {kNaN, kInf}, band);
  t.Refuse("MaxActValue", &I::MaxActValue, {kNaN, -kInf}, band);
  // No time limit, as 0 gives; no bound on that side of the band.
  t.Take("MaxStepTime", &I::MaxStepTime, kInf, 0.0F);
  t.Take("MinActValue", &I::MinActValue, -kInf, -kHuge);
  t.Take("MaxActValue", &I::MaxActValue, kInf, kHuge);
}

// PT1, DT1 (one time constant) and PT2, DT2 (two): the same checks.
template <class I>
void LinearElementRows(std::vector<Row>* rows, const char* name, void (*entry)(I*)) {
  Table<I> t{name,
             {entry,
              [] {
                I i{};
                i.Gain = 2.0F;
                // The two kinds of record name their time constants differently, so the choice
                // must be made at compile time; the branch not chosen would not compile for the
                // other kind.
                if constexpr (korvan::kTwoTimeConstants<I>) {
                  i.TimeConstant1 = 0.5F;
                  i.TimeConstant2 = 0.2F;
                } else {
                  i.TimeConstant = 0.5F;
                }
                i.Enable = true;
                return i;
              },
              [](I* i, int n) { i->In = Signal(n, 3.0F); },
              [](const I& i) {
                // Both state elements are compared for all four blocks, after conversion to REAL,
                // so the comparison is at REAL precision.
                return std::vector<REAL>{i.Out, static_cast<REAL>(i.State[0]),
                                         static_cast<REAL>(i.State[1])};
              },
              [](const I& i) {
                if constexpr (korvan::kTwoTimeConstants<I>) {
                  return std::vector<REAL>{i.GainUsed, i.TimeConstant1Used, i.TimeConstant2Used};
                } else {
                  return std::vector<REAL>{i.GainUsed, i.TimeConstantUsed};
                }
              }},
             rows};
  if constexpr (korvan::kTwoTimeConstants<I>) {
    t.Refuse("TimeConstant1", &I::TimeConstant1, kAll, kTimeConstant1);
    t.Refuse("TimeConstant2", &I::TimeConstant2, kAll, kTimeConstant2);
  } else {
    t.Refuse("TimeConstant", &I::TimeConstant, kAll, kTimeConstant1);
  }
  t.Refuse("Gain", &I::Gain, kAll, kNotFinite);
}

void IntegratorRows(std::vector<Row>* rows) {
  using I = KorvanIntegratorInstance;
  Table<I> t{"Integrator",
             {KorvanIntegrator,
              [] {
                I i{};
                i.Gain = 2.0F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) { i->In = Signal(n, 3.0F); },
              [](const I& i) {
                return std::vector<REAL>{i.Out, static_cast<REAL>(i.State)};
              },
              [](const I& i) {
                // The coefficient is listed beside the gain so that an update which keeps GainUsed
                // but changes NormNumerator would still fail.
                return std::vector<REAL>{i.GainUsed, static_cast<REAL>(i.NormNumerator[0])};
              }},
             rows};
  t.Refuse("Gain", &I::Gain, kAll, kNotFinite);
}

void TimeDelayRows(std::vector<Row>* rows) {
  using I = KorvanTimeDelayInstance;
  Table<I> t{"TimeDelay",
             {KorvanTimeDelay,
              [] {
                I i{};
                // 0.05 s is five calls at the test's cycle time.
                i.DelayTime = 0.05F;
                i.InitialValue = 1.0F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) { i->In = Signal(n, 3.0F); },
              [](const I& i) { return std::vector<REAL>{i.Out}; },
              [](const I& i) {
                // Not read by the present checks, since this block has no update test; the
                // description still needs an entry for it.
                return std::vector<REAL>{i.DelayTimeUsed, i.InitialValueUsed};
              }},
             rows};
  // Taken at the enable edge only: errors, no warnings.
  t.Refuse("DelayTime", &I::DelayTime, {kNaN, -kInf}, {korvan::kErrDelayTimeNegative, 0});
  // Plus infinity is a delay that is too long, not one that is negative, so it has an error of its
  // own, apart from NaN and minus infinity.
  t.Refuse("DelayTime", &I::DelayTime, {kInf}, {korvan::kErrDelayTimeTooLong, 0});
  t.Refuse("InitialValue", &I::InitialValue, kAll, {korvan::kErrParameterNotFinite, 0});
}

void LimiterRows(std::vector<Row>* rows) {
  using I = KorvanLimiterInstance;
  Table<I> t{"Limiter",
             {KorvanLimiter,
              [] {
                I i{};
                // The input given below ranges from -20 to 20.6 and so goes beyond both limits.
                i.MinOut = -10.0F;
                i.MaxOut = 10.0F;
                i.RiseRateLimit = 50.0F;
                i.FallRateLimit = 50.0F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) { i->In = Signal(n, 20.0F); },
              [](const I& i) {
                // OutOld is state carried from call to call, so it is held to the same comparison
                // as the output.
                return std::vector<REAL>{i.Out, i.OutOld};
              },
              [](const I& i) {
                return std::vector<REAL>{i.MinOutUsed, i.MaxOutUsed, i.RiseRateLimitUsed,
                                         i.FallRateLimitUsed};
              }},
             rows};
  t.Refuse("MinOut", &I::MinOut, {kNaN, kInf}, kOutputLimits);
  t.Refuse("MaxOut", &I::MaxOut, {kNaN, -kInf}, kOutputLimits);
  t.Refuse("RiseRateLimit", &I::RiseRateLimit, {kNaN, -kInf},
           {korvan::kErrRiseRateNegative, korvan::kWarnRiseRateNegative});
  t.Refuse("FallRateLimit", &I::FallRateLimit, {kNaN, -kInf},
           {korvan::kErrFallRateNegative, korvan::kWarnFallRateNegative});
  // No bound on that side; no rate limit, as 0 gives.
  t.Take("MinOut", &I::MinOut, -kInf, -kHuge);
  t.Take("MaxOut", &I::MaxOut, kInf, kHuge);
  t.Take("RiseRateLimit", &I::RiseRateLimit, kInf, 0.0F);
  t.Take("FallRateLimit", &I::FallRateLimit, kInf, 0.0F);
}

void LevelControllerRows(std::vector<Row>* rows) {
  using I = KorvanLevelControllerInstance;
  Table<I> t{"LevelController",
             {KorvanLevelController,
              [] {
                I i{};
                i.OutLevel1 = 100.0F;
                i.OutLevel2 = 50.0F;
                i.OutLevel3 = 0.0F;
                // The input below runs from about 5 to 95 and so crosses all four switching
                // points: near call 31 it is about 95.3, above 80, and near call 94 about 5.3,
                // below 20.
                i.Level1On = 80.0F;
                i.Level1Off = 70.0F;
                i.Level3Off = 30.0F;
                i.Level3On = 20.0F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) { i->In = 50.0F + Signal(n, 45.0F); },
              [](const I& i) {
                return std::vector<REAL>{i.Out, static_cast<REAL>(i.CurrentLevel)};
              },
              [](const I& i) {
                return std::vector<REAL>{i.OutLevel1Used, i.OutLevel2Used, i.OutLevel3Used,
                                         i.Level1OnUsed,  i.Level1OffUsed, i.Level3OffUsed,
                                         i.Level3OnUsed};
              }},
             rows};
  t.Refuse("OutLevel1", &I::OutLevel1, kAll, kNotFinite);
  t.Refuse("OutLevel2", &I::OutLevel2, kAll, kNotFinite);
  t.Refuse("OutLevel3", &I::OutLevel3, kAll, kNotFinite);
  // For the switching points NaN alone is refused; both infinities are taken, unlike for the
  // output levels above.
  t.Refuse("Level1On", &I::Level1On, {kNaN}, kNotFinite);
  t.Refuse("Level1Off", &I::Level1Off, {kNaN}, kNotFinite);
  t.Refuse("Level3Off", &I::Level3Off, {kNaN}, kNotFinite);
  t.Refuse("Level3On", &I::Level3On, {kNaN}, kNotFinite);
  // A switching point In never passes.
  for (const REAL sign : {1.0F, -1.0F}) {
    // One point is moved at a time while the others stay as they were, so Level1Off at plus
    // infinity lies above Level1On at 80. Even then the block must run without an error and match
    // its twin. The loop adds eight rows, four for each sign.
    t.Take("Level1On", &I::Level1On, sign * kInf, sign * kHuge);
    t.Take("Level1Off", &I::Level1Off, sign * kInf, sign * kHuge);
    t.Take("Level3Off", &I::Level3Off, sign * kInf, sign * kHuge);
    t.Take("Level3On", &I::Level3On, sign * kInf, sign * kHuge);
  }
}

void PwmRows(std::vector<Row>* rows) {
  using I = KorvanPWMInstance;
  Table<I> t{"PWM",
             {KorvanPWM,
              [] {
                I i{};
                // One period is 20 calls, so the 400 calls cover 20 periods; the minimum pulse is
                // two calls.
                i.Period = 0.2F;
                i.MinPulseWidth = 0.02F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) { i->DutyCycle = 50.0F + Signal(n, 45.0F); },
              [](const I& i) {
                // The residual is carried on between calls, so a difference in it counts even
                // while the pulse output still agrees.
                return std::vector<REAL>{static_cast<REAL>(i.PulseOut), i.OnTicksResidual};
              },
              [](const I& i) {
                return std::vector<REAL>{i.PeriodTicks, i.MinPulseTicks};
              }},
             rows};
  // A period of 1e35 s is finite, but not in ticks.
  t.Refuse("Period", &I::Period, {kNaN, kInf, -kInf, 1.0E35F}, kPeriod);
  // NaN shares the code for a pulse that is not below the period with plus infinity, while minus
  // infinity is reported as too short.
  t.Refuse("MinPulseWidth", &I::MinPulseWidth, {kNaN, kInf}, kMinPulseNotBelowPeriod);
  t.Refuse("MinPulseWidth", &I::MinPulseWidth, {-kInf}, kMinPulseTooShort);
}

void PfmRows(std::vector<Row>* rows) {
  using I = KorvanPFMInstance;
  Table<I> t{"PFM",
             {KorvanPFM,
              [] {
                I i{};
                // Pulse and pause are three and two calls long, so many pulses fit into the 400
                // calls.
                i.PulseWidth = 0.03F;
                i.MinPauseWidth = 0.02F;
                i.Enable = true;
                return i;
              },
              [](I* i, int n) { i->In = 50.0F + Signal(n, 45.0F); },
              [](const I& i) {
                return std::vector<REAL>{static_cast<REAL>(i.PulseOut), i.Accumulator};
              },
              [](const I& i) {
                // PulseThreshold is compared beside the two widths, so that a refused width cannot
                // change it unnoticed.
                return std::vector<REAL>{i.PulseWidthUsed, i.MinPauseUsed, i.PulseThreshold};
              }},
             rows};
  // One code pair covers all three values, so even plus infinity is expected to be reported as a
  // pulse width that is too short.
  t.Refuse("PulseWidth", &I::PulseWidth, kAll,
           {korvan::kErrPulseWidthTooShort, korvan::kWarnPulseWidthTooShort});
  t.Refuse("MinPauseWidth", &I::MinPauseWidth, kAll, kMinPauseTooShort);
}

// The application's arrays of the schedule rows: three channels.
REAL scheduleDemands[3] = {20.0F, 50.0F, 90.0F};
// The record holds just the addresses of these arrays, so they must outlive it; a local array in
// the valid-set lambda would be gone before the first call. Both twins read the same arrays, and
// the tests do not write to them.
REAL schedulePowers[3] = {100.0F, 200.0F, 300.0F};

void PwmScheduleRows(std::vector<Row>* rows) {
  using I = KorvanPWMScheduleInstance;
  Table<I> t{
      "PWMSchedule",
      {KorvanPWMSchedule,
       [] {
         I i{};
         i.Period = 0.2F;
         i.MinPulseWidth = 0.02F;
         i.MinPauseWidth = 0.02F;
         i.NumberOfChannels = 3;
         i.DutyCycleAddress = reinterpret_cast<ADDRESS>(scheduleDemands);
         i.PowerAddress = reinterpret_cast<ADDRESS>(schedulePowers);
         // With the demands read as percentages, the channels ask for 20 + 100 + 270 = 390, more
         // than 250, so the limitation has something to do. It is switched on from call 3, after
         // the enable edge, and is therefore active when the update comes at call 100.
         i.MaxPower = 250.0F;
         i.Enable = true;
         return i;
       },
       [](I* i, int n) { i->EnablePowerLimitation = n >= 3; },
       [](const I& i) {
         std::vector<REAL> seen{i.TotalPower, i.RequiredPower};
         // The output arrays are read only when the block gives an address for them. If just one
         // of two compared records had one, the vectors would differ in length and Same would
         // return false.
         if (i.PulseOutAddress != 0) {
           for (int c = 0; c < 3; ++c) {
             // The three channels here must match NumberOfChannels in the valid set, or the loop
             // would read past the block's arrays.
             seen.push_back(reinterpret_cast<const BOOL*>(i.PulseOutAddress)[c]);
             seen.push_back(reinterpret_cast<const REAL*>(i.DutyCycleOutAddress)[c]);
           }
         }
         return seen;
       },
       [](const I& i) {
         return std::vector<REAL>{i.PeriodTicks, i.MinPulseTicks, i.MinPauseTicks, i.MaxPowerUsed};
       }},
      rows};
  t.Refuse("Period", &I::Period, kAll, kPeriod);
  t.Refuse("MinPulseWidth", &I::MinPulseWidth, {kNaN, kInf}, kMinPulseNotBelowPeriod);
  t.Refuse("MinPulseWidth", &I::MinPulseWidth, {-kInf}, kMinPulseTooShort);
  // The minimum pause follows the minimum pulse: NaN and plus infinity are not below the period,
  // minus infinity is too short.
  t.Refuse("MinPauseWidth", &I::MinPauseWidth, {kNaN, kInf},
           {korvan::kErrMinPauseNotBelowPeriod, korvan::kWarnMinPauseNotBelowPeriod});
  t.Refuse("MinPauseWidth", &I::MinPauseWidth, {-kInf}, kMinPauseTooShort);
  // No power limit: the limitation never scales.
  t.Take("MaxPower", &I::MaxPower, kInf, kHuge);
}

// A block's rows are run only if its function is called here, so a new block needs a line of its
// own.
std::vector<Row> AllRows() {
  std::vector<Row> rows;
  PidRows(&rows);
  OscillationTuningRows(&rows);
  StepTuningRows(&rows);
  // The instance type is given explicitly and selects the one- or two-time-constant branches; the
  // name keeps the four blocks' tests apart.
  LinearElementRows<KorvanPT1Instance>(&rows, "PT1", KorvanPT1);
  LinearElementRows<KorvanPT2Instance>(&rows, "PT2", KorvanPT2);
  LinearElementRows<KorvanDT1Instance>(&rows, "DT1", KorvanDT1);
  LinearElementRows<KorvanDT2Instance>(&rows, "DT2", KorvanDT2);
  IntegratorRows(&rows);
  TimeDelayRows(&rows);
  LimiterRows(&rows);
  LevelControllerRows(&rows);
  PwmRows(&rows);
  PfmRows(&rows);
  PwmScheduleRows(&rows);
  return rows;
}

class NonFiniteParameter : public testing::TestWithParam<Row> {};

TEST_P(NonFiniteParameter, IsRefusedWithItsCodeOrTakenAsNoLimit) {
  // Set up before the row runs and kept until the test ends, so all calls of both twins see the
  // same 0.01 s cycle that the call counts above are worked out for.
  CycleTime cycle(kCycleMicroseconds);
  GetParam().check();
}

// AllRows runs when the tests are registered, and each check runs later in its own test, which is
// why the rows must not refer to anything local.
INSTANTIATE_TEST_SUITE_P(Blocks, NonFiniteParameter, testing::ValuesIn(AllRows()),
                         korvan::test::CaseName());

// The schedule's power parameters are checked on the rising edge of EnablePowerLimitation, with
// warnings only: a refused set leaves the schedule running without the limitation.
TEST(NonFiniteParameter, SchedulePowersThatAreNotFiniteNumbersAreNotTaken) {
  CycleTime cycle(kCycleMicroseconds);
  struct Case {
    REAL maxPower;
    REAL channelPower;
    DINT warning;
  };
  // MaxPower of plus infinity is absent because it is accepted as no limit. A channel's power has
  // no such reading, so there plus infinity is refused too.
  for (const Case c : {Case{kNaN, 100.0F, korvan::kWarnMaxPowerNotPositive},
                       Case{-kInf, 100.0F, korvan::kWarnMaxPowerNotPositive},
                       Case{250.0F, kNaN, korvan::kWarnChannelPowerNotPositive},
                       Case{250.0F, kInf, korvan::kWarnChannelPowerNotPositive},
                       Case{250.0F, -kInf, korvan::kWarnChannelPowerNotPositive}}) {
    // The value under test sits in the middle channel, between two valid ones, so a check that
    // looked at just the first or the last channel would miss it.
    REAL powers[3] = {100.0F, c.channelPower, 300.0F};
    KorvanPWMScheduleInstance inst{};
    inst.Period = 0.2F;
    inst.NumberOfChannels = 3;
    inst.DutyCycleAddress = reinterpret_cast<ADDRESS>(scheduleDemands);
    inst.PowerAddress = reinterpret_cast<ADDRESS>(powers);
    inst.MaxPower = c.maxPower;
    inst.Enable = true;
    // The first call enables the schedule with the limitation still off. Switching it on
    // afterwards gives the rising edge at which the powers are checked, on a block that is already
    // running.
    KorvanPWMSchedule(&inst);
    inst.EnablePowerLimitation = true;
    // 50 calls are 0.5 s, or two and a half periods, so the warning has to outlast period
    // boundaries as well as the edge itself.
    for (int n = 0; n < 50; ++n) {
      KorvanPWMSchedule(&inst);
      EXPECT_EQ(inst.StatusCode, c.warning) << c.maxPower << " " << c.channelPower;
      EXPECT_TRUE(inst.Active);
      EXPECT_FALSE(inst.PowerParametersValid);
      // The sum must stay exactly 0, which also rules out NaN, since NaN compares unequal to
      // everything.
      EXPECT_EQ(inst.TotalPower, 0.0F);
    }
    // Disabled within the same pass of the loop, while the local powers array that the record
    // points to still exists.
    inst.Enable = false;
    KorvanPWMSchedule(&inst);
  }
}

}  // namespace
