// KorvanPWMSchedule: up to 500 PWM channels with one common period. Once per period it limits
// each channel's demand to the minimum pulse and pause, optionally scales all duty cycles down to
// a total power, and lays the pulses out one behind the other; in every call it sets each
// channel's output. Times in REAL ticks of 0.1 ms, duty cycles in %, all arithmetic in REAL.
//
// The channel tables come from the platform's memory service on the enable edge and go back on
// the falling edge; the cyclic path never requests memory. The platform does not clear them.
#include "dsys/arithmetic.hpp"

#include <cstring>
#include <limits>

#include "blocks/pulse/pulse_arrangement.hpp"
#include "blocks/pulse/pulse_period.hpp"
#include "blocks/pulse/pulse_units.hpp"
#include "frame/platform.hpp"
#include "frame/variant_d.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanPWMScheduleInstance;

// Bytes per channel of each table: one BOOL output, one pulse row of four REAL, one REAL duty
// cycle, one REAL power.
constexpr UDINT kOutputBytes = sizeof(BOOL);
constexpr UDINT kPulseRowBytes = sizeof(ChannelPulse);
constexpr UDINT kRealBytes = sizeof(REAL);
static_assert(kPulseRowBytes == 16 && kRealBytes == 4 && kOutputBytes == 1);

REAL Min(REAL a, REAL b) { return b < a ? b : a; }

// ---- Enable-time parameters -------------------------------------------------------------------

// Requests a table that is not held. The field receives the block only on success, so that a
// failed table is never released. The platform does not clear the block: every table is written
// before it is read (pulse rows and outputs at the take-over, duty cycles and powers before their
// first use).
UINT RequestTable(ADDRESS* table, UDINT length) {
  if (*table != 0) {
    return 0;
  }
  ADDRESS block = 0;
  const UINT status = RequestBlock(length, &block);
  if (status == 0) {
    *table = block;
  }
  return status;
}

// ---- Power parameters ---------------------------------------------------------------------------

// A channel power has to be a positive number that a duty cycle can scale: NaN or infinity would
// make the power sums not numbers, and the limitation would silently not act.
bool UsablePower(REAL power) {
  return power > 0.0F && power < std::numeric_limits<REAL>::infinity();
}

// Failures are warnings: the block goes on with the power parameters it had, if any.
bool KorvanPWMSchedule_CheckPowerParameters(Instance* inst) {
  if (inst->PowerAddress == 0) {
    SetWarning(inst, kWarnPowerArrayMissing);
    return false;
  }
  if (!(inst->MaxPower > 0.0F)) {
    SetWarning(inst, kWarnMaxPowerNotPositive);
    return false;
  }
  const REAL* const powers = reinterpret_cast<const REAL*>(inst->PowerAddress);
  ChannelTables& channels = inst->Channels;
  const UINT count = ChannelsInUse(channels);
  for (channels.ChannelIndex = 0; channels.ChannelIndex < count; ++channels.ChannelIndex) {
    if (!UsablePower(powers[channels.ChannelIndex])) {
      SetWarning(inst, kWarnChannelPowerNotPositive);
      return false;
    }
  }
  return true;
}

// ---- Cyclic step ------------------------------------------------------------------------------

// The shortest pulse and the longest one that leaves the shortest pause, as duty cycles in %.
REAL LowestDuty(REAL minPulse, REAL period) { return minPulse * kFullDuty / period; }
REAL HighestDuty(REAL minPause, REAL period) { return minPause * -kFullDuty / period + kFullDuty; }

// A demand below the minimum pulse (the lowest duty) is raised to it, never cut to zero; one
// above the share that leaves the minimum pause (the highest) is cut to it. A demand that is not
// a number counts as 0 %: it must not switch the channel on.
void KorvanPWMSchedule_SetDutyCycle(ADDRESS demands, REAL lowest, REAL highest,
                                    ChannelTables* channels) {
  const REAL demand = reinterpret_cast<const REAL*>(demands)[channels->ChannelIndex];
  REAL duty = 0.0F;
  if (demand > 0.0F && demand < kFullDuty) {
    const REAL limited = Min(demand, highest);
    duty = lowest > limited ? lowest : limited;
  } else if (demand >= kFullDuty) {
    duty = kFullDuty;
  }
  DutyCycles(*channels)[channels->ChannelIndex] = duty;
}

void KorvanPWMSchedule_CalculateLimitationFactorRequiredPower(Instance* inst) {
  inst->PowerLimitationActive = true;
  inst->LimitedPower = 0.0F;
  ChannelTables cursor = inst->Channels;
  const UINT count = ChannelsInUse(cursor);
  const REAL* const duties = DutyCycles(cursor);
  const REAL* const powers = Powers(cursor);
  const REAL lowest = LowestDuty(inst->MinPulseTicks, inst->PeriodTicks);
  const REAL highest = HighestDuty(inst->MinPauseTicks, inst->PeriodTicks);
  REAL required = 0.0F;
  for (cursor.ChannelIndex = 0; cursor.ChannelIndex < count; ++cursor.ChannelIndex) {
    KorvanPWMSchedule_SetDutyCycle(inst->DutyCycleAddress, lowest, highest, &cursor);
    required = required + duties[cursor.ChannelIndex] * powers[cursor.ChannelIndex] / kFullDuty;
  }
  inst->Channels.ChannelIndex = cursor.ChannelIndex;
  inst->RequiredPowerSum = required;
  if (required > 0.0F) {
    // Written so that no limit (MaxPower +inf) over a sum beyond the REAL range is 1, not NaN.
    const REAL factor = inst->MaxPowerUsed / required;
    inst->LimitationFactor = factor < 1.0F ? factor : 1.0F;
  }
  inst->PowerLimited = required > inst->MaxPowerUsed;
}

// The powers act from the rising edge only; later changes of the inputs wait for the next one.
void PowerEdges(Instance* inst) {
  if (inst->EnablePowerLimitation && !inst->EnablePowerLimitationOld) {
    if (KorvanPWMSchedule_CheckPowerParameters(inst)) {
      inst->MaxPowerUsed = inst->MaxPower;
      const UINT count = ChannelsInUse(inst->Channels);
      if (count != 0) {
        std::memcpy(Powers(inst->Channels), reinterpret_cast<const void*>(inst->PowerAddress),
                    count * kRealBytes);
      }
      inst->PowerParametersValid = true;
    }
  } else if (!inst->EnablePowerLimitation && inst->EnablePowerLimitationOld) {
    SetActive(inst);
  }
}

// Duty cycles in force, the power sums, the layout of the new period and the outputs at its
// start. After the power sum, one pass over the channels: a channel's layout depends on its own
// duty cycle and on the position the channels before it left, so each is placed as soon as its
// row is written.
void StartPeriod(Instance* inst) {
  inst->PeriodTimer = 0.0F;
  const bool limitation = inst->EnablePowerLimitation && inst->PowerParametersValid;
  if (limitation) {
    KorvanPWMSchedule_CalculateLimitationFactorRequiredPower(inst);
  } else {
    inst->LimitedPower = 0.0F;
    inst->RequiredPowerSum = 0.0F;
    inst->PowerLimitationActive = false;
    inst->PowerLimited = false;
  }
  const REAL period = inst->PeriodTicks;
  const bool scaled = limitation && inst->RequiredPowerSum > inst->MaxPowerUsed;
  const REAL factor = inst->LimitationFactor;
  const REAL minPulse = inst->MinPulseTicks;
  const REAL minPause = inst->MinPauseTicks;
  const REAL lowest = LowestDuty(minPulse, period);
  const REAL highest = HighestDuty(minPause, period);
  const DINT mode = inst->ModeUsed;
  // A local cursor, as in the output loop: the tables written cannot alias it.
  ChannelTables cursor = inst->Channels;
  const UINT count = ChannelsInUse(cursor);
  REAL* const duties = DutyCycles(cursor);
  const REAL* const powers = Powers(cursor);
  ChannelPulse* const rows = PulseRows(cursor);
  REAL limited = inst->LimitedPower;
  REAL position = kFullDuty;
  for (cursor.ChannelIndex = 0; cursor.ChannelIndex < count; ++cursor.ChannelIndex) {
    const UINT i = cursor.ChannelIndex;
    if (limitation) {
      if (scaled) {
        // A scaled pulse below the minimum is dropped: raising it would break the power limit.
        REAL duty = duties[i] * factor;
        if (duty < lowest) {
          duty = 0.0F;
        } else if (duty < kFullDuty) {
          duty = Min(duty, highest);
        }
        duties[i] = duty;
      }
      limited = limited + duties[i] * powers[i] / kFullDuty;
    } else {
      KorvanPWMSchedule_SetDutyCycle(inst->DutyCycleAddress, lowest, highest, &cursor);
    }
    ChannelPulse& row = rows[i];
    row.PulseTicks = period * duties[i] / kFullDuty;
    row.EndPulseTicks = 0.0F;
    row.StartPauseTicks = 0.0F;
    row.PauseTicks = period - row.PulseTicks;
    KorvanPWMSchedule_ArrangePulse(mode, period, minPulse, minPause, &position, &cursor);
    KorvanPWMSchedule_SetOutput(0.0F, period, &cursor);
  }
  inst->LimitedPower = limited;
  inst->ArrangePosition = position;
  inst->Channels.ChannelIndex = cursor.ChannelIndex;
}

// ---- The operations -----------------------------------------------------------------------------

struct PWMSchedule {
  using Instance = KorvanPWMScheduleInstance;

  static DINT CheckEnableParameters(const Instance* inst) {
    if (inst->NumberOfChannels == 0 || inst->NumberOfChannels > KORVAN_MAX_CHANNELS) {
      return kErrChannelCount;
    }
    return 0;
  }

  // The tables obtained stay held after a failure, until the falling edge of Enable releases them.
  static void UpdateEnableParameters(Instance* inst) {
    ChannelTables& channels = inst->Channels;
    channels.ChannelCount = inst->NumberOfChannels;
    const UDINT count = channels.ChannelCount;
    UINT status = RequestTable(&channels.OutputTable, count * kOutputBytes);
    status |= RequestTable(&channels.PulseTable, count * kPulseRowBytes);
    status |= RequestTable(&channels.DutyCycleTable, count * kRealBytes);
    status |= RequestTable(&channels.PowerTable, count * kRealBytes);
    if (status != 0) {
      SetError(inst, kErrSetupFailed);
      inst->EnableParametersValid = false;
    } else {
      inst->EnableParametersValid = true;
    }
  }

  // A NaN period or minimum pause would give layouts that are not numbers, which switch outputs
  // on: the checks refuse them.
  static CodePair CheckUpdateParameters(const Instance* inst) {
    const REAL cycleTime = inst->CycleTime;
    const CodePair period = CheckPeriodAndMinPulse(inst->Period, inst->MinPulseWidth, cycleTime);
    if (period.Error != 0) {
      return period;
    }
    if (!(inst->MinPauseWidth < inst->Period)) {
      return {kErrMinPauseNotBelowPeriod, kWarnMinPauseNotBelowPeriod};
    }
    if (MinWidthInvalid(inst->MinPauseWidth, cycleTime)) {
      return {kErrMinPauseTooShort, kWarnMinPauseTooShort};
    }
    if (inst->Mode != kModeMoveToEnd && inst->Mode != kModeSplit) {
      return {kErrModeInvalid, kWarnModeInvalid};
    }
    return kAccepted;
  }

  // A new set restarts the period in the same call's cyclic step, from a cleared layout.
  static void UpdateParameters(Instance* inst) {
    inst->PeriodTicks = inst->Period * kTicksPerSecond;
    inst->MinPulseTicks = MinPulseInTicks(inst->MinPulseWidth, inst->CycleTime);
    inst->MinPauseTicks = inst->MinPauseWidth * kTicksPerSecond;
    inst->ModeUsed = inst->Mode;
    inst->PeriodTimer = inst->PeriodTicks;
    const ChannelTables& channels = inst->Channels;
    const UINT count = ChannelsInUse(channels);
    if (count != 0) {  // without tables there is nothing to clear, and no address to pass
      std::memset(PulseRows(channels), 0, count * kPulseRowBytes);
      std::memset(Outputs(channels), 0, count * kOutputBytes);
    }
  }

  static constexpr BadSample kOnBadSample = BadSample::Substitute;

  // The demands are read at the period start only; the warning of a bad one lasts the period.
  static Sample SampleOf(const Instance* inst) {
    if (inst->DutyCycleAddress == 0 || inst->PeriodTimer < inst->PeriodTicks) {
      return Sample::Unread;
    }
    const REAL* const demands = reinterpret_cast<const REAL*>(inst->DutyCycleAddress);
    const UINT count = ChannelsInUse(inst->Channels);
    for (UINT i = 0; i < count; ++i) {
      if (!std::isfinite(demands[i])) {
        return Sample::NotFinite;
      }
    }
    return Sample::Finite;
  }

  // Without an array of demands the step stops before the timer, so outputs and period freeze.
  static void CyclicCode(Instance* inst) {
    if (inst->DutyCycleAddress == 0) {
      SetError(inst, kErrDutyCycleArrayMissing);
      return;
    }
    if (inst->StatusCode == kErrDutyCycleArrayMissing) {
      SetActive(inst);
    }
    PowerEdges(inst);
    if (inst->PeriodTimer >= inst->PeriodTicks) {
      StartPeriod(inst);  // the outputs at the period start with it
    } else {
      // Local copies of the time, the period and the tables: the outputs written cannot alias
      // them, so the loop over the channels stays tight.
      const REAL time = inst->PeriodTimer;
      const REAL period = inst->PeriodTicks;
      ChannelTables cursor = inst->Channels;
      const UINT count = ChannelsInUse(cursor);
      for (cursor.ChannelIndex = 0; cursor.ChannelIndex < count; ++cursor.ChannelIndex) {
        KorvanPWMSchedule_SetOutput(time, period, &cursor);
      }
      inst->Channels.ChannelIndex = cursor.ChannelIndex;
    }
    const ChannelTables& channels = inst->Channels;
    // Set back to zero at the period start, not reduced by the period: every period lasts the
    // smallest whole number of cycles that reaches it.
    inst->PeriodTimer = inst->PeriodTimer + inst->CycleTime * kTicksPerSecond;
    inst->PulseOutAddress = channels.OutputTable;
    inst->DutyCycleOutAddress = channels.DutyCycleTable;
    inst->TotalPower =
        inst->MaxPowerUsed < inst->LimitedPower ? inst->MaxPowerUsed : inst->LimitedPower;
    inst->RequiredPower = inst->RequiredPowerSum;
  }

  static void StoreMemories(Instance* inst) {
    inst->EnablePowerLimitationOld = inst->EnablePowerLimitation;
  }

  // Every table goes back with the length it was requested by.
  static void ResetInternalData(Instance* inst) {
    const ChannelTables& channels = inst->Channels;
    const UDINT count = channels.ChannelCount;
    ReleaseBlock(count * kPulseRowBytes, channels.PulseTable);
    ReleaseBlock(count * kOutputBytes, channels.OutputTable);
    ReleaseBlock(count * kRealBytes, channels.DutyCycleTable);
    ReleaseBlock(count * kRealBytes, channels.PowerTable);
    ClearInternals(inst);
  }
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanPWMSchedule(KorvanPWMScheduleInstance* inst) {
  korvan::RunVariantD<korvan::blocks::PWMSchedule>(inst);
}
