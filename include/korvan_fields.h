/*
 * Korvan: the field list of every record, generated from the records of korvan.h
 * by scripts/docs.sh (korvan-records): edit korvan.h, not this file.
 * korvan_records.h includes it and says what the lists hold.
 */
#ifndef KORVAN_FIELDS_H
#define KORVAN_FIELDS_H

/* Each list takes the name of a macro and expands it once per entry, adding no separators, so the
   macro passed in has to supply its own semicolon, comma or operator. This one passes a single
   argument, the record name, while the KORVAN_RECORD_ lists pass four. Pasting the argument onto
   KORVAN_RECORD_ gives the matching field list: PIDParameters leads to
   KORVAN_RECORD_PIDParameters. None of the five records contains another, so they can be expanded
   in this order. The backslashes join each list into one logical line, so a double-slash comment
   inside a list would swallow the entries after it. */
#define KORVAN_MEMBER_RECORDS(X) \
  X(SystemReferenceRecordType)   \
  X(PIDParameters)               \
  X(TimeDelayData)               \
  X(ChannelPulse)                \
  X(ChannelTables)

/* The arguments are field name, type, element count and role, in the order of the record. Member
   is the role used by records that serve inside others; where an instance embeds this one, the
   instance's own entry carries the role Record. StartTag and EndTag enclose the rest, so a field
   added after EndTag would fall outside the pair. Numerator and Denominator hold 6 REAL values
   each, so the 7 entries stand for 17 elements. The transfer elements keep their working
   coefficients as LREAL, and such a value loses precision when it is stored here. */
#define KORVAN_RECORD_SystemReferenceRecordType(X) \
  X(StartTag, DINT, 1, Member)                     \
  X(Valid, BOOL, 1, Member)                        \
  X(Lock, UDINT, 1, Member)                        \
  X(Numerator, REAL, 6, Member)                    \
  X(Denominator, REAL, 6, Member)                  \
  X(SampleTime, REAL, 1, Member)                   \
  X(EndTag, DINT, 1, Member)

/* The four names repeat, in the same order, the first four parameters of both PID instances and
   the four consecutive setting outputs of the three tuning instances. Both PID lists embed this
   record as ParametersUsed, where it is a single entry of count 1: an expansion over the instance
   sees one field of a record type, not four REALs. To reach the values it has to expand this list
   too and qualify the names, since ParametersUsed.Gain and the instance's own Gain are different
   fields. A renamed setting therefore has to be followed through six lists. */
#define KORVAN_RECORD_PIDParameters(X) \
  X(Gain, REAL, 1, Member)             \
  X(IntegrationTime, REAL, 1, Member)  \
  X(DerivativeTime, REAL, 1, Member)   \
  X(FilterTime, REAL, 1, Member)

/* Buffer is an ADDRESS with count 1, so the list describes only the pointer. An expansion that
   prints, compares or copies fields handles the address and not the samples behind it, and a
   field-by-field copy of the record refers to the same memory as its source. The width of an
   ADDRESS follows the platform: the four UDINT fields and RealisedDelay take 20 bytes, after which
   natural alignment puts Buffer at offset 20 with 4-byte addresses, but at offset 24 with 8-byte
   addresses, for a record of 24 or 32 bytes. */
#define KORVAN_RECORD_TimeDelayData(X) \
  X(FillCount, UDINT, 1, Member)       \
  X(WriteIndex, UDINT, 1, Member)      \
  X(SampleCount, UDINT, 1, Member)     \
  X(Capacity, UDINT, 1, Member)        \
  X(RealisedDelay, REAL, 1, Member)    \
  X(Buffer, ADDRESS, 1, Member)

/* No list uses this record as a field type; ChannelTables holds its tables as untyped ADDRESS
   fields, so the element type of a table cannot be read from its entry. Four REALs give 16 bytes
   without padding: in an array of these records, element 2 begins at byte 32 and its PauseTicks
   lies at byte 44. Adding or reordering a field shifts those positions for code that steps through
   the memory by size. REAL can hold fractions of a tick, and it represents whole numbers exactly
   up to 16777216. */
#define KORVAN_RECORD_ChannelPulse(X) \
  X(PulseTicks, REAL, 1, Member)      \
  X(EndPulseTicks, REAL, 1, Member)   \
  X(StartPauseTicks, REAL, 1, Member) \
  X(PauseTicks, REAL, 1, Member)

/* The scheduling instance embeds this record as Channels. The four tables are bare addresses, so
   their length is not part of the list; ChannelCount is the count kept next to them and has the
   same UINT type as the instance's NumberOfChannels. A UINT ends at 65535 and then wraps to 0,
   which matters for a loop that advances ChannelIndex up to a bound of that size. With natural
   alignment the two UINT fields take 4 bytes, and 8-byte addresses then need 4 bytes of padding,
   giving 40 bytes against 20 with 4-byte addresses. */
#define KORVAN_RECORD_ChannelTables(X)  \
  X(ChannelIndex, UINT, 1, Member)      \
  X(ChannelCount, UINT, 1, Member)      \
  X(PulseTable, ADDRESS, 1, Member)     \
  X(DutyCycleTable, ADDRESS, 1, Member) \
  X(PowerTable, ADDRESS, 1, Member)     \
  X(OutputTable, ADDRESS, 1, Member)

/* Roles are not grouped by position: Invert is a Parameter but stands near the end among the BOOL
   fields, so select by the fourth argument and not by a range of entries. Lock handling shows as a
   set: the instance lists that embed SystemReferenceRecord also carry LockOld,
   CheckedWhileUnlocked, DisabledWhileLocked, RecordWritePending and the output Busy, and the
   others have none of these. LockOld has the UDINT type of the record's Lock. SystemReference is a
   plain address, so a field-by-field copy of an instance keeps the address of its source. */
#define KORVAN_RECORD_KorvanPIDInstance(X)                       \
  X(Gain, REAL, 1, Parameter)                                    \
  X(IntegrationTime, REAL, 1, Parameter)                         \
  X(DerivativeTime, REAL, 1, Parameter)                          \
  X(FilterTime, REAL, 1, Parameter)                              \
  X(MinOut, REAL, 1, Parameter)                                  \
  X(MaxOut, REAL, 1, Parameter)                                  \
  X(SetValue, REAL, 1, Input)                                    \
  X(ActValue, REAL, 1, Input)                                    \
  X(IntegrationPreset, REAL, 1, Input)                           \
  X(ManualOut, REAL, 1, Input)                                   \
  X(ExternalLimit, DINT, 1, Input)                               \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(ControlError, REAL, 1, Output)                               \
  X(ProportionalPart, REAL, 1, Output)                           \
  X(IntegrationPart, REAL, 1, Output)                            \
  X(DerivativePart, REAL, 1, Output)                             \
  X(LimitState, DINT, 1, Output)                                 \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(ParametersUsed, PIDParameters, 1, Internal)                  \
  X(MinOutUsed, REAL, 1, Internal)                               \
  X(MaxOutUsed, REAL, 1, Internal)                               \
  X(InvertUsed, BOOL, 1, Internal)                               \
  X(CurrentError, REAL, 1, Internal)                             \
  X(PreviousError, REAL, 1, Internal)                            \
  X(ControllerOut, REAL, 1, Internal)                            \
  X(LimitDirection, DINT, 1, Internal)                           \
  X(PresetValueUsed, REAL, 1, Internal)                          \
  X(PresetDone, BOOL, 1, Internal)                               \
  X(PresetIntegrationOld, BOOL, 1, Internal)                     \
  X(ManualOld, BOOL, 1, Internal)                                \
  X(AlgorithmStatus, DINT, 1, Internal)                          \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(DerivativeCycleTime, REAL, 1, Internal)                      \
  X(DerivativeGain, REAL, 1, Internal)                           \
  X(DerivativePole, LREAL, 1, Internal)                          \
  X(StandingCode, DINT, 1, Internal)                             \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Invert, BOOL, 1, Parameter)                                  \
  X(Update, BOOL, 1, Input)                                      \
  X(PresetIntegration, BOOL, 1, Input)                           \
  X(Hold, BOOL, 1, Input)                                        \
  X(Manual, BOOL, 1, Input)                                      \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)                                 \
  X(ManualActive, BOOL, 1, Output)

/* Compared with the KorvanPIDInstance list, PreviousError, AlgorithmStatus and DerivativeCycleTime
   are gone and 13 entries are new, which takes 56 entries to 66. The three extra parameters sit
   before SetValue and move it from place 7 to place 10, so the two lists may be matched by name
   but not by position. IntegralState is LREAL, which keeps small increments: near 1000 a REAL
   steps by about 0.00006, so adding 0.00002 to it would change nothing, while an LREAL still
   records it. PreviousSetValue and PreviousActValue are kept apart here instead of one previous
   error. */
#define KORVAN_RECORD_KorvanPID2DOFInstance(X)                   \
  X(Gain, REAL, 1, Parameter)                                    \
  X(IntegrationTime, REAL, 1, Parameter)                         \
  X(DerivativeTime, REAL, 1, Parameter)                          \
  X(FilterTime, REAL, 1, Parameter)                              \
  X(MinOut, REAL, 1, Parameter)                                  \
  X(MaxOut, REAL, 1, Parameter)                                  \
  X(ProportionalWeight, REAL, 1, Parameter)                      \
  X(DerivativeWeight, REAL, 1, Parameter)                        \
  X(ErrorDeadBand, REAL, 1, Parameter)                           \
  X(SetValue, REAL, 1, Input)                                    \
  X(ActValue, REAL, 1, Input)                                    \
  X(FeedForward, REAL, 1, Input)                                 \
  X(IntegrationPreset, REAL, 1, Input)                           \
  X(ManualOut, REAL, 1, Input)                                   \
  X(ExternalLimit, DINT, 1, Input)                               \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(ControlError, REAL, 1, Output)                               \
  X(ProportionalPart, REAL, 1, Output)                           \
  X(IntegrationPart, REAL, 1, Output)                            \
  X(DerivativePart, REAL, 1, Output)                             \
  X(LimitState, DINT, 1, Output)                                 \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(ParametersUsed, PIDParameters, 1, Internal)                  \
  X(MinOutUsed, REAL, 1, Internal)                               \
  X(MaxOutUsed, REAL, 1, Internal)                               \
  X(ProportionalWeightUsed, REAL, 1, Internal)                   \
  X(DerivativeWeightUsed, REAL, 1, Internal)                     \
  X(ErrorDeadBandUsed, REAL, 1, Internal)                        \
  X(InvertUsed, BOOL, 1, Internal)                               \
  X(IntegralGain, REAL, 1, Internal)                             \
  X(DerivativeGain, REAL, 1, Internal)                           \
  X(DerivativePole, LREAL, 1, Internal)                          \
  X(ConstantsCycleTime, REAL, 1, Internal)                       \
  X(IntegralState, LREAL, 1, Internal)                           \
  X(CurrentError, REAL, 1, Internal)                             \
  X(PreviousSetValue, REAL, 1, Internal)                         \
  X(PreviousActValue, REAL, 1, Internal)                         \
  X(ControllerOut, REAL, 1, Internal)                            \
  X(LimitDirection, DINT, 1, Internal)                           \
  X(PresetValueUsed, REAL, 1, Internal)                          \
  X(PresetDone, BOOL, 1, Internal)                               \
  X(PresetIntegrationOld, BOOL, 1, Internal)                     \
  X(ManualOld, BOOL, 1, Internal)                                \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(StandingCode, DINT, 1, Internal)                             \
  X(HistoryStarted, BOOL, 1, Internal)                           \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Invert, BOOL, 1, Parameter)                                  \
  X(Update, BOOL, 1, Input)                                      \
  X(PresetIntegration, BOOL, 1, Input)                           \
  X(Hold, BOOL, 1, Input)                                        \
  X(Manual, BOOL, 1, Input)                                      \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)                                 \
  X(ManualActive, BOOL, 1, Output)

/* A name does not settle a role or a type. SetValue is a Parameter here but an Input of the PID
   instances, Gain is an Output here but a Parameter there, and TuningState is USINT here but DINT
   in the step tuning list. The count matters as well: five arrays of 4, five of 5 and one of 12
   turn 93 entries into 139 elements. The five Lag arrays share the length 5, so resize them
   together; two of them are UDINT and three REAL. Direction and ChangeDirection are SINT and can
   hold negative values, which the USINT counters cannot. */
#define KORVAN_RECORD_KorvanOscillationTuningInstance(X) \
  X(SetValue, REAL, 1, Parameter)                        \
  X(MinOut, REAL, 1, Parameter)                          \
  X(MaxOut, REAL, 1, Parameter)                          \
  X(ActValue, REAL, 1, Input)                            \
  X(StatusCode, DINT, 1, Output)                         \
  X(Out, REAL, 1, Output)                                \
  X(Quality, REAL, 1, Output)                            \
  X(Gain, REAL, 1, Output)                               \
  X(IntegrationTime, REAL, 1, Output)                    \
  X(DerivativeTime, REAL, 1, Output)                     \
  X(FilterTime, REAL, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                        \
  X(ParametersValid, BOOL, 1, Internal)                  \
  X(TuningState, USINT, 1, Internal)                     \
  X(CriticalGain, REAL, 1, Internal)                     \
  X(CriticalPeriod, REAL, 1, Internal)                   \
  X(CycleIndex, USINT, 1, Internal)                      \
  X(Attempt, USINT, 1, Internal)                         \
  X(RelayHigh, REAL, 1, Internal)                        \
  X(RelayLow, REAL, 1, Internal)                         \
  X(SetValueUsed, REAL, 1, Internal)                     \
  X(MeanOut, REAL, 1, Internal)                          \
  X(MaxTimes, REAL, 4, Internal)                         \
  X(MinTimes, REAL, 4, Internal)                         \
  X(Maxima, REAL, 4, Internal)                           \
  X(Minima, REAL, 4, Internal)                           \
  X(ElapsedTime, REAL, 1, Internal)                      \
  X(StartActValue, REAL, 1, Internal)                    \
  X(NormError, REAL, 1, Internal)                        \
  X(MeanAmplitude, REAL, 1, Internal)                    \
  X(MeanCenter, REAL, 1, Internal)                       \
  X(MeanMax, REAL, 1, Internal)                          \
  X(MeanMin, REAL, 1, Internal)                          \
  X(AmplitudeRatio, REAL, 1, Internal)                   \
  X(RelayAmplitude, REAL, 1, Internal)                   \
  X(Direction, SINT, 1, Internal)                        \
  X(StartOld, BOOL, 1, Internal)                         \
  X(Hysteresis, REAL, 1, Internal)                       \
  X(MinOutUsed, REAL, 1, Internal)                       \
  X(MaxOutUsed, REAL, 1, Internal)                       \
  X(QualityFactor, REAL, 1, Internal)                    \
  X(DerivativeTimeFound, REAL, 1, Internal)              \
  X(IntegrationTimeFound, REAL, 1, Internal)             \
  X(GainFound, REAL, 1, Internal)                        \
  X(UpdateOld, BOOL, 1, Internal)                        \
  X(EnableOld, BOOL, 1, Internal)                        \
  X(OutSum, REAL, 1, Internal)                           \
  X(SumTime, LREAL, 1, Internal)                         \
  X(PrevValue, REAL, 1, Internal)                        \
  X(ChangeDirection, SINT, 1, Internal)                  \
  X(Samples, UDINT, 1, Internal)                         \
  X(Reversals, UDINT, 1, Internal)                       \
  X(ReversalSum, LREAL, 1, Internal)                     \
  X(NoiseLevel, REAL, 1, Internal)                       \
  X(BandWidenings, USINT, 1, Internal)                   \
  X(CycleRestarts, USINT, 1, Internal)                   \
  X(CycleEnds, REAL, 4, Internal)                        \
  X(RecordingStart, REAL, 1, Internal)                   \
  X(LongestCycle, REAL, 1, Internal)                     \
  X(MissingTime, REAL, 1, Internal)                      \
  X(LongestMissing, REAL, 1, Internal)                   \
  X(ValueBefore, REAL, 1, Internal)                      \
  X(CandidateMax, REAL, 1, Internal)                     \
  X(CandidateMaxTime, REAL, 1, Internal)                 \
  X(CandidateMin, REAL, 1, Internal)                     \
  X(CandidateMinTime, REAL, 1, Internal)                 \
  X(CandidateOut, REAL, 1, Internal)                     \
  X(Outliers, UDINT, 1, Internal)                        \
  X(CandidateCycle, USINT, 1, Internal)                  \
  X(OutlierCandidate, BOOL, 1, Internal)                 \
  X(BandForDisturbance, BOOL, 1, Internal)               \
  X(EvaluatedOutSum, REAL, 1, Internal)                  \
  X(CycleDeadline, REAL, 1, Internal)                    \
  X(StandingCode, DINT, 1, Internal)                     \
  X(LagValues, REAL, 5, Internal)                        \
  X(LagSamples, UDINT, 5, Internal)                      \
  X(LagReversals, UDINT, 5, Internal)                    \
  X(LagChanges, REAL, 5, Internal)                       \
  X(LagReversalSums, REAL, 5, Internal)                  \
  X(SwitchTime, REAL, 1, Internal)                       \
  X(TurnDelay, REAL, 1, Internal)                        \
  X(DepartureTimes, REAL, 12, Internal)                  \
  X(NextDeparture, REAL, 1, Internal)                    \
  X(Departures, USINT, 1, Internal)                      \
  X(Enable, BOOL, 1, Input)                              \
  X(Invert, BOOL, 1, Parameter)                          \
  X(Update, BOOL, 1, Input)                              \
  X(Start, BOOL, 1, Input)                               \
  X(Active, BOOL, 1, Output)                             \
  X(Error, BOOL, 1, Output)                              \
  X(UpdateDone, BOOL, 1, Output)                         \
  X(TuningActive, BOOL, 1, Output)                       \
  X(TuningDone, BOOL, 1, Output)

/* The 67 entries stand for 105 elements, 32 of them in StepRecord, which alone takes 128 bytes.
   Some lengths depend on each other: Covariance has 3 values beside 2 LineParameters, the number
   of distinct entries in a symmetric 2 by 2 matrix (2 * 3 / 2), so changing one length means
   checking the other. SettlingSamples and WindowSamples are UINT and end at 65535, about 65.5
   seconds if one sample is taken per millisecond, whereas the other sample counters are UDINT.
   StepHeight is a Parameter placed after the input ActValue, so the order does not separate the
   roles. */
#define KORVAN_RECORD_KorvanStepTuningInstance(X) \
  X(SettlingTime, REAL, 1, Parameter)             \
  X(MaxStepTime, REAL, 1, Parameter)              \
  X(MinActValue, REAL, 1, Parameter)              \
  X(MaxActValue, REAL, 1, Parameter)              \
  X(ActValue, REAL, 1, Input)                     \
  X(StepHeight, REAL, 1, Parameter)               \
  X(StatusCode, DINT, 1, Output)                  \
  X(Out, REAL, 1, Output)                         \
  X(Gain, REAL, 1, Output)                        \
  X(IntegrationTime, REAL, 1, Output)             \
  X(DerivativeTime, REAL, 1, Output)              \
  X(FilterTime, REAL, 1, Output)                  \
  X(Quality, REAL, 1, Output)                     \
  X(TuningPhase, DINT, 1, Output)                 \
  X(CycleTime, REAL, 1, Internal)                 \
  X(ParametersValid, BOOL, 1, Internal)           \
  X(MinActValueUsed, REAL, 1, Internal)           \
  X(MaxActValueUsed, REAL, 1, Internal)           \
  X(MaxStepTimeUsed, REAL, 1, Internal)           \
  X(StepHeightUsed, REAL, 1, Internal)            \
  X(TuningState, DINT, 1, Internal)               \
  X(StepTime, REAL, 1, Internal)                  \
  X(ResponseArea, REAL, 1, Internal)              \
  X(SettledValue, REAL, 1, Internal)              \
  X(SumTimeConstant, REAL, 1, Internal)           \
  X(ProcessGain, REAL, 1, Internal)               \
  X(Residual, REAL, 1, Internal)                  \
  X(LineParameters, REAL, 2, Internal)            \
  X(Covariance, REAL, 3, Internal)                \
  X(PrevActValue, REAL, 1, Internal)              \
  X(SettlingTimeUsed, REAL, 1, Internal)          \
  X(SettlingSamples, UINT, 1, Internal)           \
  X(WindowSamples, UINT, 1, Internal)             \
  X(MaxResidual, REAL, 1, Internal)               \
  X(StartOld, BOOL, 1, Internal)                  \
  X(UpdateOld, BOOL, 1, Internal)                 \
  X(EnableOld, BOOL, 1, Internal)                 \
  X(DriftRate, REAL, 1, Internal)                 \
  X(OlderActValue, REAL, 1, Internal)             \
  X(PendingRegressor, REAL, 1, Internal)          \
  X(PrevMaxResidual, REAL, 1, Internal)           \
  X(MeasuredSamples, UDINT, 1, Internal)          \
  X(MissingSamples, UDINT, 1, Internal)           \
  X(LongestGap, UDINT, 1, Internal)               \
  X(Outliers, UDINT, 1, Internal)                 \
  X(SpreadSum, REAL, 1, Internal)                 \
  X(SpreadPairs, UDINT, 1, Internal)              \
  X(LineOrigin, REAL, 1, Internal)                \
  X(LineSums, LREAL, 5, Internal)                 \
  X(StepRecord, REAL, 32, Internal)               \
  X(RecordSpacing, UDINT, 1, Internal)            \
  X(RecordCycles, UDINT, 1, Internal)             \
  X(ResponseMax, REAL, 1, Internal)               \
  X(ResponseMin, REAL, 1, Internal)               \
  X(Response, REAL, 1, Internal)                  \
  X(DeadTime, REAL, 1, Internal)                  \
  X(LagTime, REAL, 1, Internal)                   \
  X(NoisyRest, BOOL, 1, Internal)                 \
  X(StandingCode, DINT, 1, Internal)              \
  X(Enable, BOOL, 1, Input)                       \
  X(Update, BOOL, 1, Input)                       \
  X(Start, BOOL, 1, Input)                        \
  X(Active, BOOL, 1, Output)                      \
  X(Error, BOOL, 1, Output)                       \
  X(UpdateDone, BOOL, 1, Output)                  \
  X(TuningActive, BOOL, 1, Output)                \
  X(TuningDone, BOOL, 1, Output)

/* StepTuning and OscillationTuning are Parameters of type ADDRESS: the list names neither the type
   behind them nor who owns it, and an expansion that shows values shows two addresses. Several
   fields appear with another role elsewhere: ProcessGain, LagTime and DeadTime are Internal in the
   step tuning list and NoiseLevel is Internal in the oscillation tuning list, but all four are
   Outputs here. ProportionalWeight and DerivativeWeight are Outputs here and Parameters of
   KorvanPID2DOFInstance. There is no ActValue and no Out, so generic code must not expect these
   names in each instance. */
#define KORVAN_RECORD_KorvanRobustTuningInstance(X) \
  X(StepTuning, ADDRESS, 1, Parameter)              \
  X(OscillationTuning, ADDRESS, 1, Parameter)       \
  X(MaxOutNoise, REAL, 1, Parameter)                \
  X(StatusCode, DINT, 1, Output)                    \
  X(Gain, REAL, 1, Output)                          \
  X(IntegrationTime, REAL, 1, Output)               \
  X(DerivativeTime, REAL, 1, Output)                \
  X(FilterTime, REAL, 1, Output)                    \
  X(ProportionalWeight, REAL, 1, Output)            \
  X(DerivativeWeight, REAL, 1, Output)              \
  X(MaxSensitivity, REAL, 1, Output)                \
  X(OutNoise, REAL, 1, Output)                      \
  X(NoiseLevel, REAL, 1, Output)                    \
  X(ProcessGain, REAL, 1, Output)                   \
  X(LagTime, REAL, 1, Output)                       \
  X(DeadTime, REAL, 1, Output)                      \
  X(ModelCode, DINT, 1, Output)                     \
  X(CycleTime, REAL, 1, Internal)                   \
  X(ParametersValid, BOOL, 1, Internal)             \
  X(NoiseBound, REAL, 1, Internal)                  \
  X(SettingCode, DINT, 1, Internal)                 \
  X(UpdateOld, BOOL, 1, Internal)                   \
  X(EnableOld, BOOL, 1, Internal)                   \
  X(StandingCode, DINT, 1, Internal)                \
  X(Enable, BOOL, 1, Input)                         \
  X(Update, BOOL, 1, Input)                         \
  X(Integrating, BOOL, 1, Parameter)                \
  X(Active, BOOL, 1, Output)                        \
  X(Error, BOOL, 1, Output)                         \
  X(UpdateDone, BOOL, 1, Output)

/* OutPreset and PresetOut are easily confused: the first is the REAL value, the second the BOOL
   command, and their internal partners are OutPresetUsed and PresetOutOld. The four coefficient
   arrays have 2 LREAL entries, one more than the degree of a first-order polynomial, while the
   arrays of SystemReferenceRecordType have room for 6 REALs. State also has 2 entries here, so its
   length cannot be derived as the coefficient count minus one. GainInverse belongs with
   GainInverseValid: the number alone does not tell whether it may be used, and a reciprocal has no
   finite value for 0. */
#define KORVAN_RECORD_KorvanPT1Instance(X)                       \
  X(Gain, REAL, 1, Parameter)                                    \
  X(TimeConstant, REAL, 1, Parameter)                            \
  X(In, REAL, 1, Input)                                          \
  X(OutPreset, REAL, 1, Input)                                   \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(GainUsed, REAL, 1, Internal)                                 \
  X(TimeConstantUsed, REAL, 1, Internal)                         \
  X(ContNumerator, LREAL, 2, Internal)                           \
  X(ContDenominator, LREAL, 2, Internal)                         \
  X(NormNumerator, LREAL, 2, Internal)                           \
  X(NormDenominator, LREAL, 2, Internal)                         \
  X(State, LREAL, 2, Internal)                                   \
  X(OutPresetUsed, REAL, 1, Internal)                            \
  X(GainInverse, LREAL, 1, Internal)                             \
  X(GainInverseValid, BOOL, 1, Internal)                         \
  X(PresetOutOld, BOOL, 1, Internal)                             \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(LastGoodIn, REAL, 1, Internal)                               \
  X(StandingCode, DINT, 1, Internal)                             \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Update, BOOL, 1, Input)                                      \
  X(PresetOut, BOOL, 1, Input)                                   \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)

/* This is the KorvanPT1Instance list with a second time constant and its Used copy, 38 entries
   instead of 36, and with coefficient arrays of 3. Three is what a second-order polynomial needs:
   the product (1 + 2s)(1 + 3s) is 1 + 5s + 6s^2, with the coefficients 1, 5 and 6. The list does
   not say which end of the array holds the highest power. State keeps its 2 entries, so an
   expansion has to take each length from the entry and must not scale all arrays by the same
   factor. */
#define KORVAN_RECORD_KorvanPT2Instance(X)                       \
  X(Gain, REAL, 1, Parameter)                                    \
  X(TimeConstant1, REAL, 1, Parameter)                           \
  X(TimeConstant2, REAL, 1, Parameter)                           \
  X(In, REAL, 1, Input)                                          \
  X(OutPreset, REAL, 1, Input)                                   \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(GainUsed, REAL, 1, Internal)                                 \
  X(TimeConstant1Used, REAL, 1, Internal)                        \
  X(TimeConstant2Used, REAL, 1, Internal)                        \
  X(ContNumerator, LREAL, 3, Internal)                           \
  X(ContDenominator, LREAL, 3, Internal)                         \
  X(NormNumerator, LREAL, 3, Internal)                           \
  X(NormDenominator, LREAL, 3, Internal)                         \
  X(State, LREAL, 2, Internal)                                   \
  X(OutPresetUsed, REAL, 1, Internal)                            \
  X(GainInverse, LREAL, 1, Internal)                             \
  X(GainInverseValid, BOOL, 1, Internal)                         \
  X(PresetOutOld, BOOL, 1, Internal)                             \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(LastGoodIn, REAL, 1, Internal)                               \
  X(StandingCode, DINT, 1, Internal)                             \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Update, BOOL, 1, Input)                                      \
  X(PresetOut, BOOL, 1, Input)                                   \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)

/* The four preset entries of the KorvanPT1Instance list (OutPreset, OutPresetUsed, PresetOut and
   PresetOutOld) do not occur here and InOld is added, so 36 entries become 33. Code written for
   both elements has to treat the preset as optional. GainInverseValid stands before GainInverse
   here and after it in the PT1 and PT2 lists, so a positional initialiser cannot be carried over
   from one to the other. InOld and LastGoodIn are both REAL and both derive their names from In,
   but they are separate fields and neither stands in for the other. */
#define KORVAN_RECORD_KorvanDT1Instance(X)                       \
  X(Gain, REAL, 1, Parameter)                                    \
  X(TimeConstant, REAL, 1, Parameter)                            \
  X(In, REAL, 1, Input)                                          \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(GainUsed, REAL, 1, Internal)                                 \
  X(TimeConstantUsed, REAL, 1, Internal)                         \
  X(ContNumerator, LREAL, 2, Internal)                           \
  X(ContDenominator, LREAL, 2, Internal)                         \
  X(NormNumerator, LREAL, 2, Internal)                           \
  X(NormDenominator, LREAL, 2, Internal)                         \
  X(State, LREAL, 2, Internal)                                   \
  X(GainInverseValid, BOOL, 1, Internal)                         \
  X(GainInverse, LREAL, 1, Internal)                             \
  X(InOld, REAL, 1, Internal)                                    \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(LastGoodIn, REAL, 1, Internal)                               \
  X(StandingCode, DINT, 1, Internal)                             \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Update, BOOL, 1, Input)                                      \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)

/* The step from KorvanDT1Instance is the same as from PT1 to PT2: one more time constant with its
   Used copy, and 3 coefficients per array instead of 2. Field order affects the size of the
   record. GainInverseValid comes directly after the LREAL array State and directly before the
   LREAL GainInverse, so with a one-byte BOOL and 8-byte alignment 7 bytes of padding lie between
   the two. Offsets are best taken from the compiler rather than by adding up field sizes, and a
   byte-wise comparison of two instances would include the padding. */
#define KORVAN_RECORD_KorvanDT2Instance(X)                       \
  X(Gain, REAL, 1, Parameter)                                    \
  X(TimeConstant1, REAL, 1, Parameter)                           \
  X(TimeConstant2, REAL, 1, Parameter)                           \
  X(In, REAL, 1, Input)                                          \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(GainUsed, REAL, 1, Internal)                                 \
  X(TimeConstant1Used, REAL, 1, Internal)                        \
  X(TimeConstant2Used, REAL, 1, Internal)                        \
  X(ContNumerator, LREAL, 3, Internal)                           \
  X(ContDenominator, LREAL, 3, Internal)                         \
  X(NormNumerator, LREAL, 3, Internal)                           \
  X(NormDenominator, LREAL, 3, Internal)                         \
  X(State, LREAL, 2, Internal)                                   \
  X(GainInverseValid, BOOL, 1, Internal)                         \
  X(GainInverse, LREAL, 1, Internal)                             \
  X(InOld, REAL, 1, Internal)                                    \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(LastGoodIn, REAL, 1, Internal)                               \
  X(StandingCode, DINT, 1, Internal)                             \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Update, BOOL, 1, Input)                                      \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)

/* State has count 1, and the list writes a single value and an array of one element the same way.
   An expansion that declares or indexes fields must therefore agree with the declaration, State or
   State[0]; a size comparison does not reveal a mismatch, because both take 8 bytes. The list has
   no time constant, no continuous coefficient arrays and no inverse gain, which an expansion
   shared with the PT1 element has to allow for. Hold is the one BOOL input without an Old partner;
   Enable, Update and PresetOut each have one. */
#define KORVAN_RECORD_KorvanIntegratorInstance(X)                \
  X(Gain, REAL, 1, Parameter)                                    \
  X(In, REAL, 1, Input)                                          \
  X(OutPreset, REAL, 1, Input)                                   \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(GainUsed, REAL, 1, Internal)                                 \
  X(NormNumerator, LREAL, 2, Internal)                           \
  X(NormDenominator, LREAL, 2, Internal)                         \
  X(State, LREAL, 1, Internal)                                   \
  X(OutPresetUsed, REAL, 1, Internal)                            \
  X(PresetOutOld, BOOL, 1, Internal)                             \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(LastGoodIn, REAL, 1, Internal)                               \
  X(StandingCode, DINT, 1, Internal)                             \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Update, BOOL, 1, Input)                                      \
  X(PresetOut, BOOL, 1, Input)                                   \
  X(Hold, BOOL, 1, Input)                                        \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)

/* The number 6 ties several arrays together: Numerator and Denominator, their Used copies, the two
   Norm arrays and the arrays in the embedded SystemReferenceRecordType. State has 5 entries, one
   fewer, so extending the coefficients to 8 would also mean a State of 7 and a change to the
   shared record, which seven other instances embed. The parameters are REAL and the Used copies
   LREAL. Widening adds no digits: 0.1 given as REAL becomes about 0.10000000149 as LREAL, so
   comparing it with an LREAL constant 0.1 reports a difference. */
#define KORVAN_RECORD_KorvanTransferFcnInstance(X)               \
  X(Numerator, REAL, 6, Parameter)                               \
  X(Denominator, REAL, 6, Parameter)                             \
  X(SystemType, DINT, 1, Parameter)                              \
  X(In, REAL, 1, Input)                                          \
  X(OutPreset, REAL, 1, Input)                                   \
  X(StatusCode, DINT, 1, Output)                                 \
  X(Out, REAL, 1, Output)                                        \
  X(SystemReference, ADDRESS, 1, Output)                         \
  X(CycleTime, REAL, 1, Internal)                                \
  X(UpdateOld, BOOL, 1, Internal)                                \
  X(EnableOld, BOOL, 1, Internal)                                \
  X(CheckedWhileUnlocked, BOOL, 1, Internal)                     \
  X(DisabledWhileLocked, BOOL, 1, Internal)                      \
  X(ParametersValid, BOOL, 1, Internal)                          \
  X(NumeratorUsed, LREAL, 6, Internal)                           \
  X(DenominatorUsed, LREAL, 6, Internal)                         \
  X(SystemTypeUsed, DINT, 1, Internal)                           \
  X(RecordWritePending, BOOL, 1, Internal)                       \
  X(LockOld, UDINT, 1, Internal)                                 \
  X(Order, USINT, 1, Internal)                                   \
  X(GainInverseValid, BOOL, 1, Internal)                         \
  X(GainInverse, LREAL, 1, Internal)                             \
  X(NormNumerator, LREAL, 6, Internal)                           \
  X(NormDenominator, LREAL, 6, Internal)                         \
  X(State, LREAL, 5, Internal)                                   \
  X(OutPresetUsed, REAL, 1, Internal)                            \
  X(PresetPending, BOOL, 1, Internal)                            \
  X(PresetOutOld, BOOL, 1, Internal)                             \
  X(LastGoodIn, REAL, 1, Internal)                               \
  X(StandingCode, DINT, 1, Internal)                             \
  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \
  X(Enable, BOOL, 1, Input)                                      \
  X(Update, BOOL, 1, Input)                                      \
  X(PresetOut, BOOL, 1, Input)                                   \
  X(Busy, BOOL, 1, Output)                                       \
  X(Active, BOOL, 1, Output)                                     \
  X(Error, BOOL, 1, Output)                                      \
  X(UpdateDone, BOOL, 1, Output)

/* This is the one instance list without Update, UpdateOld, UpdateDone and StandingCode, so an
   expansion or helper that expects these fields in each instance does not compile for it.
   DelayTime and InitialValue still have Used copies. DelayLine embeds TimeDelayData as one entry,
   and its counters and buffer address are reached through that record's own list. A delay made of
   whole samples can only be a multiple of the cycle time: with a cycle of 0.01, a delay of 0.025
   falls between 2 samples (0.02) and 3 samples (0.03), so RealisedDelay need not equal
   DelayTimeUsed. */
#define KORVAN_RECORD_KorvanTimeDelayInstance(X) \
  X(DelayTime, REAL, 1, Parameter)               \
  X(In, REAL, 1, Input)                          \
  X(InitialValue, REAL, 1, Parameter)            \
  X(StatusCode, DINT, 1, Output)                 \
  X(Out, REAL, 1, Output)                        \
  X(CycleTime, REAL, 1, Internal)                \
  X(DelayTimeUsed, REAL, 1, Internal)            \
  X(ParametersValid, BOOL, 1, Internal)          \
  X(InitialValueUsed, REAL, 1, Internal)         \
  X(EnableOld, BOOL, 1, Internal)                \
  X(DelayLine, TimeDelayData, 1, Internal)       \
  X(LastGoodIn, REAL, 1, Internal)               \
  X(Enable, BOOL, 1, Input)                      \
  X(Active, BOOL, 1, Output)                     \
  X(Error, BOOL, 1, Output)

/* MaxOutUsed is listed before MinOutUsed, while the parameters come as MinOut, MaxOut. Copying by
   position instead of by name would turn the limits -10 and 10 into a maximum of -10 and a minimum
   of 10; the two rate limits do keep their order. OutPreset has no Used copy here, unlike in the
   PT1, PT2, integrator and transfer function lists, although PresetOutOld is present. LimitedIn,
   OutOld, UpperBound and LowerBound are Internal, so code that shows only Outputs will not show
   them. */
#define KORVAN_RECORD_KorvanLimiterInstance(X) \
  X(MinOut, REAL, 1, Parameter)                \
  X(MaxOut, REAL, 1, Parameter)                \
  X(RiseRateLimit, REAL, 1, Parameter)         \
  X(FallRateLimit, REAL, 1, Parameter)         \
  X(In, REAL, 1, Input)                        \
  X(OutPreset, REAL, 1, Input)                 \
  X(StatusCode, DINT, 1, Output)               \
  X(Out, REAL, 1, Output)                      \
  X(CycleTime, REAL, 1, Internal)              \
  X(ParametersValid, BOOL, 1, Internal)        \
  X(MaxOutUsed, REAL, 1, Internal)             \
  X(MinOutUsed, REAL, 1, Internal)             \
  X(RiseRateLimitUsed, REAL, 1, Internal)      \
  X(FallRateLimitUsed, REAL, 1, Internal)      \
  X(LimitedIn, REAL, 1, Internal)              \
  X(OutOld, REAL, 1, Internal)                 \
  X(UpperBound, REAL, 1, Internal)             \
  X(LowerBound, REAL, 1, Internal)             \
  X(PresetOutOld, BOOL, 1, Internal)           \
  X(UpdateOld, BOOL, 1, Internal)              \
  X(EnableOld, BOOL, 1, Internal)              \
  X(LastGoodIn, REAL, 1, Internal)             \
  X(StandingCode, DINT, 1, Internal)           \
  X(Enable, BOOL, 1, Input)                    \
  X(Update, BOOL, 1, Input)                    \
  X(PresetOut, BOOL, 1, Input)                 \
  X(Active, BOOL, 1, Output)                   \
  X(Error, BOOL, 1, Output)                    \
  X(UpdateDone, BOOL, 1, Output)

/* All seven parameters have a Used copy, in the same order as the parameters. The thresholds run
   On, Off for level 1 but Off, On for level 3, so an initialiser written by position must follow
   that change of order. Level 2 has an output value but no threshold of its own. CurrentLevel is
   kept in the instance as a USINT. Between two separate thresholds the input alone need not decide
   the level: with Level1On at 20 and Level1Off at 25, an input of 22 lies between them. There is
   no LastGoodIn here. */
#define KORVAN_RECORD_KorvanLevelControllerInstance(X) \
  X(OutLevel1, REAL, 1, Parameter)                     \
  X(OutLevel2, REAL, 1, Parameter)                     \
  X(OutLevel3, REAL, 1, Parameter)                     \
  X(Level1On, REAL, 1, Parameter)                      \
  X(Level1Off, REAL, 1, Parameter)                     \
  X(Level3Off, REAL, 1, Parameter)                     \
  X(Level3On, REAL, 1, Parameter)                      \
  X(In, REAL, 1, Input)                                \
  X(StatusCode, DINT, 1, Output)                       \
  X(Out, REAL, 1, Output)                              \
  X(CycleTime, REAL, 1, Internal)                      \
  X(ParametersValid, BOOL, 1, Internal)                \
  X(OutLevel1Used, REAL, 1, Internal)                  \
  X(OutLevel2Used, REAL, 1, Internal)                  \
  X(OutLevel3Used, REAL, 1, Internal)                  \
  X(Level1OnUsed, REAL, 1, Internal)                   \
  X(Level1OffUsed, REAL, 1, Internal)                  \
  X(Level3OffUsed, REAL, 1, Internal)                  \
  X(Level3OnUsed, REAL, 1, Internal)                   \
  X(CurrentLevel, USINT, 1, Internal)                  \
  X(UpdateOld, BOOL, 1, Internal)                      \
  X(EnableOld, BOOL, 1, Internal)                      \
  X(StandingCode, DINT, 1, Internal)                   \
  X(Enable, BOOL, 1, Input)                            \
  X(Update, BOOL, 1, Input)                            \
  X(Active, BOOL, 1, Output)                           \
  X(Error, BOOL, 1, Output)                            \
  X(UpdateDone, BOOL, 1, Output)

/* Only Mode and DutyCycle have a partner ending in Used; for MinPulseWidth and Period the list has
   MinPulseTicks and PeriodTicks instead, so code that pastes Used onto each parameter name does
   not compile here. The tick fields are REAL and can hold a part of a tick: if a tick is one
   cycle, a period of 0.05 at a cycle time of 0.02 is 2.5 ticks, which an integer would cut to 2.
   The signal is the BOOL PulseOut at the end of the list, and there is no field called Out. */
#define KORVAN_RECORD_KorvanPWMInstance(X) \
  X(Mode, DINT, 1, Parameter)              \
  X(MinPulseWidth, REAL, 1, Parameter)     \
  X(Period, REAL, 1, Parameter)            \
  X(DutyCycle, REAL, 1, Input)             \
  X(StatusCode, DINT, 1, Output)           \
  X(CycleTime, REAL, 1, Internal)          \
  X(ParametersValid, BOOL, 1, Internal)    \
  X(ModeUsed, DINT, 1, Internal)           \
  X(MinPulseTicks, REAL, 1, Internal)      \
  X(PeriodTicks, REAL, 1, Internal)        \
  X(DutyCycleUsed, REAL, 1, Internal)      \
  X(OnTicks, REAL, 1, Internal)            \
  X(OffTicks, REAL, 1, Internal)           \
  X(PeriodTimer, REAL, 1, Internal)        \
  X(OnTicksResidual, REAL, 1, Internal)    \
  X(UpdateOld, BOOL, 1, Internal)          \
  X(EnableOld, BOOL, 1, Internal)          \
  X(StandingCode, DINT, 1, Internal)       \
  X(Enable, BOOL, 1, Input)                \
  X(Update, BOOL, 1, Input)                \
  X(Active, BOOL, 1, Output)               \
  X(Error, BOOL, 1, Output)                \
  X(UpdateDone, BOOL, 1, Output)           \
  X(PulseOut, BOOL, 1, Output)

/* The partner of MinPauseWidth is called MinPauseUsed, without Width, while PulseWidth has
   PulseWidthUsed, so the partner names cannot be formed by pasting Used onto the parameter. The
   limited input is InLimited here but LimitedIn in the limiter list. Accumulator and
   PulseThreshold are both REAL, so a sum of many small parts carries rounding: adding 0.1 ten
   times in REAL gives about 1.0000001 and not 1. A comparison between the two therefore should not
   depend on exact equality. As in the PWM list, the output signal is PulseOut. */
#define KORVAN_RECORD_KorvanPFMInstance(X) \
  X(PulseWidth, REAL, 1, Parameter)        \
  X(MinPauseWidth, REAL, 1, Parameter)     \
  X(In, REAL, 1, Input)                    \
  X(StatusCode, DINT, 1, Output)           \
  X(CycleTime, REAL, 1, Internal)          \
  X(ParametersValid, BOOL, 1, Internal)    \
  X(InLimited, REAL, 1, Internal)          \
  X(PulseWidthUsed, REAL, 1, Internal)     \
  X(MinPauseUsed, REAL, 1, Internal)       \
  X(Accumulator, REAL, 1, Internal)        \
  X(PulseThreshold, REAL, 1, Internal)     \
  X(PauseTime, REAL, 1, Internal)          \
  X(PulseTimeLeft, REAL, 1, Internal)      \
  X(UpdateOld, BOOL, 1, Internal)          \
  X(EnableOld, BOOL, 1, Internal)          \
  X(StandingCode, DINT, 1, Internal)       \
  X(Enable, BOOL, 1, Input)                \
  X(Update, BOOL, 1, Input)                \
  X(Active, BOOL, 1, Output)               \
  X(Error, BOOL, 1, Output)                \
  X(UpdateDone, BOOL, 1, Output)           \
  X(PulseOut, BOOL, 1, Output)

/* The roles of the four ADDRESS fields describe the direction of the data, but the fields hold
   only addresses. DutyCycleAddress and PowerAddress are Inputs, PulseOutAddress and
   DutyCycleOutAddress are Outputs, and each has count 1 whatever NumberOfChannels says. Copying
   the Inputs therefore does not freeze the values behind them. Channels embeds ChannelTables,
   which adds four more addresses under its own list. Validity is split into EnableParametersValid,
   PowerParametersValid and ParametersValid, three separate flags. RequiredPower is the Output and
   RequiredPowerSum an Internal field, so they are not interchangeable. MaxPower is a Parameter
   that follows the two address inputs. */
#define KORVAN_RECORD_KorvanPWMScheduleInstance(X) \
  X(Period, REAL, 1, Parameter)                    \
  X(MinPulseWidth, REAL, 1, Parameter)             \
  X(MinPauseWidth, REAL, 1, Parameter)             \
  X(Mode, DINT, 1, Parameter)                      \
  X(NumberOfChannels, UINT, 1, Parameter)          \
  X(DutyCycleAddress, ADDRESS, 1, Input)           \
  X(PowerAddress, ADDRESS, 1, Input)               \
  X(MaxPower, REAL, 1, Parameter)                  \
  X(StatusCode, DINT, 1, Output)                   \
  X(PulseOutAddress, ADDRESS, 1, Output)           \
  X(DutyCycleOutAddress, ADDRESS, 1, Output)       \
  X(TotalPower, REAL, 1, Output)                   \
  X(RequiredPower, REAL, 1, Output)                \
  X(CycleTime, REAL, 1, Internal)                  \
  X(PeriodTicks, REAL, 1, Internal)                \
  X(MinPulseTicks, REAL, 1, Internal)              \
  X(MinPauseTicks, REAL, 1, Internal)              \
  X(MaxPowerUsed, REAL, 1, Internal)               \
  X(ArrangePosition, REAL, 1, Internal)            \
  X(PeriodTimer, REAL, 1, Internal)                \
  X(LimitedPower, REAL, 1, Internal)               \
  X(RequiredPowerSum, REAL, 1, Internal)           \
  X(LimitationFactor, REAL, 1, Internal)           \
  X(EnablePowerLimitationOld, BOOL, 1, Internal)   \
  X(EnableOld, BOOL, 1, Internal)                  \
  X(UpdateOld, BOOL, 1, Internal)                  \
  X(EnableParametersValid, BOOL, 1, Internal)      \
  X(PowerParametersValid, BOOL, 1, Internal)       \
  X(ParametersValid, BOOL, 1, Internal)            \
  X(ModeUsed, DINT, 1, Internal)                   \
  X(Channels, ChannelTables, 1, Internal)          \
  X(StandingCode, DINT, 1, Internal)               \
  X(Enable, BOOL, 1, Input)                        \
  X(Update, BOOL, 1, Input)                        \
  X(EnablePowerLimitation, BOOL, 1, Input)         \
  X(Active, BOOL, 1, Output)                       \
  X(Error, BOOL, 1, Output)                        \
  X(UpdateDone, BOOL, 1, Output)                   \
  X(PowerLimitationActive, BOOL, 1, Output)        \
  X(PowerLimited, BOOL, 1, Output)

#endif /* KORVAN_FIELDS_H */
