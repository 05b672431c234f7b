/*
 * Korvan: cyclic control function blocks for PLC runtimes.
 *
 * A record must be filled with zeros before its first call. The zero-filled record is the
 * block's initial state, and two records hold addresses of memory the block obtained from the
 * platform among their internal fields (the time delay's buffer, the PWM schedule's four
 * tables): stray bytes there make the block release or follow whatever address they happen to
 * hold. A runtime that keeps records in retained memory must zero them when the library changes.
 * (With those addresses 0, any value the other fields can hold keeps the block inside its record
 * and the memory it obtains itself, and it releases only what it obtained; disabling it brings it
 * back to the zero-filled state.)
 *
 * One instance record per use of a block. The application writes the inputs, calls the block's
 * entry once per task cycle with the record's address, and reads the outputs afterwards. All
 * state lives in the record.
 *
 * Field order inside every record is part of the interface: non-BOOL inputs, non-BOOL outputs
 * (StatusCode first), internal fields (CycleTime first), BOOL inputs (Enable first), BOOL outputs
 * (Busy or Active first). Among the inputs, a parameter's comment ends with a tag that says when
 * the block takes it ("@taken on Update", "@taken on enable", "@read at the start", "@taken on a
 * rising" and a BOOL input): the block reads it only then.
 * Internal fields belong to the block: read them for diagnosis, never write them.
 * Every field is declared here once, on one line with its comment; the field lists of
 * korvan_fields.h are made from these declarations.
 *
 * Units: times in seconds unless a field says ticks (0.1 ms); duty cycles and demands in percent.
 * Status codes: 0, or 0x40F0xxxx information, 0x80F0xxxx warning, 0xC0F0xxxx error; every code
 * has a name and a meaning in korvan_status.h (KorvanStatusText), included here.
 * Values that are not numbers: an input that is NaN or infinite in a call shows the warning
 * KorvanWarnInputNotFinite while it lasts, and the code shown before it comes back after it. The
 * filters, the integrator, the transfer function, the time delay and the limiter run on the last
 * finite In (before the first, on 0, the time delay on InitialValue), so that their time
 * constants, dead time and rates keep real time; the controllers and tuners hold state and
 * outputs; the modulators take it as 0 % or 100 %, the level controller keeps its level on NaN.
 * A parameter that is NaN is refused, and so is an infinite one, except where the block's page
 * takes an infinity as "no limit" or "never": the PID's and the limiter's output limits, the
 * limiter's rate limits, the level controller's thresholds, the PWM schedule's MaxPower, the step
 * tuner's MaxStepTime and its band.
 *
 * This header compiles as C (C99 or later) and as C++.
 */
#ifndef KORVAN_H
#define KORVAN_H

#include <stdint.h>

#include "korvan_status.h" /* status codes, limits, version */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Elementary types ------------------------------------------------------------------------ */

typedef uint8_t BOOL;   /* 0 = FALSE, any other value = TRUE; the blocks write 0 or 1 */
typedef uint8_t USINT;  /* 8-bit unsigned */
typedef int8_t SINT;    /* 8-bit signed */
typedef uint16_t UINT;  /* 16-bit unsigned */
typedef int32_t DINT;   /* 32-bit signed */
typedef uint32_t UDINT; /* 32-bit unsigned */
typedef float REAL;     /* IEEE 754 single precision */
typedef double LREAL;   /* IEEE 754 double precision */
/* An address as an unsigned integer as wide as a pointer: UDINT on 32-bit targets. */
typedef uintptr_t ADDRESS;

#if defined(__GNUC__)
#define KORVAN_API __attribute__((visibility("default")))
#else
#define KORVAN_API
#endif

/* ---- Shared records ------------------------------------------------------------------------- */

/* Tag written at both ends of a complete system reference record (bit pattern 0xFFFF502C). */
static const DINT SystemReferenceTag = -45012;

/*
 * The linear model a block publishes: G = (b0 + b1 x + ... + b5 x^5) / (a0 + a1 x + ... + a5 x^5)
 * with x = s when SampleTime is 0, else x = z with that sample time.
 * Consumers accept it only while both tags equal SystemReferenceTag and Valid is TRUE, and may hold
 * it unchanged with a non-zero Lock (0 releases it). The block never writes Lock.
 *
 * Lock is one word, so one consumer holds the record at a time, and several consumers share it
 * only through the helpers below: each with an owner word of its own, holding by a
 * compare-and-swap of Lock from 0 and releasing only its own hold. On more than one core, read
 * the record only while holding it: KorvanRecordHold, then KorvanRecordRead, then
 * KorvanRecordRelease. A record held that way never changes while it is read. Without the lock,
 * read it only between two calls of the block on the same core.
 */
typedef struct SystemReferenceRecordType {
  DINT StartTag;       /* SystemReferenceTag once written, 0 after a reset */
  BOOL Valid;          /* TRUE while the contents are complete */
  UDINT Lock;          /* written by consumers only: 0 free, else the owner word of the holder */
  REAL Numerator[6];   /* b0 ... b5, ascending powers */
  REAL Denominator[6]; /* a0 ... a5, ascending powers */
  REAL SampleTime;     /* s; 0.0 = continuous coefficients in s, > 0 = discrete in z */
  DINT EndTag;         /* SystemReferenceTag once written, 0 after a reset */
} SystemReferenceRecordType;

/* ---- Consumers of a system reference record ---------------------------------------------- */

#if defined(__GNUC__) || defined(__clang__)
/*
 * The consumer's side of the record, for readers in other tasks, possibly on other cores.
 * The block publishes with atomic stores; these helpers read with atomic loads, so a concurrent
 * read is well defined. Holding swaps Lock from 0 to the owner word, then a full fence, and only
 * then looks at Valid and the tags: either the block sees the Lock before it starts a change, or
 * the reader sees Valid FALSE while the change runs. Once KorvanRecordHold or KorvanRecordStateOf
 * has reported the record ready under the reader's Lock, the record does not change until that
 * reader releases it.
 *
 * Every consumer of one record needs an owner word of its own, never 0: the word tells the
 * consumers apart, and two that share a word would end each other's holds. A consumer that
 * writes Lock without these helpers takes the record from under all the others.
 */

/* The record the block's SystemReference output points to, or NULL while it has none. */
static inline SystemReferenceRecordType* KorvanRecordOf(const ADDRESS* systemReference) {
  return (SystemReferenceRecordType*)__atomic_load_n(systemReference, __ATOMIC_ACQUIRE);
}

/* What a consumer finds in a record. */
typedef enum KorvanRecordState {
  KorvanRecordAbsent = 0,      /* no model: never written, or cleared (a tag is not the tag) */
  KorvanRecordReady = 1,       /* complete; while held it does not change until released */
  KorvanRecordChanging = 2,    /* both tags, Valid FALSE: the block is rewriting or clearing it */
  KorvanRecordHeldByOther = 3, /* another consumer holds it: not held, try again later */
  KorvanRecordOwnerInvalid = 4 /* owner word 0, which is the free Lock: not held */
} KorvanRecordState;

static inline KorvanRecordState KorvanRecordStateOf(const SystemReferenceRecordType* record) {
  const BOOL valid = __atomic_load_n(&record->Valid, __ATOMIC_ACQUIRE);
  if (__atomic_load_n(&record->StartTag, __ATOMIC_RELAXED) != SystemReferenceTag ||
      __atomic_load_n(&record->EndTag, __ATOMIC_RELAXED) != SystemReferenceTag) {
    return KorvanRecordAbsent;
  }
  return valid ? KorvanRecordReady : KorvanRecordChanging;
}

/*
 * Holds the record for the owner word and tells what it found. Lock goes from 0 to owner in one
 * compare-and-swap, so of consumers that try at once exactly one holds it; a second hold by the
 * holder is the same hold. Held, and to be released: KorvanRecordReady: read it;
 * KorvanRecordChanging: ask KorvanRecordStateOf again (the change ends within the block's call;
 * a rewrite then gives Ready, a clearing Absent); KorvanRecordAbsent: there is no model. Not
 * held, Lock untouched: KorvanRecordHeldByOther: another consumer holds it, try again later;
 * KorvanRecordOwnerInvalid: owner is 0.
 */
static inline KorvanRecordState KorvanRecordHold(SystemReferenceRecordType* record, UDINT owner) {
  UDINT expected = 0U;
  if (owner == 0U) {
    return KorvanRecordOwnerInvalid;
  }
  if (!__atomic_compare_exchange_n(&record->Lock, &expected, owner, 0, __ATOMIC_SEQ_CST,
                                   __ATOMIC_RELAXED) &&
      expected != owner) {
    return KorvanRecordHeldByOther;
  }
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  return KorvanRecordStateOf(record);
}

/*
 * Copies a record held complete, field by field. While the record is held the block never
 * changes it, but the block may show Valid FALSE for an instant, when it was about to rewrite the
 * record and finds it held: the copy therefore takes its Valid from the tags. Returns the copy's
 * Valid: 1 when it holds a published set.
 */
static inline int KorvanRecordRead(const SystemReferenceRecordType* record,
                                   SystemReferenceRecordType* copy) {
  int i;
  copy->StartTag = __atomic_load_n(&record->StartTag, __ATOMIC_ACQUIRE);
  copy->Lock = __atomic_load_n(&record->Lock, __ATOMIC_RELAXED);
  for (i = 0; i < 6; ++i) {
    __atomic_load(&record->Numerator[i], &copy->Numerator[i], __ATOMIC_RELAXED);
    __atomic_load(&record->Denominator[i], &copy->Denominator[i], __ATOMIC_RELAXED);
  }
  __atomic_load(&record->SampleTime, &copy->SampleTime, __ATOMIC_RELAXED);
  copy->EndTag = __atomic_load_n(&record->EndTag, __ATOMIC_RELAXED);
  copy->Valid = copy->StartTag == SystemReferenceTag && copy->EndTag == SystemReferenceTag;
  return copy->Valid;
}

/*
 * Ends the owner's hold: Lock goes from owner back to 0, and the block may take new parameters
 * and rewrite or clear the record again. Returns 1 when it ended the owner's hold, 0 when the
 * owner did not hold the record; another consumer's hold is then left as it is.
 */
static inline int KorvanRecordRelease(SystemReferenceRecordType* record, UDINT owner) {
  UDINT expected = owner;
  return owner != 0U && __atomic_compare_exchange_n(&record->Lock, &expected, 0U, 0,
                                                    __ATOMIC_RELEASE, __ATOMIC_RELAXED);
}
#endif

/* The four PID parameters, as the tuning blocks find them and the PID block takes them. */
typedef struct PIDParameters {
  REAL Gain;            /* proportional gain Kp, >= 0 */
  REAL IntegrationTime; /* integral time Ti in s; 0 = no integral action */
  REAL DerivativeTime;  /* derivative time Td in s; 0 = no derivative action */
  REAL FilterTime;      /* time constant Tf of the derivative filter in s */
} PIDParameters;

/* State of one delay line; all zero is the cleared state. */
typedef struct TimeDelayData {
  UDINT FillCount;    /* samples written since the line was cleared, up to SampleCount */
  UDINT WriteIndex;   /* ring position written next */
  UDINT SampleCount;  /* delay in samples */
  UDINT Capacity;     /* REAL samples the buffer holds; 0 while none is held */
  REAL RealisedDelay; /* s; SampleCount x cycle time, for information */
  ADDRESS Buffer;     /* address of the sample buffer; 0 while none is held */
} TimeDelayData;

/* Pulse layout of one PWM schedule channel within the period, in ticks of 0.1 ms. */
typedef struct ChannelPulse {
  REAL PulseTicks;      /* length of the pulse, or of its first part when split */
  REAL EndPulseTicks;   /* part of a split pulse that ends the period; 0 when not split */
  REAL StartPauseTicks; /* pause from the period start to the pulse */
  REAL PauseTicks;      /* pause after the pulse */
} ChannelPulse;

/* The PWM schedule's channel tables, requested from the platform on enable. */
typedef struct ChannelTables {
  UINT ChannelIndex;      /* channel the channel operations work on */
  UINT ChannelCount;      /* number of channels, 1 ... 500 */
  ADDRESS PulseTable;     /* address of ChannelCount ChannelPulse rows */
  ADDRESS DutyCycleTable; /* address of ChannelCount REAL: duty cycle in force per channel, % */
  ADDRESS PowerTable;     /* address of ChannelCount REAL: power per channel */
  ADDRESS OutputTable;    /* address of ChannelCount BOOL: pulse output per channel */
} ChannelTables;

/* ---- PID control and autotuning ------------------------------------------------------------ */

/* PID controller with automatic, hold, manual, integral preset and external limit. */
typedef struct KorvanPIDInstance {
  REAL Gain;              /* proportional gain, >= 0 @taken on Update */
  REAL IntegrationTime;   /* integral time in s, 0 = none @taken on Update */
  REAL DerivativeTime;    /* derivative time in s, 0 = none @taken on Update */
  REAL FilterTime;        /* derivative filter time in s, >= one cycle to act @taken on Update */
  REAL MinOut;            /* lower output limit @taken on Update */
  REAL MaxOut;            /* upper output limit, > MinOut @taken on Update */
  REAL SetValue;          /* set point */
  REAL ActValue;          /* actual value of the process */
  REAL IntegrationPreset; /* loaded into the integral part on a rising edge of PresetIntegration */
  REAL ManualOut;         /* output in manual mode, limited to [MinOut, MaxOut] */
  DINT ExternalLimit; /* downstream limit: < 0 blocks integrating negative errors, > 0 positive */
  DINT StatusCode;    /* 0 or the last error, warning or information code */
  REAL Out;           /* controller output */
  REAL ControlError;  /* control error of the last step (sign reversed with Invert) */
  REAL ProportionalPart;        /* proportional part of the last controller step */
  REAL IntegrationPart;         /* integral part, also the integrator state */
  REAL DerivativePart;          /* derivative part, also the derivative filter state */
  DINT LimitState;              /* -1 at MinOut, +1 at MaxOut, 0 between */
  ADDRESS SystemReference;      /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;               /* internal: task cycle time in s */
  BOOL ParametersValid;         /* internal: a valid parameter set is in use */
  PIDParameters ParametersUsed; /* internal: parameters as taken over */
  REAL MinOutUsed;              /* internal: MinOut as taken over */
  REAL MaxOutUsed;              /* internal: MaxOut as taken over */
  BOOL InvertUsed;              /* internal: Invert as taken over */
  REAL CurrentError;            /* internal: control error of this step */
  REAL PreviousError;           /* internal: control error of the previous call */
  REAL ControllerOut;           /* internal: output before it is copied to Out */
  DINT LimitDirection;          /* internal: limit direction handed to the PID step */
  REAL PresetValueUsed;         /* internal: IntegrationPreset latched at the preset edge */
  BOOL PresetDone;              /* internal: a preset happened in the previous controller step */
  BOOL PresetIntegrationOld;    /* internal: PresetIntegration in the last call, for its edge */
  BOOL ManualOld;               /* internal: Manual in the last call, for its edge */
  DINT AlgorithmStatus;         /* internal: status of the last PID step, 0 or -1 ... -6 */
  BOOL UpdateOld;               /* internal: Update in the last call, for its edge */
  BOOL EnableOld;               /* internal: Enable in the last call, for its edge */
  BOOL CheckedWhileUnlocked; /* internal: the parameters were checked while the record was free */
  BOOL DisabledWhileLocked;  /* internal: the reset of a disable waits for the lock to fall */
  UDINT LockOld;             /* internal: Lock as read at the end of the last cyclic step */
  BOOL RecordWritePending;   /* internal: a set taken over waits to be written to the record */
  REAL DerivativeCycleTime;  /* internal: cycle time of DerivativeGain and Pole, 0 = none */
  REAL DerivativeGain;       /* internal: K Td (1 - a) / T of the set in use */
  LREAL DerivativePole;      /* internal: a = exp(-T/Tf) of the set in use */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  SystemReferenceRecordType SystemReferenceRecord; /* published model of the controller */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Invert;            /* control error = ActValue - SetValue @taken on Update */
  BOOL Update;            /* rising edge: check and take over the parameters */
  BOOL PresetIntegration; /* rising edge (automatic mode): integral part := IntegrationPreset */
  BOOL Hold;              /* freeze the output and the controller parts */
  BOOL Manual;            /* manual mode: Out follows ManualOut */
  BOOL Busy;              /* working, or disabled while a consumer holds the record */
  BOOL Active;            /* working with valid parameters */
  BOOL Error;             /* stopped by an error */
  BOOL UpdateDone;        /* parameters taken over; stays TRUE until Update falls */
  BOOL ManualActive;      /* Manual as processed in the last cyclic step */
} KorvanPIDInstance;

/* PID controller as KorvanPID, with set-point weights, feed-forward, integral dead band, bumpless
 * parameter changes and an LREAL integral: Out = K (b SetValue - ActValue) + I + D + FeedForward
 * within the limits, D acting on c SetValue - ActValue. It publishes the feedback controller from
 * ActValue to Out, K (1 + 1 / (Ti s) + Td s / (1 + Tf s)), exactly as KorvanPID does. */
/* Two-degree-of-freedom PID controller: set-point weights, feed-forward, dead band, bumpless. */
typedef struct KorvanPID2DOFInstance {
  REAL Gain;               /* proportional gain, >= 0 @taken on Update */
  REAL IntegrationTime;    /* integral time in s, 0 = none @taken on Update */
  REAL DerivativeTime;     /* derivative time in s, 0 = none @taken on Update */
  REAL FilterTime;         /* derivative filter time in s, >= one cycle to act @taken on Update */
  REAL MinOut;             /* lower output limit @taken on Update */
  REAL MaxOut;             /* upper output limit, > MinOut @taken on Update */
  REAL ProportionalWeight; /* set-point weight b of the P part, 0 ... 1 @taken on Update */
  REAL DerivativeWeight;   /* set-point weight c of the D part, 0 ... 1 @taken on Update */
  REAL ErrorDeadBand;      /* no integration while |control error| < this, >= 0 @taken on Update */
  REAL SetValue;           /* set point */
  REAL ActValue;           /* actual value of the process */
  REAL FeedForward;        /* added to the controller output before the limits */
  REAL IntegrationPreset;  /* loaded into the integral part on a rising edge of PresetIntegration */
  REAL ManualOut;          /* output in manual mode, limited to [MinOut, MaxOut] */
  DINT ExternalLimit; /* downstream limit: < 0 blocks integrating negative errors, > 0 positive */
  DINT StatusCode;    /* 0 or the last error, warning or information code */
  REAL Out;           /* controller output */
  REAL ControlError;  /* control error SetValue - ActValue of the last step (reversed: Invert) */
  REAL ProportionalPart;        /* proportional part of the last controller step */
  REAL IntegrationPart;         /* integral part, IntegralState rounded to REAL */
  REAL DerivativePart;          /* derivative part, also the derivative filter state */
  DINT LimitState;              /* -1 at MinOut, +1 at MaxOut, 0 between */
  ADDRESS SystemReference;      /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;               /* internal: task cycle time in s */
  BOOL ParametersValid;         /* internal: a valid parameter set is in use */
  PIDParameters ParametersUsed; /* internal: parameters as taken over */
  REAL MinOutUsed;              /* internal: MinOut as taken over */
  REAL MaxOutUsed;              /* internal: MaxOut as taken over */
  REAL ProportionalWeightUsed;  /* internal: ProportionalWeight as taken over */
  REAL DerivativeWeightUsed;    /* internal: DerivativeWeight as taken over */
  REAL ErrorDeadBandUsed;       /* internal: ErrorDeadBand as taken over */
  BOOL InvertUsed;              /* internal: Invert as taken over */
  REAL IntegralGain;            /* internal: Gain x cycle / integral time, 0 without integral */
  REAL DerivativeGain;          /* internal: Gain x Td (1 - pole) / cycle; 0 without derivative */
  LREAL DerivativePole;         /* internal: exp(-cycle / FilterTime); 0 without derivative */
  REAL ConstantsCycleTime;      /* internal: cycle time of the three constants above, 0 = none */
  LREAL IntegralState;          /* internal: the integral part, summed without loss */
  REAL CurrentError;            /* internal: control error of this step */
  REAL PreviousSetValue;        /* internal: SetValue of the previous call */
  REAL PreviousActValue;        /* internal: ActValue of the previous call */
  REAL ControllerOut;           /* internal: output before it is copied to Out */
  DINT LimitDirection;          /* internal: limit direction of this step's integration */
  REAL PresetValueUsed;         /* internal: IntegrationPreset latched at the preset edge */
  BOOL PresetDone;              /* internal: a preset happened in the previous controller step */
  BOOL PresetIntegrationOld;    /* internal: PresetIntegration of the previous call */
  BOOL ManualOld;               /* internal: Manual of the previous call */
  BOOL UpdateOld;               /* internal: Update of the previous call */
  BOOL EnableOld;               /* internal: Enable of the previous call */
  BOOL CheckedWhileUnlocked;    /* internal: parameters checked with the record free */
  BOOL DisabledWhileLocked;     /* internal: the reset waits for the record's lock to fall */
  UDINT LockOld;                /* internal: Lock as read at the end of the last cyclic step */
  BOOL RecordWritePending;      /* internal: the record is rewritten at the next free step */
  DINT StandingCode;            /* internal: the code in force before a bad sample */
  BOOL HistoryStarted;          /* internal: PreviousSetValue, PreviousActValue are a step's */
  SystemReferenceRecordType SystemReferenceRecord; /* published model of the controller */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Invert;            /* control error = ActValue - SetValue @taken on Update */
  BOOL Update;            /* rising edge: check and take over the parameters */
  BOOL PresetIntegration; /* rising edge (automatic mode): integral part := IntegrationPreset */
  BOOL Hold;              /* freeze the output and the controller parts */
  BOOL Manual;            /* manual mode: Out follows ManualOut */
  BOOL Busy;              /* working, or disabled while a consumer holds the record */
  BOOL Active;            /* working with valid parameters */
  BOOL Error;             /* stopped by an error */
  BOOL UpdateDone;        /* parameters taken over; stays TRUE until Update falls */
  BOOL ManualActive;      /* Manual as processed in the last cyclic step */
} KorvanPID2DOFInstance;

/* Relay-oscillation autotuner: finds PID parameters from a sustained relay oscillation. */
typedef struct KorvanOscillationTuningInstance {
  REAL SetValue;        /* set point of the oscillation @taken on Update */
  REAL MinOut;          /* lowest output (lower relay level) @taken on Update */
  REAL MaxOut;          /* highest output (upper relay level), > MinOut @taken on Update */
  REAL ActValue;        /* actual value of the process */
  DINT StatusCode;      /* 0 or the last error, warning or information code */
  REAL Out;             /* manipulated variable driven into the process */
  REAL Quality;         /* quality of the last run's oscillation, % */
  REAL Gain;            /* proportional gain found */
  REAL IntegrationTime; /* integral time found, s */
  REAL DerivativeTime;  /* derivative time found, s */
  REAL FilterTime;      /* derivative filter time found, s */
  REAL CycleTime;       /* internal: task cycle time in s */
  BOOL ParametersValid; /* internal: a valid parameter set is in use */
  USINT TuningState;    /* internal: 1 Ready, 2 Oscillation, 3 Check, 4 Calculate */
  REAL CriticalGain;    /* internal: critical gain Ku */
  REAL CriticalPeriod;  /* internal: oscillation period Tu, s */
  USINT CycleIndex;     /* internal: oscillation cycle being recorded, 0 ... 3 */
  USINT Attempt;        /* internal: 1 first run, 2 repeated run */
  REAL RelayHigh;       /* internal: output while the error is above the band, within the limits */
  REAL RelayLow;        /* internal: output while the error is below the band, within the limits */
  REAL SetValueUsed;    /* internal: SetValue as taken over */
  REAL MeanOut;         /* internal: mean Out over the last recorded cycle */
  REAL MaxTimes[4];     /* internal: time of each cycle's maximum, s */
  REAL MinTimes[4];     /* internal: time of each cycle's minimum, s */
  REAL Maxima[4];       /* internal: highest ActValue of each recorded cycle */
  REAL Minima[4];       /* internal: lowest ActValue of each recorded cycle */
  REAL ElapsedTime;     /* internal: time since the run started, s */
  REAL StartActValue;   /* internal: ActValue at the start of the run */
  REAL NormError;       /* internal: control error (SetValue - ActValue) x Direction */
  REAL MeanAmplitude;   /* internal: mean half peak-to-peak of the cycles evaluated */
  REAL MeanCenter;      /* internal: mean midpoint between maximum and minimum of the cycles */
  REAL MeanMax;         /* internal: mean maximum of the cycles evaluated */
  REAL MeanMin;         /* internal: mean minimum of the cycles evaluated */
  REAL AmplitudeRatio;  /* internal: relay half span / MeanAmplitude, for Ku */
  REAL RelayAmplitude;  /* internal: half span of the relay levels */
  SINT Direction;       /* internal: +1, or -1 with Invert */
  BOOL StartOld;        /* internal: Start in the last call, for its edge */
  REAL Hysteresis;      /* internal: half width of the switching band */
  REAL MinOutUsed;      /* internal: MinOut as taken over */
  REAL MaxOutUsed;      /* internal: MaxOut as taken over */
  REAL QualityFactor;   /* internal: 0 ... 1 */
  REAL DerivativeTimeFound;  /* internal: derivative time of the last run, s */
  REAL IntegrationTimeFound; /* internal: integral time of the last run, s */
  REAL GainFound;            /* internal: gain of the last run */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  REAL OutSum;               /* internal: sum of Out x cycle time over the cycle, for MeanOut */
  LREAL SumTime;             /* internal: time summed into OutSum, s */
  REAL PrevValue;            /* internal: x of the previous sample */
  SINT ChangeDirection;      /* internal: sign of the last change of x that was not 0 */
  UDINT Samples;             /* internal: samples since the recording began */
  UDINT Reversals;           /* internal: reversals of direction of x among them */
  LREAL ReversalSum;         /* internal: sum of the changes that reversed */
  REAL NoiseLevel;           /* internal: noise seen in the recording, standard deviation */
  USINT BandWidenings;       /* internal: times the band was widened in this run */
  USINT CycleRestarts;       /* internal: recordings begun again for a cycle of its own length */
  REAL CycleEnds[4];         /* internal: time at which each cycle ended, s */
  REAL RecordingStart;       /* internal: time at which the recording began, s */
  REAL LongestCycle;         /* internal: longest cycle of the first run, once evaluated, s */
  REAL MissingTime;          /* internal: time since the last finite ActValue, s */
  REAL LongestMissing;       /* internal: longest such time in the cycle being recorded, s */
  REAL ValueBefore;          /* internal: x of the sample before PrevValue */
  REAL CandidateMax;         /* internal: cycle maximum before a sample that jumped away */
  REAL CandidateMaxTime;     /* internal: its time, s */
  REAL CandidateMin;         /* internal: cycle minimum before a sample that jumped away */
  REAL CandidateMinTime;     /* internal: its time, s */
  REAL CandidateOut;         /* internal: Out before a sample that jumped away */
  UDINT Outliers;            /* internal: single samples off the signal taken out of the run */
  USINT CandidateCycle;      /* internal: cycle that the sample that jumped away fell into */
  BOOL OutlierCandidate;     /* internal: the last sample jumped away from the ones before it */
  BOOL BandForDisturbance;   /* internal: the band was widened for cycles that kept differing */
  REAL EvaluatedOutSum;      /* internal: sum of Out x cycle time over the cycles evaluated */
  REAL CycleDeadline;        /* internal: time at which the cycle recorded meets the bound, s */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  REAL LagValues[5];         /* internal: x at the last multiple of 2, 4, 8, 16, 32 samples */
  UDINT LagSamples[5];       /* internal: samples taken at each of those lags in the recording */
  UDINT LagReversals[5];     /* internal: reversals of direction among them */
  REAL LagChanges[5];        /* internal: the last change at each lag that was not 0 */
  REAL LagReversalSums[5];   /* internal: sum of the smaller change of each reversal at each lag */
  REAL SwitchTime;           /* internal: time of the relay's last switch, s */
  REAL TurnDelay;            /* internal: longest time from a switch to an extreme after it, s */
  REAL DepartureTimes[12];   /* internal: time x first left StartActValue by 2^j start bands, s */
  REAL NextDeparture;        /* internal: the distance of the next of those departures */
  USINT Departures;          /* internal: departures seen */
  BOOL Enable;               /* the block works while TRUE; FALSE resets it */
  BOOL Invert;               /* the process value falls when the output rises @taken on Update */
  BOOL Update;               /* rising edge: check and take over the parameters */
  BOOL Start;                /* rising edge starts a run; FALSE during a run aborts it */
  BOOL Active;               /* working with valid parameters */
  BOOL Error;                /* stopped by an error */
  BOOL UpdateDone;           /* parameters taken over; stays TRUE until Update falls */
  BOOL TuningActive;         /* a run is in progress */
  BOOL TuningDone;           /* the last run finished with results; falls with Start */
} KorvanOscillationTuningInstance;

/* Step-response autotuner: identifies a self-regulating process and applies the T-sum rule. */
typedef struct KorvanStepTuningInstance {
  REAL SettlingTime;      /* length of the rest window in s, > 0 @taken on Update */
  REAL MaxStepTime;       /* longest step phase in s, 0 = no limit @taken on Update */
  REAL MinActValue;       /* lowest permitted ActValue during the step @taken on Update */
  REAL MaxActValue;       /* highest permitted ActValue; both 0 = no band check @taken on Update */
  REAL ActValue;          /* actual value of the process */
  REAL StepHeight;        /* output during the step phase, non-zero @read at the start */
  DINT StatusCode;        /* 0 or the last error, warning or information code */
  REAL Out;               /* manipulated variable: StepHeight from the step on */
  REAL Gain;              /* proportional gain found */
  REAL IntegrationTime;   /* integral time found, s */
  REAL DerivativeTime;    /* derivative time found, s */
  REAL FilterTime;        /* derivative filter time found, s */
  REAL Quality;           /* quality of the identification, 25 ... 100 % */
  DINT TuningPhase;       /* state at the end of the last step: 0 stopped ... 4 calculating */
  REAL CycleTime;         /* internal: task cycle time in s */
  BOOL ParametersValid;   /* internal: a valid parameter set is in use */
  REAL MinActValueUsed;   /* internal: MinActValue as taken over */
  REAL MaxActValueUsed;   /* internal: MaxActValue as taken over */
  REAL MaxStepTimeUsed;   /* internal: MaxStepTime as taken over */
  REAL StepHeightUsed;    /* internal: StepHeight as read at the start */
  DINT TuningState;       /* internal: 0 stopped, 1 Ready, 2 Settling, 3 Step, 4 Calculate */
  REAL StepTime;          /* internal: time since the step, s */
  REAL ResponseArea;      /* internal: area between response and rest level since the step */
  REAL SettledValue;      /* internal: rest level at the step */
  REAL SumTimeConstant;   /* internal: estimate of the sum time constant, s */
  REAL ProcessGain;       /* internal: static gain Ks found, response over step height */
  REAL Residual;          /* internal: last prediction error of the rest-line fit */
  REAL LineParameters[2]; /* internal: rest line, slope per sample and value at sample 0 */
  REAL Covariance[3];     /* internal: P11, P12, P22 */
  REAL PrevActValue;      /* internal: ActValue of the last usable sample */
  REAL SettlingTimeUsed;  /* internal: SettlingTime as taken over */
  UINT SettlingSamples;   /* internal: samples of the rest window so far */
  UINT WindowSamples;     /* internal: rest window in samples */
  REAL MaxResidual;       /* internal: largest residual of the rest window, the noise band */
  BOOL StartOld;          /* internal: Start in the last call, for its edge */
  BOOL UpdateOld;         /* internal: Update in the last call, for its edge */
  BOOL EnableOld;         /* internal: Enable in the last call, for its edge */
  REAL DriftRate;         /* internal: slope of the rest line, units per s */
  REAL OlderActValue;     /* internal: the measured sample before PrevActValue, outlier taken out */
  REAL PendingRegressor;  /* internal: rest sample number of PrevActValue; 0 for a step sample */
  REAL PrevMaxResidual;   /* internal: MaxResidual before PrevActValue came in */
  UDINT MeasuredSamples;  /* internal: measured samples of the run */
  UDINT MissingSamples;   /* internal: cycles since the last measured sample */
  UDINT LongestGap;       /* internal: longest stretch without a measurement in the step, cycles */
  UDINT Outliers;         /* internal: isolated outliers taken out of the run */
  REAL SpreadSum;         /* internal: sum of the rest's differences between measured samples */
  UDINT SpreadPairs;      /* internal: differences in SpreadSum */
  REAL LineOrigin;        /* internal: first measured rest sample, the origin of LineSums */
  LREAL LineSums[5];      /* internal: least-squares rest line: n, sum x, x^2, y, xy */
  REAL StepRecord[32];    /* internal: the response summed over 32 equal stretches of the step */
  UDINT RecordSpacing;    /* internal: cycles per stretch of StepRecord */
  UDINT RecordCycles;     /* internal: step cycles in StepRecord */
  REAL ResponseMax;       /* internal: largest response of a measured sample, outliers out */
  REAL ResponseMin;       /* internal: smallest response of a measured sample, outliers out */
  REAL Response;          /* internal: the response now: the sample's, at a noisy rest a mean */
  REAL DeadTime;          /* internal: L of the model Ks e^(-L s) / (1 + T s) of the step, s */
  REAL LagTime;           /* internal: T of that model, s */
  BOOL NoisyRest;         /* internal: rest with noise or an outlier: least-squares line */
  DINT StandingCode;      /* internal: the code in force before a bad sample */
  BOOL Enable;            /* the block works while TRUE; FALSE resets it */
  BOOL Update;            /* rising edge: check and take over the parameters */
  BOOL Start;             /* rising edge starts a run; FALSE during a run aborts it */
  BOOL Active;            /* working with valid parameters */
  BOOL Error;             /* stopped by an error */
  BOOL UpdateDone;        /* parameters taken over; stays TRUE until Update falls */
  BOOL TuningActive;      /* a run is in progress */
  BOOL TuningDone;        /* the last run finished with results; falls with Start */
} KorvanStepTuningInstance;

/* The robust PID setting from the two tuners' results. On an Enable or Update edge it reads the
 * tuners' records by address (for a process that integrates the relay test's; for one that does
 * not, both, or the step test's alone), fits process models to what they measured (or takes the
 * step test's own), takes the AMIGO rule of Astrom and Hagglund on the more conservative model,
 * chooses the derivative filter (or a PI) from the measured noise, and predicts the maximum
 * sensitivity of the setting on its model. The results stay until the next take-over;
 * StatusCode names the model they rest on. Gain ... FilterTime, ProportionalWeight and
 * DerivativeWeight go into KorvanPID2DOF's inputs of the same names. */
/* Robust PID setting from the relay and step tuners' records: model, AMIGO rule, filter, Ms. */
typedef struct KorvanRobustTuningInstance {
  ADDRESS StepTuning;        /* the step test's KorvanStepTuningInstance, or 0 @taken on Update */
  ADDRESS OscillationTuning; /* the relay's KorvanOscillationTuningInstance or 0 @taken on Update */
  REAL MaxOutNoise;          /* Out noise allowed: std dev, % of span; 0 = 1 % @taken on Update */
  DINT StatusCode;           /* 0 or the last error, warning or information code */
  REAL Gain;                 /* proportional gain of the setting */
  REAL IntegrationTime;      /* integral time of the setting, s */
  REAL DerivativeTime;       /* derivative time of the setting, s; 0 = a PI */
  REAL FilterTime;           /* derivative filter time of the setting, s */
  REAL ProportionalWeight;   /* set-point weight b of the proportional part, for KorvanPID2DOF */
  REAL DerivativeWeight;     /* set-point weight c of the derivative part: 0, on ActValue alone */
  REAL MaxSensitivity;       /* predicted Ms of the setting on its model, dead time included */
  REAL OutNoise;             /* predicted standard deviation of Out from the noise, % of the span */
  REAL NoiseLevel;           /* measurement noise the setting is designed for, standard deviation */
  REAL ProcessGain;          /* model: static gain Ks, or Kv in 1/s for an integrating process */
  REAL LagTime;              /* model: lag T, s */
  REAL DeadTime;             /* model: dead time L, s */
  DINT ModelCode;            /* the model's information code, also while a caution is shown */
  REAL CycleTime;            /* internal: task cycle time in s */
  BOOL ParametersValid;      /* internal: a setting has been formed */
  REAL NoiseBound;           /* internal: most standard deviation of Out allowed, units of Out */
  DINT SettingCode;          /* internal: code of the setting in use, shown while nothing else is */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  BOOL Enable;               /* the block works while TRUE; FALSE resets it */
  BOOL Update;               /* rising edge: read the tuners' records and form the setting anew */
  BOOL Integrating;          /* the process integrates (a level, a position) @taken on Update */
  BOOL Active;               /* working with a setting formed */
  BOOL Error;                /* stopped by an error */
  BOOL UpdateDone;           /* a setting was formed; stays TRUE until Update falls */
} KorvanRobustTuningInstance;

/* ---- Linear transfer blocks ---------------------------------------------------------------- */

/* First-order lag K / (1 + T s). */
typedef struct KorvanPT1Instance {
  REAL Gain;                 /* K @taken on Update */
  REAL TimeConstant;         /* T in s, 0 = pure gain, else >= one cycle @taken on Update */
  REAL In;                   /* input signal */
  REAL OutPreset;            /* output a rising edge of PresetOut sets the filter to */
  DINT StatusCode;           /* 0 or the last error, warning or information code */
  REAL Out;                  /* output signal */
  ADDRESS SystemReference;   /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;            /* internal: task cycle time in s */
  BOOL ParametersValid;      /* internal: a valid parameter set is in use */
  REAL GainUsed;             /* internal: Gain as taken over */
  REAL TimeConstantUsed;     /* internal: TimeConstant as taken over */
  LREAL ContNumerator[2];    /* internal: continuous numerator, ascending powers of s */
  LREAL ContDenominator[2];  /* internal: continuous denominator, ascending powers of s */
  LREAL NormNumerator[2];    /* internal: normalised discrete numerator */
  LREAL NormDenominator[2];  /* internal: normalised discrete denominator */
  LREAL State[2];            /* internal: filter state */
  REAL OutPresetUsed;        /* internal: OutPreset as taken on the preset edge */
  LREAL GainInverse;         /* internal: 1 / static gain */
  BOOL GainInverseValid;     /* internal: FALSE when the static gain is 0 */
  BOOL PresetOutOld;         /* internal: PresetOut in the last call, for its edge */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  BOOL CheckedWhileUnlocked; /* internal: the parameters were checked while the record was free */
  BOOL DisabledWhileLocked;  /* internal: the reset of a disable waits for the lock to fall */
  UDINT LockOld;             /* internal: Lock as read at the end of the last cyclic step */
  BOOL RecordWritePending;   /* internal: a set taken over waits to be written to the record */
  REAL LastGoodIn;           /* internal: the last finite In, which the step runs on */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  SystemReferenceRecordType SystemReferenceRecord; /* published model */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Update;     /* rising edge: check and take over the parameters */
  BOOL PresetOut;  /* rising edge presets the filter to OutPreset */
  BOOL Busy;       /* working, or disabled while a consumer holds the record */
  BOOL Active;     /* working with valid parameters */
  BOOL Error;      /* stopped by an error */
  BOOL UpdateDone; /* parameters taken over; stays TRUE until Update falls */
} KorvanPT1Instance;

/* Second-order lag K / ((1 + T1 s)(1 + T2 s)). */
typedef struct KorvanPT2Instance {
  REAL Gain;                 /* K @taken on Update */
  REAL TimeConstant1;        /* T1 in s, 0 or >= one cycle @taken on Update */
  REAL TimeConstant2;        /* T2 in s, 0 or >= one cycle @taken on Update */
  REAL In;                   /* input signal */
  REAL OutPreset;            /* output a rising edge of PresetOut sets the filter to */
  DINT StatusCode;           /* 0 or the last error, warning or information code */
  REAL Out;                  /* output signal */
  ADDRESS SystemReference;   /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;            /* internal: task cycle time in s */
  BOOL ParametersValid;      /* internal: a valid parameter set is in use */
  REAL GainUsed;             /* internal: Gain as taken over */
  REAL TimeConstant1Used;    /* internal: TimeConstant1 as taken over */
  REAL TimeConstant2Used;    /* internal: TimeConstant2 as taken over */
  LREAL ContNumerator[3];    /* internal: continuous numerator, ascending powers of s */
  LREAL ContDenominator[3];  /* internal: continuous denominator, ascending powers of s */
  LREAL NormNumerator[3];    /* internal: normalised discrete numerator */
  LREAL NormDenominator[3];  /* internal: normalised discrete denominator */
  LREAL State[2];            /* internal: filter state */
  REAL OutPresetUsed;        /* internal: OutPreset as taken on the preset edge */
  LREAL GainInverse;         /* internal: 1 / static gain, for the preset */
  BOOL GainInverseValid;     /* internal: FALSE when the static gain is 0 */
  BOOL PresetOutOld;         /* internal: PresetOut in the last call, for its edge */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  BOOL CheckedWhileUnlocked; /* internal: the parameters were checked while the record was free */
  BOOL DisabledWhileLocked;  /* internal: the reset of a disable waits for the lock to fall */
  UDINT LockOld;             /* internal: Lock as read at the end of the last cyclic step */
  BOOL RecordWritePending;   /* internal: a set taken over waits to be written to the record */
  REAL LastGoodIn;           /* internal: the last finite In, which the step runs on */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  SystemReferenceRecordType SystemReferenceRecord; /* published model */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Update;     /* rising edge: check and take over the parameters */
  BOOL PresetOut;  /* rising edge presets the filter to OutPreset */
  BOOL Busy;       /* working, or disabled while a consumer holds the record */
  BOOL Active;     /* working with valid parameters */
  BOOL Error;      /* stopped by an error */
  BOOL UpdateDone; /* parameters taken over; stays TRUE until Update falls */
} KorvanPT2Instance;

/* Derivative element with first-order lag K s / (1 + T s); T = 0 is a difference quotient. */
typedef struct KorvanDT1Instance {
  REAL Gain;                 /* K in units of Out per unit of In per second @taken on Update */
  REAL TimeConstant;         /* T in s, 0 or >= one cycle @taken on Update */
  REAL In;                   /* input signal */
  DINT StatusCode;           /* 0 or the last error, warning or information code */
  REAL Out;                  /* output signal */
  ADDRESS SystemReference;   /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;            /* internal: task cycle time in s */
  BOOL ParametersValid;      /* internal: a valid parameter set is in use */
  REAL GainUsed;             /* internal: Gain as taken over */
  REAL TimeConstantUsed;     /* internal: TimeConstant as taken over */
  LREAL ContNumerator[2];    /* internal: continuous numerator, ascending powers of s */
  LREAL ContDenominator[2];  /* internal: continuous denominator, ascending powers of s */
  LREAL NormNumerator[2];    /* internal: normalised discrete numerator */
  LREAL NormDenominator[2];  /* internal: normalised discrete denominator */
  LREAL State[2];            /* internal: filter state */
  BOOL GainInverseValid;     /* internal: FALSE, the static gain is 0 */
  LREAL GainInverse;         /* internal: 1 / static gain, for the preset */
  REAL InOld;                /* internal: In of the previous enabled call */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  BOOL CheckedWhileUnlocked; /* internal: the parameters were checked while the record was free */
  BOOL DisabledWhileLocked;  /* internal: the reset of a disable waits for the lock to fall */
  UDINT LockOld;             /* internal: Lock as read at the end of the last cyclic step */
  BOOL RecordWritePending;   /* internal: a set taken over waits to be written to the record */
  REAL LastGoodIn;           /* internal: the last finite In, which the step runs on */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  SystemReferenceRecordType SystemReferenceRecord; /* published model */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Update;     /* rising edge: check and take over the parameters */
  BOOL Busy;       /* working, or disabled while a consumer holds the record */
  BOOL Active;     /* working with valid parameters */
  BOOL Error;      /* stopped by an error */
  BOOL UpdateDone; /* parameters taken over; stays TRUE until Update falls */
} KorvanDT1Instance;

/* Derivative element with two lags K s / ((1 + T1 s)(1 + T2 s)). */
typedef struct KorvanDT2Instance {
  REAL Gain;                 /* K @taken on Update */
  REAL TimeConstant1;        /* T1 in s, 0 or >= one cycle @taken on Update */
  REAL TimeConstant2;        /* T2 in s, 0 or >= one cycle @taken on Update */
  REAL In;                   /* input signal */
  DINT StatusCode;           /* 0 or the last error, warning or information code */
  REAL Out;                  /* output signal */
  ADDRESS SystemReference;   /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;            /* internal: task cycle time in s */
  BOOL ParametersValid;      /* internal: a valid parameter set is in use */
  REAL GainUsed;             /* internal: Gain as taken over */
  REAL TimeConstant1Used;    /* internal: TimeConstant1 as taken over */
  REAL TimeConstant2Used;    /* internal: TimeConstant2 as taken over */
  LREAL ContNumerator[3];    /* internal: continuous numerator, ascending powers of s */
  LREAL ContDenominator[3];  /* internal: continuous denominator, ascending powers of s */
  LREAL NormNumerator[3];    /* internal: normalised discrete numerator */
  LREAL NormDenominator[3];  /* internal: normalised discrete denominator */
  LREAL State[2];            /* internal: filter state */
  BOOL GainInverseValid;     /* internal: FALSE, the static gain is 0 */
  LREAL GainInverse;         /* internal: 1 / static gain, for the preset */
  REAL InOld;                /* internal: In of the previous enabled call */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  BOOL CheckedWhileUnlocked; /* internal: the parameters were checked while the record was free */
  BOOL DisabledWhileLocked;  /* internal: the reset of a disable waits for the lock to fall */
  UDINT LockOld;             /* internal: Lock as read at the end of the last cyclic step */
  BOOL RecordWritePending;   /* internal: a set taken over waits to be written to the record */
  REAL LastGoodIn;           /* internal: the last finite In, which the step runs on */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  SystemReferenceRecordType SystemReferenceRecord; /* published model */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Update;     /* rising edge: check and take over the parameters */
  BOOL Busy;       /* working, or disabled while a consumer holds the record */
  BOOL Active;     /* working with valid parameters */
  BOOL Error;      /* stopped by an error */
  BOOL UpdateDone; /* parameters taken over; stays TRUE until Update falls */
} KorvanDT2Instance;

/* Integrator K / s (forward rectangle rule) with preset and hold. */
typedef struct KorvanIntegratorInstance {
  REAL Gain;                 /* K in units of Out per unit of In per second @taken on Update */
  REAL In;                   /* input signal */
  REAL OutPreset;            /* value a rising edge of PresetOut sets the integral to */
  DINT StatusCode;           /* 0 or the last warning code */
  REAL Out;                  /* the integral */
  ADDRESS SystemReference;   /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;            /* internal: task cycle time in s */
  BOOL ParametersValid;      /* internal: a valid parameter set is in use */
  REAL GainUsed;             /* internal: Gain as taken over */
  LREAL NormNumerator[2];    /* internal: {K dt, 0} */
  LREAL NormDenominator[2];  /* internal: {-1, 1} */
  LREAL State;               /* internal: the integral */
  REAL OutPresetUsed;        /* internal: OutPreset as taken on the preset edge */
  BOOL PresetOutOld;         /* internal: PresetOut in the last call, for its edge */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  BOOL CheckedWhileUnlocked; /* internal: the parameters were checked while the record was free */
  BOOL DisabledWhileLocked;  /* internal: the reset of a disable waits for the lock to fall */
  UDINT LockOld;             /* internal: Lock as read at the end of the last cyclic step */
  BOOL RecordWritePending;   /* internal: a set taken over waits to be written to the record */
  REAL LastGoodIn;           /* internal: the last finite In, which the step runs on */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  SystemReferenceRecordType SystemReferenceRecord; /* published model */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Update;                                     /* rising edge: take over the gain */
  BOOL PresetOut;                                  /* rising edge sets the integral to OutPreset */
  BOOL Hold;       /* while TRUE, Out and the integral do not change */
  BOOL Busy;       /* working, or disabled while a consumer holds the record */
  BOOL Active;     /* working with valid parameters */
  BOOL Error;      /* stopped by an error (never set by this block) */
  BOOL UpdateDone; /* parameters taken over; stays TRUE until Update falls */
} KorvanIntegratorInstance;

/* General transfer function of order up to 5, in s (continuous) or z (discrete). */
typedef struct KorvanTransferFcnInstance {
  REAL Numerator[6];         /* b0 ... b5, ascending powers of s or z @taken on Update */
  REAL Denominator[6];       /* a0 ... a5, ascending powers @taken on Update */
  DINT SystemType;           /* 0 = coefficients in s, 1 = in z (sample = cycle) @taken on Update */
  REAL In;                   /* input signal */
  REAL OutPreset;            /* output a rising edge of PresetOut sets the filter to */
  DINT StatusCode;           /* 0 or the last error, warning or information code */
  REAL Out;                  /* output signal */
  ADDRESS SystemReference;   /* address of SystemReferenceRecord once written, else 0 */
  REAL CycleTime;            /* internal: task cycle time in s */
  BOOL UpdateOld;            /* internal: Update in the last call, for its edge */
  BOOL EnableOld;            /* internal: Enable in the last call, for its edge */
  BOOL CheckedWhileUnlocked; /* internal: the parameters were checked while the record was free */
  BOOL DisabledWhileLocked;  /* internal: the reset of a disable waits for the lock to fall */
  BOOL ParametersValid;      /* internal: a valid parameter set is in use */
  LREAL NumeratorUsed[6];    /* internal: Numerator as taken over */
  LREAL DenominatorUsed[6];  /* internal: Denominator as taken over */
  DINT SystemTypeUsed;       /* internal: SystemType as taken over */
  BOOL RecordWritePending;   /* internal: a set taken over waits to be written to the record */
  UDINT LockOld;             /* internal: Lock as read at the end of the last cyclic step */
  USINT Order;               /* internal: order of the filter that runs, 0 ... 5 */
  BOOL GainInverseValid;     /* internal: FALSE when the static gain is 0 */
  LREAL GainInverse;         /* internal: 1 / static gain, for the preset */
  LREAL NormNumerator[6];    /* internal: normalised discrete numerator */
  LREAL NormDenominator[6];  /* internal: normalised discrete denominator */
  LREAL State[5];            /* internal: filter state */
  REAL OutPresetUsed;        /* internal: OutPreset as taken on the preset edge */
  BOOL PresetPending;        /* internal: a preset edge waits for this step */
  BOOL PresetOutOld;         /* internal: PresetOut in the last call, for its edge */
  REAL LastGoodIn;           /* internal: the last finite In, which the step runs on */
  DINT StandingCode;         /* internal: the code in force before a bad sample */
  SystemReferenceRecordType SystemReferenceRecord; /* published model, as given */
  BOOL Enable;                                     /* the block works while TRUE; FALSE resets it */
  BOOL Update;     /* rising edge: check and take over the parameters */
  BOOL PresetOut;  /* rising edge presets the output to OutPreset */
  BOOL Busy;       /* working, or disabled while a consumer holds the record */
  BOOL Active;     /* working with valid parameters */
  BOOL Error;      /* stopped by an error */
  BOOL UpdateDone; /* parameters taken over; stays TRUE until Update falls */
} KorvanTransferFcnInstance;

/* Dead time of up to 10000 cycles, with a buffer from the platform's memory service. */
typedef struct KorvanTimeDelayInstance {
  REAL DelayTime;          /* dead time in s, 0 ... 10000 cycles @taken on enable */
  REAL In;                 /* input signal */
  REAL InitialValue;       /* output while the delay line fills @taken on enable */
  DINT StatusCode;         /* 0 or the last error code */
  REAL Out;                /* delayed signal */
  REAL CycleTime;          /* internal: task cycle time in s */
  REAL DelayTimeUsed;      /* internal: DelayTime as taken over */
  BOOL ParametersValid;    /* internal: a valid parameter set is in use */
  REAL InitialValueUsed;   /* internal: InitialValue as taken over */
  BOOL EnableOld;          /* internal: Enable in the last call, for its edge */
  TimeDelayData DelayLine; /* internal: the delay line and its buffer */
  REAL LastGoodIn;         /* internal: the last finite In, which the step runs on */
  BOOL Enable;             /* the block works while TRUE; FALSE resets it and frees the buffer */
  BOOL Active;             /* working with valid parameters */
  BOOL Error;              /* stopped by an error */
} KorvanTimeDelayInstance;

/* ---- Limiting, switching and pulse modulation ---------------------------------------------- */

/* Value and rate limiter with preset. */
typedef struct KorvanLimiterInstance {
  REAL MinOut;            /* lower value limit (MinOut = MaxOut = 0: off) @taken on Update */
  REAL MaxOut;            /* upper value limit @taken on Update */
  REAL RiseRateLimit;     /* largest rise of Out in units per s, 0 = none @taken on Update */
  REAL FallRateLimit;     /* largest fall of Out in units per s, 0 = none @taken on Update */
  REAL In;                /* input signal */
  REAL OutPreset;         /* value Out takes at a rising edge of PresetOut (within the band) */
  DINT StatusCode;        /* 0 or the last error or warning code */
  REAL Out;               /* limited signal */
  REAL CycleTime;         /* internal: task cycle time in s */
  BOOL ParametersValid;   /* internal: a valid parameter set is in use */
  REAL MaxOutUsed;        /* internal: MaxOut as taken over */
  REAL MinOutUsed;        /* internal: MinOut as taken over */
  REAL RiseRateLimitUsed; /* internal: RiseRateLimit as taken over */
  REAL FallRateLimitUsed; /* internal: FallRateLimit as taken over */
  REAL LimitedIn;         /* internal: In after the value limitation */
  REAL OutOld;            /* internal: Out of the previous step */
  REAL UpperBound;        /* internal: highest Out of this step: rate and value limit */
  REAL LowerBound;        /* internal: lowest Out of this step: rate and value limit */
  BOOL PresetOutOld;      /* internal: PresetOut in the last call, for its edge */
  BOOL UpdateOld;         /* internal: Update in the last call, for its edge */
  BOOL EnableOld;         /* internal: Enable in the last call, for its edge */
  REAL LastGoodIn;        /* internal: the last finite In, which the step runs on */
  DINT StandingCode;      /* internal: the code in force before a bad sample */
  BOOL Enable;            /* the block works while TRUE; FALSE resets it */
  BOOL Update;            /* rising edge: check and take over the parameters */
  BOOL PresetOut;         /* rising edge sets Out to OutPreset */
  BOOL Active;            /* working with valid parameters */
  BOOL Error;             /* stopped by an error */
  BOOL UpdateDone;        /* parameters taken over; stays TRUE until Update falls */
} KorvanLimiterInstance;

/* Three-level switching controller with hysteresis. */
typedef struct KorvanLevelControllerInstance {
  REAL OutLevel1;       /* output of level 1 (In above Level1On) @taken on Update */
  REAL OutLevel2;       /* output of level 2, the middle and start level @taken on Update */
  REAL OutLevel3;       /* output of level 3 (In below Level3On) @taken on Update */
  REAL Level1On;        /* In above this switches to level 1 @taken on Update */
  REAL Level1Off;       /* In below this leaves level 1 for level 2 @taken on Update */
  REAL Level3Off;       /* In above this leaves level 3 for level 2 @taken on Update */
  REAL Level3On;        /* In below this switches to level 3 @taken on Update */
  REAL In;              /* controlled signal */
  DINT StatusCode;      /* 0 or the last error or warning code */
  REAL Out;             /* output value of the level in force */
  REAL CycleTime;       /* internal: task cycle time in s (not used) */
  BOOL ParametersValid; /* internal: a valid parameter set is in use */
  REAL OutLevel1Used;   /* internal: OutLevel1 as taken over */
  REAL OutLevel2Used;   /* internal: OutLevel2 as taken over */
  REAL OutLevel3Used;   /* internal: OutLevel3 as taken over */
  REAL Level1OnUsed;    /* internal: Level1On as taken over */
  REAL Level1OffUsed;   /* internal: Level1Off as taken over */
  REAL Level3OffUsed;   /* internal: Level3Off as taken over */
  REAL Level3OnUsed;    /* internal: Level3On as taken over */
  USINT CurrentLevel;   /* internal: level in force, 1 ... 3; 0 before a take-over */
  BOOL UpdateOld;       /* internal: Update in the last call, for its edge */
  BOOL EnableOld;       /* internal: Enable in the last call, for its edge */
  DINT StandingCode;    /* internal: the code in force before a bad sample */
  BOOL Enable;          /* the block works while TRUE; FALSE resets it */
  BOOL Update;          /* rising edge: check and take over the parameters */
  BOOL Active;          /* working with valid parameters */
  BOOL Error;           /* stopped by an error */
  BOOL UpdateDone;      /* parameters taken over; stays TRUE until Update falls */
} KorvanLevelControllerInstance;

/* Pulse-width modulator with residual carry, minimum pulse and two pulse positions. */
typedef struct KorvanPWMInstance {
  DINT Mode;            /* 0 = pulse at the period start, 1 = centred @taken on Update */
  REAL MinPulseWidth;   /* shortest pulse and pause in s, 0 = one cycle @taken on Update */
  REAL Period;          /* period in s, > one cycle @taken on Update */
  REAL DutyCycle;       /* demanded duty cycle in %, read at every period start */
  DINT StatusCode;      /* 0 or the last error or warning code */
  REAL CycleTime;       /* internal: task cycle time in s */
  BOOL ParametersValid; /* internal: a valid parameter set is in use */
  DINT ModeUsed;        /* internal: Mode as taken over */
  REAL MinPulseTicks;   /* internal: ticks of 0.1 ms */
  REAL PeriodTicks;     /* internal: ticks */
  REAL DutyCycleUsed;   /* internal: limited duty cycle of the last limited period, % */
  REAL OnTicks;         /* internal: ticks */
  REAL OffTicks;        /* internal: ticks */
  REAL PeriodTimer;     /* internal: ticks since the period start */
  REAL OnTicksResidual; /* internal: planned minus delivered on-time, ticks */
  BOOL UpdateOld;       /* internal: Update in the last call, for its edge */
  BOOL EnableOld;       /* internal: Enable in the last call, for its edge */
  DINT StandingCode;    /* internal: the code in force before a bad sample */
  BOOL Enable;          /* the block works while TRUE; FALSE resets it */
  BOOL Update;          /* rising edge: check and take over the parameters */
  BOOL Active;          /* working with valid parameters */
  BOOL Error;           /* stopped by an error */
  BOOL UpdateDone;      /* parameters taken over; stays TRUE until Update falls */
  BOOL PulseOut;        /* the pulse signal */
} KorvanPWMInstance;

/* Pulse-frequency modulator: pulses of fixed width at a rate proportional to the demand. */
typedef struct KorvanPFMInstance {
  REAL PulseWidth;      /* length of every pulse in s, >= one cycle @taken on Update */
  REAL MinPauseWidth;   /* shortest pause in s, 0 = one cycle @taken on Update */
  REAL In;              /* demand in % of the highest pulse rate */
  DINT StatusCode;      /* 0 or the last error or warning code */
  REAL CycleTime;       /* internal: task cycle time in s */
  BOOL ParametersValid; /* internal: a valid parameter set is in use */
  REAL InLimited;       /* internal: In limited to 0 ... 100 */
  REAL PulseWidthUsed;  /* internal: PulseWidth as taken over */
  REAL MinPauseUsed;    /* internal: MinPauseWidth as taken over */
  REAL Accumulator;     /* internal: demand integral minus pulses given, % s */
  REAL PulseThreshold;  /* internal: price of one pulse, % s */
  REAL PauseTime;       /* internal: s since the last pulse ended */
  REAL PulseTimeLeft;   /* internal: s left in the running pulse */
  BOOL UpdateOld;       /* internal: Update in the last call, for its edge */
  BOOL EnableOld;       /* internal: Enable in the last call, for its edge */
  DINT StandingCode;    /* internal: the code in force before a bad sample */
  BOOL Enable;          /* the block works while TRUE; FALSE resets it */
  BOOL Update;          /* rising edge: check and take over the parameters */
  BOOL Active;          /* working with valid parameters */
  BOOL Error;           /* stopped by an error */
  BOOL UpdateDone;      /* parameters taken over; stays TRUE until Update falls */
  BOOL PulseOut;        /* the pulse signal */
} KorvanPFMInstance;

/* PWM schedule: up to 500 channels, one period, pulses spread over it, total power limited. */
typedef struct KorvanPWMScheduleInstance {
  REAL Period;              /* common period in s @taken on Update */
  REAL MinPulseWidth;       /* shortest pulse in s, 0 = one cycle @taken on Update */
  REAL MinPauseWidth;       /* shortest pause in s, 0 = none @taken on Update */
  DINT Mode;                /* pulse that does not fit: 0 to the end, 1 split @taken on Update */
  UINT NumberOfChannels;    /* 1 ... 500 @taken on enable */
  ADDRESS DutyCycleAddress; /* address of the application's REAL demands, % per channel */
  ADDRESS PowerAddress;     /* address of the application's REAL powers per channel */
  REAL MaxPower;            /* highest total power @taken on a rising EnablePowerLimitation */
  DINT StatusCode;          /* 0 or the last error or warning code */
  ADDRESS PulseOutAddress;  /* address of the block's BOOL outputs per channel; 0 until running */
  ADDRESS DutyCycleOutAddress; /* address of the block's REAL duty cycles in force, % */
  REAL TotalPower;             /* total power of the duty cycles in force; 0 without limitation */
  REAL RequiredPower;          /* total power the demands need; 0 without limitation */
  REAL CycleTime;              /* internal: task cycle time in s, read on enable */
  REAL PeriodTicks;            /* internal: ticks of 0.1 ms */
  REAL MinPulseTicks;          /* internal: MinPulseWidth as taken over, ticks */
  REAL MinPauseTicks;          /* internal: MinPauseWidth as taken over, ticks */
  REAL MaxPowerUsed;           /* internal: MaxPower as taken on the limitation edge */
  REAL ArrangePosition;        /* internal: free share of the period behind the pulses placed, % */
  REAL PeriodTimer;            /* internal: ticks since the period start */
  REAL LimitedPower;           /* internal: total power of the duty cycles in force */
  REAL RequiredPowerSum;       /* internal: total power the demands of the period need */
  REAL LimitationFactor;       /* internal: MaxPower / required power, at most 1 */
  BOOL EnablePowerLimitationOld; /* internal: EnablePowerLimitation of the last call */
  BOOL EnableOld;                /* internal: Enable in the last call, for its edge */
  BOOL UpdateOld;                /* internal: Update in the last call, for its edge */
  BOOL EnableParametersValid;    /* internal: NumberOfChannels taken and tables obtained */
  BOOL PowerParametersValid;     /* internal: MaxPower and the powers were taken */
  BOOL ParametersValid;          /* internal: a valid parameter set is in use */
  DINT ModeUsed;                 /* internal: Mode as taken over */
  ChannelTables Channels;        /* internal: the four channel tables */
  DINT StandingCode;             /* internal: the code in force before a bad sample */
  BOOL Enable;                   /* the block works while TRUE; FALSE releases the tables */
  BOOL Update;                   /* rising edge: check and take over the timing parameters */
  BOOL EnablePowerLimitation;    /* limitation on while TRUE; rising edge takes the power inputs */
  BOOL Active;                   /* working with valid parameters */
  BOOL Error;                    /* stopped by an error */
  BOOL UpdateDone;               /* parameters taken over; stays TRUE until Update falls */
  BOOL PowerLimitationActive;    /* the limitation was applied at the last period start */
  BOOL PowerLimited;             /* the duty cycles were scaled down at the last period start */
} KorvanPWMScheduleInstance;

/* ---- Entries: call once per task cycle with the instance record ---------------------------- */

KORVAN_API void KorvanPID(KorvanPIDInstance* inst);
KORVAN_API void KorvanPID2DOF(KorvanPID2DOFInstance* inst);
KORVAN_API void KorvanOscillationTuning(KorvanOscillationTuningInstance* inst);
KORVAN_API void KorvanStepTuning(KorvanStepTuningInstance* inst);
KORVAN_API void KorvanRobustTuning(KorvanRobustTuningInstance* inst);
KORVAN_API void KorvanPT1(KorvanPT1Instance* inst);
KORVAN_API void KorvanPT2(KorvanPT2Instance* inst);
KORVAN_API void KorvanDT1(KorvanDT1Instance* inst);
KORVAN_API void KorvanDT2(KorvanDT2Instance* inst);
KORVAN_API void KorvanIntegrator(KorvanIntegratorInstance* inst);
KORVAN_API void KorvanTransferFcn(KorvanTransferFcnInstance* inst);
KORVAN_API void KorvanTimeDelay(KorvanTimeDelayInstance* inst);
KORVAN_API void KorvanLimiter(KorvanLimiterInstance* inst);
KORVAN_API void KorvanLevelController(KorvanLevelControllerInstance* inst);
KORVAN_API void KorvanPWM(KorvanPWMInstance* inst);
KORVAN_API void KorvanPFM(KorvanPFMInstance* inst);
KORVAN_API void KorvanPWMSchedule(KorvanPWMScheduleInstance* inst);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_H */
