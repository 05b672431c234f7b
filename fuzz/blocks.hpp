// What the harness needs of each block beyond the record lists (Described): a valid parameter set
// for the seeds, and its Extras: where the block has them, a closed loop, application arrays
// (with the element count the block may read from them), published arrays (with the element
// count the block says they hold) and tables the block holds in platform memory.
#pragma once

#include <algorithm>
#include <cstddef>

#include "fuzz/fields.hpp"
#include "korvan.h"
#include "tests/support/finished_tuners.h"

namespace korvan::fuzz {

// The blocks that run on the last good In keep it in LastGoodIn.
template <class Inst>
inline constexpr LastGood kInLastGood{offsetof(Inst, In), offsetof(Inst, LastGoodIn)};

// ---- PID control and autotuning --------------------------------------------------------------

struct PID : Described<KorvanPIDInstance> {
  // SetValue 10 lies well inside the output range of -100 to 100. ActValue is not among the
  // settings: it is the input end of the loop in kExtras.
  static constexpr Setting kValid[] = {
      {"Gain", 1.5},      {"IntegrationTime", 2.0}, {"DerivativeTime", 0.5}, {"FilterTime", 0.1},
      {"MinOut", -100.0}, {"MaxOut", 100.0},        {"SetValue", 10.0},
  };
  // The loop is given as two byte offsets, so it can be followed in a record whose type is not
  // known. Extras members that are not named here keep their defaults.
  static constexpr Extras<Instance> kExtras{
      .loop = Loop{offsetof(Instance, Out), offsetof(Instance, ActValue)}};
};

struct PID2DOF : Described<KorvanPID2DOFInstance> {
  // The settings PID2DOF has beyond those of PID are all non-zero, and both weights differ from 1,
  // so none of them sits at a value where its term would drop out or act as a plain factor of one.
  static constexpr Setting kValid[] = {
      {"Gain", 1.5},          {"IntegrationTime", 2.0},    {"DerivativeTime", 0.5},
      {"FilterTime", 0.1},    {"MinOut", -100.0},          {"MaxOut", 100.0},
      {"SetValue", 10.0},     {"ProportionalWeight", 0.5}, {"DerivativeWeight", 0.25},
      {"ErrorDeadBand", 0.5}, {"FeedForward", 5.0},
  };
  static constexpr Extras<Instance> kExtras{
      .loop = Loop{offsetof(Instance, Out), offsetof(Instance, ActValue)}};
};

struct OscillationTuning : Described<KorvanOscillationTuningInstance> {
  static constexpr Setting kValid[] = {{"SetValue", 50.0}, {"MinOut", 0.0}, {"MaxOut", 100.0}};
  // Designated initialisers must follow the order in which Extras declares its members, so loop
  // has to stay ahead of clock.
  static constexpr Extras<Instance> kExtras{
      .loop = Loop{offsetof(Instance, Out), offsetof(Instance, ActValue)},
      .clock = offsetof(Instance, ElapsedTime)};
};

struct StepTuning : Described<KorvanStepTuningInstance> {
  static constexpr Setting kValid[] = {{"SettlingTime", 1.0}, {"StepHeight", 10.0}};
  static constexpr Extras<Instance> kExtras{
      .loop = Loop{offsetof(Instance, Out), offsetof(Instance, ActValue)}};
};

// The block works on the records of two other tuners, so it needs those records in a finished
// state, besides its own settings, before it has anything to compute from.
struct RobustTuning : Described<KorvanRobustTuningInstance> {
  static constexpr Setting kValid[] = {{"MaxOutNoise", 2.0}};
  // Takes void* so that both fillers fit the one function type a row of kRecords holds. The bytes
  // must be large enough and aligned for a KorvanOscillationTuningInstance.
  static void FinishedRelay(void* bytes) {
    // The step record is the first argument and the oscillation record the second; null stands for
    // the one this filler has no storage for.
    KorvanTestFinishedTuners(nullptr, static_cast<KorvanOscillationTuningInstance*>(bytes));
  }
  static void FinishedStep(void* bytes) {
    KorvanTestFinishedTuners(static_cast<KorvanStepTuningInstance*>(bytes), nullptr);
  }
  // The size and the filler of a row must belong to the same record type, because the filler casts
  // the bytes to that type and writes them as such.
  static constexpr ApplicationRecord kRecords[] = {
      {"OscillationTuning", offsetof(Instance, OscillationTuning),
       sizeof(KorvanOscillationTuningInstance), FinishedRelay},
      {"StepTuning", offsetof(Instance, StepTuning), sizeof(KorvanStepTuningInstance),
       FinishedStep},
  };
  static constexpr Extras<Instance> kExtras{.applicationRecords = kRecords};
};

// ---- Linear transfer blocks ------------------------------------------------------------------

struct PT1 : Described<KorvanPT1Instance> {
  // A first-order lag with Gain 2 and In 1 settles at 2, so the preset of 5 can be told apart from
  // the steady output.
  static constexpr Setting kValid[] = {
      {"Gain", 2.0}, {"TimeConstant", 0.5}, {"In", 1.0}, {"OutPreset", 5.0}};
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>};
};

struct PT2 : Described<KorvanPT2Instance> {
  // The two time constants differ, so exchanging them by mistake would change the record.
  static constexpr Setting kValid[] = {{"Gain", 2.0},
                                       {"TimeConstant1", 0.5},
                                       {"TimeConstant2", 0.2},
                                       {"In", 1.0},
                                       {"OutPreset", 3.0}};
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>};
};

struct DT1 : Described<KorvanDT1Instance> {
  static constexpr Setting kValid[] = {{"Gain", 1.0}, {"TimeConstant", 0.5}, {"In", 1.0}};
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>};
};

struct DT2 : Described<KorvanDT2Instance> {
  static constexpr Setting kValid[] = {
      {"Gain", 1.0}, {"TimeConstant1", 0.5}, {"TimeConstant2", 0.2}, {"In", 1.0}};
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>};
};

struct Integrator : Described<KorvanIntegratorInstance> {
  static constexpr Setting kValid[] = {{"Gain", 2.0}, {"In", 1.0}, {"OutPreset", 10.0}};
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>};
};

// The third value of a setting is the array element, and element i is the coefficient of s to the
// power i: Denominator[0] = 1 and Denominator[1] = 0.1 give 1 + 0.1 s.
struct TransferFcn : Described<KorvanTransferFcnInstance> {
  // 2 / (1 + 0.1 s)
  static constexpr Setting kValid[] = {
      {"Numerator", 2.0, 0}, {"Denominator", 1.0, 0}, {"Denominator", 0.1, 1}, {"In", 1.0}};
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>,
                                            .warnsOfInfiniteOut = true};
};

struct TimeDelay : Described<KorvanTimeDelayInstance> {
  // In and InitialValue differ, so a delayed sample of 1 can be told from the initial 7.
  static constexpr Setting kValid[] = {{"DelayTime", 0.05}, {"In", 1.0}, {"InitialValue", 7.0}};
  // The samples on their way through the delay line.
  static constexpr HeldTable<Instance> kHeldTables[] = {
      {"DelayLine.Buffer", offsetof(Instance, DelayLine.Buffer),
       [](const Instance* inst) -> std::size_t { return inst->DelayLine.Capacity * sizeof(REAL); },
       true},
  };
  // The table size is computed from Capacity at each call, since the buffer length belongs to the
  // instance and is no constant.
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>,
                                            .heldTables = kHeldTables};
};

// ---- Limiting, switching and pulse modulation ------------------------------------------------

struct Limiter : Described<KorvanLimiterInstance> {
  // In and OutPreset both lie within -10 to 10. At a rate limit of 20 per second, going from 3 to
  // 5 takes 0.1 s.
  static constexpr Setting kValid[] = {
      {"MinOut", -10.0},       {"MaxOut", 10.0}, {"RiseRateLimit", 20.0},
      {"FallRateLimit", 20.0}, {"In", 5.0},      {"OutPreset", 3.0}};
  static constexpr Extras<Instance> kExtras{.lastGood = kInLastGood<Instance>};
};

struct LevelController : Described<KorvanLevelControllerInstance> {
  // The thresholds must keep their order: Level3On 20, Level3Off 30, Level1Off 70, Level1On 80. In
  // 50 starts between 30 and 70, outside both hysteresis bands.
  static constexpr Setting kValid[] = {
      {"OutLevel1", 100.0}, {"OutLevel2", 50.0}, {"OutLevel3", 0.0}, {"Level1On", 80.0},
      {"Level1Off", 70.0},  {"Level3Off", 30.0}, {"Level3On", 20.0}, {"In", 50.0}};
  static constexpr Extras<Instance> kExtras{};
};

struct PWM : Described<KorvanPWMInstance> {
  // A duty cycle of 25 percent of 0.1 s is a pulse of 0.025 s.
  static constexpr Setting kValid[] = {{"Period", 0.1}, {"DutyCycle", 25.0}};
  static constexpr Extras<Instance> kExtras{};
};

struct PFM : Described<KorvanPFMInstance> {
  // Pulse and shortest pause add up to 0.1 s, so at most 10 pulses fit in a second.
  static constexpr Setting kValid[] = {{"PulseWidth", 0.05}, {"MinPauseWidth", 0.05}, {"In", 50.0}};
  static constexpr Extras<Instance> kExtras{};
};

struct PWMSchedule : Described<KorvanPWMScheduleInstance> {
  // With 1000 for each channel's power, as listed below, one channel fits under MaxPower 1500, but
  // two at once would need 2000.
  static constexpr Setting kValid[] = {
      {"Period", 0.1}, {"NumberOfChannels", 3.0}, {"MaxPower", 1500.0}};

  static constexpr ApplicationArray kApplicationArrays[] = {
      {"DutyCycleAddress", offsetof(Instance, DutyCycleAddress), 50.0F},
      {"PowerAddress", offsetof(Instance, PowerAddress), 1000.0F},
  };
  // The application's arrays must hold the NumberOfChannels taken at the enable edge, which
  // comes in a call with Enable TRUE after one without.
  static bool TakesArrayLength(const Instance* inst) { return inst->Enable && !inst->EnableOld; }
  // Reads the input NumberOfChannels, since at the enable edge the block has not yet taken the
  // count over. It has to be read before the call, which stores EnableOld and so ends the edge.
  static std::size_t ApplicationArrayLength(const Instance* inst) { return inst->NumberOfChannels; }
  static constexpr PublishedArray kPublishedArrays[] = {
      {"PulseOutAddress", offsetof(Instance, PulseOutAddress), Kind::Bool},
      {"DutyCycleOutAddress", offsetof(Instance, DutyCycleOutAddress), Kind::Real, 0.0F, 100.0F},
  };
  // Uses the block's own count, so changing NumberOfChannels while enabled does not alter the
  // length expected of the published arrays.
  static std::size_t PublishedArrayLength(const Instance* inst) {
    return inst->Channels.ChannelCount;
  }
  // The channel tables, one row per channel.
  static constexpr std::size_t Rows(const Instance* inst) {
    // The cap keeps the table sizes bounded whatever ChannelCount holds: 3 gives 3 rows, and a
    // count above KORVAN_MAX_CHANNELS gives that maximum.
    return std::min<std::size_t>(inst->Channels.ChannelCount, KORVAN_MAX_CHANNELS);
  }
  // Each size is rows times the element type of that table, so a changed element type must be
  // changed here too. For 3 channels the duty cycle table takes 3 * sizeof(REAL) bytes.
  static constexpr HeldTable<Instance> kHeldTables[] = {
      {"Channels.PulseTable", offsetof(Instance, Channels.PulseTable),
       [](const Instance* inst) { return Rows(inst) * sizeof(ChannelPulse); }, false},
      {"Channels.DutyCycleTable", offsetof(Instance, Channels.DutyCycleTable),
       [](const Instance* inst) { return Rows(inst) * sizeof(REAL); }, false},
      {"Channels.PowerTable", offsetof(Instance, Channels.PowerTable),
       [](const Instance* inst) { return Rows(inst) * sizeof(REAL); }, false},
      {"Channels.OutputTable", offsetof(Instance, Channels.OutputTable),
       [](const Instance* inst) { return Rows(inst) * sizeof(BOOL); }, false},
  };
  // The lengths are functions rather than numbers because they depend on the instance at the
  // moment of asking; maxArrayLength is the fixed upper bound beside them.
  static constexpr Extras<Instance> kExtras{
      .applicationArrays = kApplicationArrays,
      .takesArrayLength = TakesArrayLength,
      .applicationArrayLength = ApplicationArrayLength,
      .publishedArrays = kPublishedArrays,
      .publishedArrayLength = PublishedArrayLength,
      .maxArrayLength = KORVAN_MAX_CHANNELS,
      .heldTables = kHeldTables,
  };
};

}  // namespace korvan::fuzz
