// Pulse arrangement of the PWM schedule: once per period the channels' pulses are placed one
// behind the other, in channel order, so that they do not all switch on at the period start; in
// every call each channel's layout is turned into its output for the time elapsed in the period.
//
// Times are REAL ticks of 0.1 ms, shares of the period REAL percentages, all in single precision:
// the pulse patterns depend on the exact rounding of the position arithmetic.
//
// Every operation works on channel ChannelIndex of the ChannelTables record it is given. The
// position is the share of the period, in %, still free behind the pulses placed so far. Each
// expression keeps the order of its operations (a product before the division by 100, the sum
// before the product), since the position of every later channel depends on the rounding of the
// earlier ones. All are defined here: the block runs them for every channel.
#pragma once

#include "blocks/pulse/pulse_units.hpp"
#include "korvan.h"
#include "korvan_status.h"

namespace korvan {

// Treatment of a pulse that does not fit into the free rest of the period.
inline constexpr DINT kModeMoveToEnd = 0;  // the pulse ends with the period
inline constexpr DINT kModeSplit = 1;      // the pulse is split around the period end

// The channels the tables hold. The enable-time check keeps ChannelCount within 1 ... 500, and
// the block runs only once it holds all four tables; the bound and the test of the addresses
// keep a record that was not zero-filled from counting beyond 500 or without tables too.
inline UINT ChannelsInUse(const ChannelTables& channels) {
  if (channels.PulseTable == 0 || channels.DutyCycleTable == 0 || channels.PowerTable == 0 ||
      channels.OutputTable == 0) {
    return 0;
  }
  return channels.ChannelCount < KORVAN_MAX_CHANNELS ? channels.ChannelCount
                                                     : static_cast<UINT>(KORVAN_MAX_CHANNELS);
}

// The channel tables as arrays.
inline ChannelPulse* PulseRows(const ChannelTables& channels) {
  return reinterpret_cast<ChannelPulse*>(channels.PulseTable);
}
inline REAL* DutyCycles(const ChannelTables& channels) {
  return reinterpret_cast<REAL*>(channels.DutyCycleTable);
}
inline REAL* Powers(const ChannelTables& channels) {
  return reinterpret_cast<REAL*>(channels.PowerTable);
}
inline BOOL* Outputs(const ChannelTables& channels) {
  return reinterpret_cast<BOOL*>(channels.OutputTable);
}

// Places a pulse that does not fit into the free rest: moved to the period end (mode 0), or
// split around it (mode 1) with the minimum-pulse corrections of both parts.
inline void KorvanPWMSchedule_PulseMode(DINT mode, REAL period, REAL minPulse, REAL* position,
                                        ChannelTables* channels) {
  ChannelPulse& row = PulseRows(*channels)[channels->ChannelIndex];
  if (mode != kModeSplit) {
    // The pulse ends with the period; the next channel starts again at the period start.
    row.StartPauseTicks = row.PauseTicks;
    row.PauseTicks = 0.0F;
    *position = kFullDuty;
    return;
  }
  // The end part fills the free rest; the remainder runs from the period start, and the next
  // channel follows it. PauseTicks stays the period minus the whole pulse.
  row.EndPulseTicks = *position * period / kFullDuty;
  row.PulseTicks = row.PulseTicks - row.EndPulseTicks;
  row.StartPauseTicks = 0.0F;
  *position = row.PulseTicks * -kFullDuty / period + kFullDuty;
  if (row.PulseTicks > 0.0F && row.PulseTicks < minPulse) {
    // A start part below the minimum grows at the expense of the end part.
    row.EndPulseTicks = row.EndPulseTicks + row.PulseTicks - minPulse;
    row.PulseTicks = minPulse;
    *position = row.PulseTicks * -kFullDuty / period + kFullDuty;
  }
  if (row.EndPulseTicks > 0.0F && row.EndPulseTicks < minPulse) {
    // An end part below the minimum is given up and joined to the start part.
    row.PulseTicks = row.PulseTicks + row.EndPulseTicks;
    row.EndPulseTicks = 0.0F;
    *position = row.PulseTicks * -kFullDuty / period + kFullDuty;
  }
}

// Applies the minimum pause to a pulse placed behind the previous one: a short pause before it
// moves it later, a short pause after it moves it to the period end.
inline void KorvanPWMSchedule_CheckOffTimes(REAL period, REAL minPause, REAL* position,
                                            ChannelTables* channels) {
  ChannelPulse& row = PulseRows(*channels)[channels->ChannelIndex];
  if (row.StartPauseTicks > 0.0F && row.StartPauseTicks < minPause) {
    row.PauseTicks = row.PauseTicks + row.StartPauseTicks - minPause;
    row.StartPauseTicks = minPause;
    *position = row.PauseTicks * kFullDuty / period;
  }
  if (row.PauseTicks > 0.0F && row.PauseTicks < minPause) {
    row.StartPauseTicks = row.StartPauseTicks + row.PauseTicks;
    row.PauseTicks = 0.0F;
    *position = kFullDuty;
  }
}

// Places the channel's pulse behind the previous one and moves the position on. The row must
// hold the layout of its duty cycle d in force at the period start: PulseTicks = period x d / 100,
// PauseTicks = period - PulseTicks, the other two 0. Duty cycles of 0 % and 100 % (and any that
// is not a number) leave the row and the position alone.
inline void KorvanPWMSchedule_ArrangePulse(DINT mode, REAL period, REAL minPulse, REAL minPause,
                                           REAL* position, ChannelTables* channels) {
  const REAL duty = DutyCycles(*channels)[channels->ChannelIndex];
  if (!(duty > 0.0F) || !(duty < kFullDuty)) {
    return;  // always off or always on: the row stays as initialised
  }
  if (duty >= *position) {
    KorvanPWMSchedule_PulseMode(mode, period, minPulse, position, channels);
    return;
  }
  ChannelPulse& row = PulseRows(*channels)[channels->ChannelIndex];
  row.StartPauseTicks = (kFullDuty - *position) * period / kFullDuty;
  row.PauseTicks = (period - row.StartPauseTicks) - row.PulseTicks;
  *position = (row.StartPauseTicks + row.PulseTicks) * -kFullDuty / period + kFullDuty;
  KorvanPWMSchedule_CheckOffTimes(period, minPause, position, channels);
}

// Writes the channel's output for the time elapsed in the period, from its layout: off before
// the pulse, on during it, off up to the end part, on to the period end. The block asks once per
// cycle, so every edge takes effect at the next whole cycle.
inline void KorvanPWMSchedule_SetOutput(REAL time, REAL period, ChannelTables* channels) {
  const ChannelPulse& row = PulseRows(*channels)[channels->ChannelIndex];
  BOOL on = 1;
  if (row.StartPauseTicks > 0.0F && time < row.StartPauseTicks) {
    on = 0;
  } else if (row.PulseTicks > 0.0F && time < row.PulseTicks + row.StartPauseTicks) {
    on = 1;
  } else if (row.PauseTicks > 0.0F && time < period - row.EndPulseTicks) {
    on = 0;
  }
  Outputs(*channels)[channels->ChannelIndex] = on;
}

}  // namespace korvan
