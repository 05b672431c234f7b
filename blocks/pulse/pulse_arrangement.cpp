// Pulse arrangement of the PWM schedule, in REAL. Each expression keeps the order of its
// operations (a product before the division by 100, the sum before the product), since the
// position of every later channel depends on the rounding of the earlier ones.
#include "blocks/pulse/pulse_arrangement.hpp"

#include "blocks/pulse/pulse_units.hpp"

namespace korvan {

void KorvanPWMSchedule_ArrangePulse(DINT mode, REAL period, REAL minPulse, REAL minPause,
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

void KorvanPWMSchedule_PulseMode(DINT mode, REAL period, REAL minPulse, REAL* position,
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

void KorvanPWMSchedule_CheckOffTimes(REAL period, REAL minPause, REAL* position,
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

}  // namespace korvan
