// The record layout is the interface that other modules compile against: every field of every
// record in the declared order, with its declared type, and the elementary type sizes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "korvan.h"

namespace {

// One listed field as the compiler laid it out, with offset and size in bytes. The name points at
// a string literal made by F, so no copy is needed. typeMatches is settled at compile time but
// judged only when the test runs, so a wrong type fails a check that names the field instead of
// stopping the build.
struct Field {
  const char* name;
  std::size_t offset;
  bool typeMatches;
  std::size_t size;
};

// The vector keeps the order in which the FieldsOf functions list the fields, and the order check
// depends on it: sorting by offset would let two swapped fields pass. The size is that of the
// whole record, padding included, and bounds the end of the last field.
struct Record {
  const char* name;
  std::size_t size;
  std::vector<Field> fields;
};

// Declared is the member's type taken from the header, Expected the type written in the list. The
// comparison is exact and allows no conversion: REAL against LREAL is false, and so is REAL[6]
// against REAL[5]. Two typedef names of one underlying type count as equal.
template <class Declared, class Expected>
Field MakeField(const char* name, std::size_t offset) {
  // An array counts with all its elements: REAL[6] gives 24 bytes, so the next field must start at
  // least 24 bytes further on.
  return {name, offset, std::is_same_v<Declared, Expected>, sizeof(Declared)};
}

// Needs an alias T for the record in the function that uses it. decltype of the plain member name
// yields the declared type with its array bound. The expected type comes in as __VA_ARGS__, so a
// type containing a comma would still arrive whole. F(Gain, REAL) becomes
// MakeField<decltype(T::Gain), REAL>("Gain", offsetof(T, Gain)). A field renamed or removed in the
// header stops the build at its line.
#define F(name, ...) MakeField<decltype(T::name), __VA_ARGS__>(#name, offsetof(T, name))

// With four-byte alignment StartTag fills bytes 0 to 3, Valid is byte 4 and Lock starts at 8; the
// order check accepts the three padding bytes between them. Numerator then starts at 12,
// Denominator at 36, SampleTime at 60 and EndTag at 64.
std::vector<Field> FieldsOfSystemReferenceRecordType() {
  using T = SystemReferenceRecordType;
  return {F(StartTag, DINT),       F(Valid, BOOL),      F(Lock, UDINT), F(Numerator, REAL[6]),
          F(Denominator, REAL[6]), F(SampleTime, REAL), F(EndTag, DINT)};
}

// All four fields are REAL, so the type check cannot tell them apart; a swap shows only in the
// offsets, which are 0, 4, 8 and 12 when packed without gaps. The PID instance embeds this type
// whole as ParametersUsed.
std::vector<Field> FieldsOfPIDParameters() {
  using T = PIDParameters;
  return {F(Gain, REAL), F(IntegrationTime, REAL), F(DerivativeTime, REAL), F(FilterTime, REAL)};
}

// Five four-byte fields end at 20. With natural alignment Buffer then starts at 20 on a 32-bit
// target but at 24 on a 64-bit one, which is why the lists take their offsets from offsetof and
// hold no fixed numbers.
std::vector<Field> FieldsOfTimeDelayData() {
  using T = TimeDelayData;
  return {F(FillCount, UDINT), F(WriteIndex, UDINT),   F(SampleCount, UDINT),
          F(Capacity, UDINT),  F(RealisedDelay, REAL), F(Buffer, ADDRESS)};
}

// The checks see only what is listed, so a field added to the header needs its own line here, at
// the same place in the order. SystemReference is an address, whereas SystemReferenceRecord is a
// whole record stored inside the instance; its inner fields are covered by their own list.
std::vector<Field> FieldsOfPT1() {
  using T = KorvanPT1Instance;
  return {F(Gain, REAL),
          F(TimeConstant, REAL),
          F(In, REAL),
          F(OutPreset, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(SystemReference, ADDRESS),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(GainUsed, REAL),
          F(TimeConstantUsed, REAL),
          F(ContNumerator, LREAL[2]),
          F(ContDenominator, LREAL[2]),
          F(NormNumerator, LREAL[2]),
          F(NormDenominator, LREAL[2]),
          F(State, LREAL[2]),
          F(OutPresetUsed, REAL),
          F(GainInverse, LREAL),
          F(GainInverseValid, BOOL),
          F(PresetOutOld, BOOL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(CheckedWhileUnlocked, BOOL),
          F(DisabledWhileLocked, BOOL),
          F(LockOld, UDINT),
          F(RecordWritePending, BOOL),
          F(SystemReferenceRecord, SystemReferenceRecordType),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(PresetOut, BOOL),
          F(Busy, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// The four coefficient arrays have three elements here against two in the PT1 record, but State
// stays at LREAL[2] in both, so the bounds cannot all be changed together.
std::vector<Field> FieldsOfPT2() {
  using T = KorvanPT2Instance;
  return {F(Gain, REAL),
          F(TimeConstant1, REAL),
          F(TimeConstant2, REAL),
          F(In, REAL),
          F(OutPreset, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(SystemReference, ADDRESS),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(GainUsed, REAL),
          F(TimeConstant1Used, REAL),
          F(TimeConstant2Used, REAL),
          F(ContNumerator, LREAL[3]),
          F(ContDenominator, LREAL[3]),
          F(NormNumerator, LREAL[3]),
          F(NormDenominator, LREAL[3]),
          F(State, LREAL[2]),
          F(OutPresetUsed, REAL),
          F(GainInverse, LREAL),
          F(GainInverseValid, BOOL),
          F(PresetOutOld, BOOL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(CheckedWhileUnlocked, BOOL),
          F(DisabledWhileLocked, BOOL),
          F(LockOld, UDINT),
          F(RecordWritePending, BOOL),
          F(SystemReferenceRecord, SystemReferenceRecordType),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(PresetOut, BOOL),
          F(Busy, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// GainInverseValid comes before GainInverse, the reverse of the PT1 and PT2 records. Lines copied
// from those lists would put the higher offset first and fail the order check on the second of the
// pair. This record has no preset fields and carries InOld instead.
std::vector<Field> FieldsOfDT1() {
  using T = KorvanDT1Instance;
  return {F(Gain, REAL),
          F(TimeConstant, REAL),
          F(In, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(SystemReference, ADDRESS),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(GainUsed, REAL),
          F(TimeConstantUsed, REAL),
          F(ContNumerator, LREAL[2]),
          F(ContDenominator, LREAL[2]),
          F(NormNumerator, LREAL[2]),
          F(NormDenominator, LREAL[2]),
          F(State, LREAL[2]),
          F(GainInverseValid, BOOL),
          F(GainInverse, LREAL),
          F(InOld, REAL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(CheckedWhileUnlocked, BOOL),
          F(DisabledWhileLocked, BOOL),
          F(LockOld, UDINT),
          F(RecordWritePending, BOOL),
          F(SystemReferenceRecord, SystemReferenceRecordType),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(Busy, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// Differs from the DT1 list in its two time constants, their Used copies and the three-element
// coefficient arrays. The order of the flag before GainInverse is the same as there.
std::vector<Field> FieldsOfDT2() {
  using T = KorvanDT2Instance;
  return {F(Gain, REAL),
          F(TimeConstant1, REAL),
          F(TimeConstant2, REAL),
          F(In, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(SystemReference, ADDRESS),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(GainUsed, REAL),
          F(TimeConstant1Used, REAL),
          F(TimeConstant2Used, REAL),
          F(ContNumerator, LREAL[3]),
          F(ContDenominator, LREAL[3]),
          F(NormNumerator, LREAL[3]),
          F(NormDenominator, LREAL[3]),
          F(State, LREAL[2]),
          F(GainInverseValid, BOOL),
          F(GainInverse, LREAL),
          F(InOld, REAL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(CheckedWhileUnlocked, BOOL),
          F(DisabledWhileLocked, BOOL),
          F(LockOld, UDINT),
          F(RecordWritePending, BOOL),
          F(SystemReferenceRecord, SystemReferenceRecordType),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(Busy, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// State is a plain LREAL, not an array of one: LREAL and LREAL[1] both take 8 bytes, yet the type
// check keeps them apart. Hold sits between PresetOut and Busy.
std::vector<Field> FieldsOfIntegrator() {
  using T = KorvanIntegratorInstance;
  return {F(Gain, REAL),
          F(In, REAL),
          F(OutPreset, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(SystemReference, ADDRESS),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(GainUsed, REAL),
          F(NormNumerator, LREAL[2]),
          F(NormDenominator, LREAL[2]),
          F(State, LREAL),
          F(OutPresetUsed, REAL),
          F(PresetOutOld, BOOL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(CheckedWhileUnlocked, BOOL),
          F(DisabledWhileLocked, BOOL),
          F(LockOld, UDINT),
          F(RecordWritePending, BOOL),
          F(SystemReferenceRecord, SystemReferenceRecordType),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(PresetOut, BOOL),
          F(Hold, BOOL),
          F(Busy, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// NumeratorUsed and DenominatorUsed are LREAL[6], 48 bytes each, although the inputs they are
// named after are REAL[6] with 24 bytes. State has one element fewer than the coefficient arrays.
// RecordWritePending stands before LockOld, while the other records that have both put LockOld
// first, so this part must not be aligned with them.
std::vector<Field> FieldsOfTransferFcn() {
  using T = KorvanTransferFcnInstance;
  return {F(Numerator, REAL[6]),
          F(Denominator, REAL[6]),
          F(SystemType, DINT),
          F(In, REAL),
          F(OutPreset, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(SystemReference, ADDRESS),
          F(CycleTime, REAL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(CheckedWhileUnlocked, BOOL),
          F(DisabledWhileLocked, BOOL),
          F(ParametersValid, BOOL),
          F(NumeratorUsed, LREAL[6]),
          F(DenominatorUsed, LREAL[6]),
          F(SystemTypeUsed, DINT),
          F(RecordWritePending, BOOL),
          F(LockOld, UDINT),
          F(Order, USINT),
          F(GainInverseValid, BOOL),
          F(GainInverse, LREAL),
          F(NormNumerator, LREAL[6]),
          F(NormDenominator, LREAL[6]),
          F(State, LREAL[5]),
          F(OutPresetUsed, REAL),
          F(PresetPending, BOOL),
          F(PresetOutOld, BOOL),
          F(SystemReferenceRecord, SystemReferenceRecordType),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(PresetOut, BOOL),
          F(Busy, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// DelayLine is embedded by value and its only address, Buffer, lies inside it. No field of this
// list is therefore matched by the address checks; they reach Buffer through the separate
// TimeDelayData entry in kRecords.
std::vector<Field> FieldsOfTimeDelay() {
  using T = KorvanTimeDelayInstance;
  return {F(DelayTime, REAL),
          F(In, REAL),
          F(InitialValue, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(CycleTime, REAL),
          F(DelayTimeUsed, REAL),
          F(ParametersValid, BOOL),
          F(InitialValueUsed, REAL),
          F(EnableOld, BOOL),
          F(DelayLine, TimeDelayData),
          F(Enable, BOOL),
          F(Active, BOOL),
          F(Error, BOOL)};
}

// The first four inputs repeat the fields of PIDParameters in the same order, and ParametersUsed
// holds that type as one 16-byte block of four REALs. MinOutUsed comes before MaxOutUsed here,
// unlike in the limiter record. ManualActive closes the list, after UpdateDone.
std::vector<Field> FieldsOfPID() {
  using T = KorvanPIDInstance;
  return {F(Gain, REAL),
          F(IntegrationTime, REAL),
          F(DerivativeTime, REAL),
          F(FilterTime, REAL),
          F(MinOut, REAL),
          F(MaxOut, REAL),
          F(SetValue, REAL),
          F(ActValue, REAL),
          F(IntegrationPreset, REAL),
          F(ManualOut, REAL),
          F(ExternalLimit, DINT),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(ControlError, REAL),
          F(ProportionalPart, REAL),
          F(IntegrationPart, REAL),
          F(DerivativePart, REAL),
          F(LimitState, DINT),
          F(SystemReference, ADDRESS),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(ParametersUsed, PIDParameters),
          F(MinOutUsed, REAL),
          F(MaxOutUsed, REAL),
          F(InvertUsed, BOOL),
          F(CurrentError, REAL),
          F(PreviousError, REAL),
          F(ControllerOut, REAL),
          F(LimitDirection, DINT),
          F(PresetValueUsed, REAL),
          F(PresetDone, BOOL),
          F(PresetIntegrationOld, BOOL),
          F(ManualOld, BOOL),
          F(AlgorithmStatus, DINT),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(CheckedWhileUnlocked, BOOL),
          F(DisabledWhileLocked, BOOL),
          F(LockOld, UDINT),
          F(RecordWritePending, BOOL),
          F(SystemReferenceRecord, SystemReferenceRecordType),
          F(Enable, BOOL),
          F(Invert, BOOL),
          F(Update, BOOL),
          F(PresetIntegration, BOOL),
          F(Hold, BOOL),
          F(Manual, BOOL),
          F(Busy, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL),
          F(ManualActive, BOOL)};
}

// TuningState is a one-byte USINT here but a DINT in the step tuning record, so equal names do not
// mean equal types. SumTime is LREAL although OutSum just before it is REAL. The four arrays of
// extremes and their times each take 16 bytes.
std::vector<Field> FieldsOfOscillationTuning() {
  using T = KorvanOscillationTuningInstance;
  return {F(SetValue, REAL),
          F(MinOut, REAL),
          F(MaxOut, REAL),
          F(ActValue, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(Quality, REAL),
          F(Gain, REAL),
          F(IntegrationTime, REAL),
          F(DerivativeTime, REAL),
          F(FilterTime, REAL),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(TuningState, USINT),
          F(CriticalGain, REAL),
          F(CriticalPeriod, REAL),
          F(CycleIndex, USINT),
          F(Attempt, USINT),
          F(RelayHigh, REAL),
          F(RelayLow, REAL),
          F(SetValueUsed, REAL),
          F(MeanOut, REAL),
          F(MaxTimes, REAL[4]),
          F(MinTimes, REAL[4]),
          F(Maxima, REAL[4]),
          F(Minima, REAL[4]),
          F(ElapsedTime, REAL),
          F(StartActValue, REAL),
          F(NormError, REAL),
          F(MeanAmplitude, REAL),
          F(MeanCenter, REAL),
          F(MeanMax, REAL),
          F(MeanMin, REAL),
          F(AmplitudeRatio, REAL),
          F(RelayAmplitude, REAL),
          F(Direction, SINT),
          F(StartOld, BOOL),
          F(Hysteresis, REAL),
          F(MinOutUsed, REAL),
          F(MaxOutUsed, REAL),
          F(QualityFactor, REAL),
          F(DerivativeTimeFound, REAL),
          F(IntegrationTimeFound, REAL),
          F(GainFound, REAL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(OutSum, REAL),
          F(SumTime, LREAL),
          F(Enable, BOOL),
          F(Invert, BOOL),
          F(Update, BOOL),
          F(Start, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL),
          F(TuningActive, BOOL),
          F(TuningDone, BOOL)};
}

// SettlingSamples and WindowSamples are two-byte UINTs side by side. They fill four bytes
// together, so the REAL after them can follow without padding. Widening just one of them would
// shift the fields behind it.
std::vector<Field> FieldsOfStepTuning() {
  using T = KorvanStepTuningInstance;
  return {F(SettlingTime, REAL),
          F(MaxStepTime, REAL),
          F(MinActValue, REAL),
          F(MaxActValue, REAL),
          F(ActValue, REAL),
          F(StepHeight, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(Gain, REAL),
          F(IntegrationTime, REAL),
          F(DerivativeTime, REAL),
          F(FilterTime, REAL),
          F(Quality, REAL),
          F(TuningPhase, DINT),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(MinActValueUsed, REAL),
          F(MaxActValueUsed, REAL),
          F(MaxStepTimeUsed, REAL),
          F(StepHeightUsed, REAL),
          F(TuningState, DINT),
          F(StepTime, REAL),
          F(ResponseArea, REAL),
          F(SettledValue, REAL),
          F(SumTimeConstant, REAL),
          F(ProcessGain, REAL),
          F(Residual, REAL),
          F(LineParameters, REAL[2]),
          F(Covariance, REAL[3]),
          F(PrevActValue, REAL),
          F(SettlingTimeUsed, REAL),
          F(SettlingSamples, UINT),
          F(WindowSamples, UINT),
          F(MaxResidual, REAL),
          F(StartOld, BOOL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(DriftRate, REAL),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(Start, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL),
          F(TuningActive, BOOL),
          F(TuningDone, BOOL)};
}

// The inputs run MinOut, MaxOut, but the Used copies run MaxOutUsed, MinOutUsed. Since all are
// REAL, only the offsets reveal a list written in the wrong order.
std::vector<Field> FieldsOfLimiter() {
  using T = KorvanLimiterInstance;
  return {F(MinOut, REAL),
          F(MaxOut, REAL),
          F(RiseRateLimit, REAL),
          F(FallRateLimit, REAL),
          F(In, REAL),
          F(OutPreset, REAL),
          F(StatusCode, DINT),
          F(Out, REAL),
          F(CycleTime, REAL),
          F(ParametersValid, BOOL),
          F(MaxOutUsed, REAL),
          F(MinOutUsed, REAL),
          F(RiseRateLimitUsed, REAL),
          F(FallRateLimitUsed, REAL),
          F(LimitedIn, REAL),
          F(OutOld, REAL),
          F(UpperBound, REAL),
          F(LowerBound, REAL),
          F(PresetOutOld, BOOL),
          F(UpdateOld, BOOL),
          F(EnableOld, BOOL),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(PresetOut, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// Read the list row by row, left to right, since the order check follows that sequence and not the
// columns. Level 1 has On before Off, while level 3 has Off before On, in the inputs as well as in
// the Used copies.
std::vector<Field> FieldsOfLevelController() {
  using T = KorvanLevelControllerInstance;
  return {F(OutLevel1, REAL),     F(OutLevel2, REAL),
          F(OutLevel3, REAL),     F(Level1On, REAL),
          F(Level1Off, REAL),     F(Level3Off, REAL),
          F(Level3On, REAL),      F(In, REAL),
          F(StatusCode, DINT),    F(Out, REAL),
          F(CycleTime, REAL),     F(ParametersValid, BOOL),
          F(OutLevel1Used, REAL), F(OutLevel2Used, REAL),
          F(OutLevel3Used, REAL), F(Level1OnUsed, REAL),
          F(Level1OffUsed, REAL), F(Level3OffUsed, REAL),
          F(Level3OnUsed, REAL),  F(CurrentLevel, USINT),
          F(UpdateOld, BOOL),     F(EnableOld, BOOL),
          F(Enable, BOOL),        F(Update, BOOL),
          F(Active, BOOL),        F(Error, BOOL),
          F(UpdateDone, BOOL)};
}

// The inputs begin with Mode and have MinPulseWidth before Period; the schedule record begins with
// Period and puts Mode fourth. PulseOut is the last field, behind the status flags.
std::vector<Field> FieldsOfPWM() {
  using T = KorvanPWMInstance;
  return {
      F(Mode, DINT),          F(MinPulseWidth, REAL), F(Period, REAL),          F(DutyCycle, REAL),
      F(StatusCode, DINT),    F(CycleTime, REAL),     F(ParametersValid, BOOL), F(ModeUsed, DINT),
      F(MinPulseTicks, REAL), F(PeriodTicks, REAL),   F(DutyCycleUsed, REAL),   F(OnTicks, REAL),
      F(OffTicks, REAL),      F(PeriodTimer, REAL),   F(OnTicksResidual, REAL), F(UpdateOld, BOOL),
      F(EnableOld, BOOL),     F(Enable, BOOL),        F(Update, BOOL),          F(Active, BOOL),
      F(Error, BOOL),         F(UpdateDone, BOOL),    F(PulseOut, BOOL)};
}

// The widths, the accumulator and the remaining times are all REAL, so a swap among them shows
// only as an offset that falls back. The fields copied from the widths are named PulseWidthUsed
// and MinPauseUsed, the latter without Width.
std::vector<Field> FieldsOfPFM() {
  using T = KorvanPFMInstance;
  return {F(PulseWidth, REAL),    F(MinPauseWidth, REAL),  F(In, REAL),
          F(StatusCode, DINT),    F(CycleTime, REAL),      F(ParametersValid, BOOL),
          F(InLimited, REAL),     F(PulseWidthUsed, REAL), F(MinPauseUsed, REAL),
          F(Accumulator, REAL),   F(PulseThreshold, REAL), F(PauseTime, REAL),
          F(PulseTimeLeft, REAL), F(UpdateOld, BOOL),      F(EnableOld, BOOL),
          F(Enable, BOOL),        F(Update, BOOL),         F(Active, BOOL),
          F(Error, BOOL),         F(UpdateDone, BOOL),     F(PulseOut, BOOL)};
}

// Four of the fields are addresses, so the offsets behind the first one, DutyCycleAddress, depend
// on the pointer width of the target. Channels embeds ChannelTables by value, which adds four more
// addresses; they are checked through that type's own list.
std::vector<Field> FieldsOfPWMSchedule() {
  using T = KorvanPWMScheduleInstance;
  return {F(Period, REAL),
          F(MinPulseWidth, REAL),
          F(MinPauseWidth, REAL),
          F(Mode, DINT),
          F(NumberOfChannels, UINT),
          F(DutyCycleAddress, ADDRESS),
          F(PowerAddress, ADDRESS),
          F(MaxPower, REAL),
          F(StatusCode, DINT),
          F(PulseOutAddress, ADDRESS),
          F(DutyCycleOutAddress, ADDRESS),
          F(TotalPower, REAL),
          F(RequiredPower, REAL),
          F(CycleTime, REAL),
          F(PeriodTicks, REAL),
          F(MinPulseTicks, REAL),
          F(MinPauseTicks, REAL),
          F(MaxPowerUsed, REAL),
          F(ArrangePosition, REAL),
          F(PeriodTimer, REAL),
          F(LimitedPower, REAL),
          F(RequiredPowerSum, REAL),
          F(LimitationFactor, REAL),
          F(EnablePowerLimitationOld, BOOL),
          F(EnableOld, BOOL),
          F(UpdateOld, BOOL),
          F(EnableParametersValid, BOOL),
          F(PowerParametersValid, BOOL),
          F(ParametersValid, BOOL),
          F(ModeUsed, DINT),
          F(Channels, ChannelTables),
          F(Enable, BOOL),
          F(Update, BOOL),
          F(EnablePowerLimitation, BOOL),
          F(Active, BOOL),
          F(Error, BOOL),
          F(UpdateDone, BOOL),
          F(PowerLimitationActive, BOOL),
          F(PowerLimited, BOOL)};
}

// Four REALs make 16 bytes. PauseTicks comes last, after StartPauseTicks, and no type mismatch
// would betray a change of that order.
std::vector<Field> FieldsOfChannelPulse() {
  using T = ChannelPulse;
  return {F(PulseTicks, REAL), F(EndPulseTicks, REAL), F(StartPauseTicks, REAL),
          F(PauseTicks, REAL)};
}

// With natural alignment the two UINTs fill bytes 0 to 3. PulseTable then starts at 4 on a 32-bit
// target and at 8 on a 64-bit one, where four padding bytes come before it.
std::vector<Field> FieldsOfChannelTables() {
  using T = ChannelTables;
  return {F(ChannelIndex, UINT),      F(ChannelCount, UINT),  F(PulseTable, ADDRESS),
          F(DutyCycleTable, ADDRESS), F(PowerTable, ADDRESS), F(OutputTable, ADDRESS)};
}

// Name, sizeof and field list are paired by hand, so all three must name the same record. Both
// layout tests walk this table, and a record missing from it would not be checked at all. It is
// filled during static initialization, before the tests run.
const std::vector<Record> kRecords = {
    {"SystemReferenceRecordType", sizeof(SystemReferenceRecordType),
     FieldsOfSystemReferenceRecordType()},
    {"PIDParameters", sizeof(PIDParameters), FieldsOfPIDParameters()},
    {"TimeDelayData", sizeof(TimeDelayData), FieldsOfTimeDelayData()},
    {"KorvanPT1Instance", sizeof(KorvanPT1Instance), FieldsOfPT1()},
    {"KorvanPT2Instance", sizeof(KorvanPT2Instance), FieldsOfPT2()},
    {"KorvanDT1Instance", sizeof(KorvanDT1Instance), FieldsOfDT1()},
    {"KorvanDT2Instance", sizeof(KorvanDT2Instance), FieldsOfDT2()},
    {"KorvanIntegratorInstance", sizeof(KorvanIntegratorInstance), FieldsOfIntegrator()},
    {"KorvanTransferFcnInstance", sizeof(KorvanTransferFcnInstance), FieldsOfTransferFcn()},
    {"KorvanTimeDelayInstance", sizeof(KorvanTimeDelayInstance), FieldsOfTimeDelay()},
    {"KorvanPIDInstance", sizeof(KorvanPIDInstance), FieldsOfPID()},
    {"KorvanOscillationTuningInstance", sizeof(KorvanOscillationTuningInstance),
     FieldsOfOscillationTuning()},
    {"KorvanStepTuningInstance", sizeof(KorvanStepTuningInstance), FieldsOfStepTuning()},
    {"KorvanLimiterInstance", sizeof(KorvanLimiterInstance), FieldsOfLimiter()},
    {"KorvanLevelControllerInstance", sizeof(KorvanLevelControllerInstance),
     FieldsOfLevelController()},
    {"KorvanPWMInstance", sizeof(KorvanPWMInstance), FieldsOfPWM()},
    {"KorvanPFMInstance", sizeof(KorvanPFMInstance), FieldsOfPFM()},
    {"KorvanPWMScheduleInstance", sizeof(KorvanPWMScheduleInstance), FieldsOfPWMSchedule()},
    {"ChannelPulse", sizeof(ChannelPulse), FieldsOfChannelPulse()},
    {"ChannelTables", sizeof(ChannelTables), FieldsOfChannelTables()},
};

#undef F

// Fields that hold an address: as wide as a pointer, which is the Parts' UDINT on 32-bit targets.
const std::set<std::string> kAddressFields = {
    "SystemReference",     "DutyCycleAddress", "PowerAddress", "PulseOutAddress",
    "DutyCycleOutAddress", "Buffer",           "PulseTable",   "DutyCycleTable",
    "PowerTable",          "OutputTable"};

// The expected types in the lists are these same typedefs, so a change of width would alter both
// sides of the type comparison and still match. The fixed numbers here are what catches it.
TEST(Layout, ElementaryTypeSizes) {
  EXPECT_EQ(sizeof(BOOL), 1U);
  EXPECT_EQ(sizeof(USINT), 1U);
  EXPECT_EQ(sizeof(SINT), 1U);
  EXPECT_EQ(sizeof(UINT), 2U);
  EXPECT_EQ(sizeof(DINT), 4U);
  EXPECT_EQ(sizeof(UDINT), 4U);
  EXPECT_EQ(sizeof(REAL), 4U);
  EXPECT_EQ(sizeof(LREAL), 8U);
  // No fixed number here: 4 on a 32-bit target and 8 on a 64-bit one.
  EXPECT_EQ(sizeof(ADDRESS), sizeof(void*));
  // Size does not show the sign: SINT and USINT both take one byte, DINT and UDINT both four.
  EXPECT_TRUE(std::is_signed_v<SINT> && std::is_signed_v<DINT>);
  EXPECT_TRUE(std::is_unsigned_v<USINT> && std::is_unsigned_v<UINT> && std::is_unsigned_v<UDINT>);
  EXPECT_EQ(SystemReferenceTag, -45012);
  // The cast wraps modulo 2 to the power of 32: 4294967296 - 45012 = 4294922284, which is
  // 0xFFFF502C. Both forms are pinned because the tag fields are DINT but may be compared as raw
  // bits.
  EXPECT_EQ(static_cast<std::uint32_t>(SystemReferenceTag), 0xFFFF502CU);
}

// Goes through each record once and carries the end of the previous field along. The trace
// messages add the record and field name to any failure, and the EXPECT checks let the walk go on,
// so one run reports every mismatch.
TEST(Layout, EveryFieldInDeclaredOrderWithItsType) {
  for (const Record& record : kRecords) {
    SCOPED_TRACE(record.name);
    // With an empty list the inner loop would check nothing and pass. ASSERT leaves the whole
    // test, so later records are not examined after such a failure.
    ASSERT_FALSE(record.fields.empty());
    std::size_t end = 0;
    for (const Field& field : record.fields) {
      SCOPED_TRACE(field.name);
      EXPECT_TRUE(field.typeMatches);
      // Greater is allowed because of alignment padding. Were Gain at 4 and IntegrationTime at 0
      // in PIDParameters, Gain would leave end at 8, and 0 >= 8 fails.
      EXPECT_GE(field.offset, end) << "fields out of order or overlapping";
      end = field.offset + field.size;
      // Matched by the exact field name, whatever the record: SystemReference is found,
      // SystemReferenceRecord is not. A new address field has to be added to kAddressFields to get
      // this check.
      if (kAddressFields.count(field.name) != 0) {
        EXPECT_EQ(field.size, sizeof(void*));
      }
    }
    // Less or equal, since a record may end in padding: its size is a multiple of its strictest
    // alignment, while many lists end in single BOOLs.
    EXPECT_LE(end, record.size);
  }
}

#if UINTPTR_MAX == 0xFFFFFFFFU
// Built only where UINTPTR_MAX shows 32-bit pointers; elsewhere the test does not exist, as an
// 8-byte address could not equal a UDINT. There is no scoped trace here, so the message itself
// gives record and field.
TEST(Layout, AddressFieldsAreUdintOn32BitTargets) {
  for (const Record& record : kRecords) {
    for (const Field& field : record.fields) {
      if (kAddressFields.count(field.name) != 0) {
        EXPECT_EQ(field.size, sizeof(UDINT)) << record.name << "." << field.name;
      }
    }
  }
}
#endif

}  // namespace
