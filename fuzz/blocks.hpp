// The fifteen blocks as the harness sees them: the record, the frame variant, the inputs the
// harness writes, the outputs it checks, and a valid parameter set for the seeds. Optional:
// a closed loop, application arrays (with the element count the block may read from them) and
// published arrays (with the element count the block says they hold).
#pragma once

#include <cstddef>

#include "fuzz/fields.hpp"
#include "korvan.h"

namespace korvan::fuzz {

// ---- PID control and autotuning --------------------------------------------------------------

struct PID {
  using Instance = KorvanPIDInstance;
  static constexpr const char* kName = "PID";
  static constexpr Variant kVariant = Variant::B;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Gain),
      KORVAN_FUZZ_FIELD(IntegrationTime),
      KORVAN_FUZZ_FIELD(DerivativeTime),
      KORVAN_FUZZ_FIELD(FilterTime),
      KORVAN_FUZZ_FIELD(MinOut),
      KORVAN_FUZZ_FIELD(MaxOut),
      KORVAN_FUZZ_FIELD(SetValue),
      KORVAN_FUZZ_FIELD(ActValue),
      KORVAN_FUZZ_FIELD(IntegrationPreset),
      KORVAN_FUZZ_FIELD(ManualOut),
      KORVAN_FUZZ_FIELD(ExternalLimit),
      KORVAN_FUZZ_FIELD(Enable),
      KORVAN_FUZZ_FIELD(Invert),
      KORVAN_FUZZ_FIELD(Update),
      KORVAN_FUZZ_FIELD(PresetIntegration),
      KORVAN_FUZZ_FIELD(Hold),
      KORVAN_FUZZ_FIELD(Manual),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode),
      KORVAN_FUZZ_FIELD(Out),
      KORVAN_FUZZ_FIELD(ControlError),
      KORVAN_FUZZ_FIELD(ProportionalPart),
      KORVAN_FUZZ_FIELD(IntegrationPart),
      KORVAN_FUZZ_FIELD(DerivativePart),
      KORVAN_FUZZ_FIELD(LimitState),
      KORVAN_FUZZ_FIELD(SystemReference),
      KORVAN_FUZZ_FIELD(Busy),
      KORVAN_FUZZ_FIELD(Active),
      KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
      KORVAN_FUZZ_FIELD(ManualActive),
  };
  static constexpr Setting kValid[] = {
      {"Gain", 1.5},      {"IntegrationTime", 2.0}, {"DerivativeTime", 0.5}, {"FilterTime", 0.1},
      {"MinOut", -100.0}, {"MaxOut", 100.0},        {"SetValue", 10.0},
  };
  static constexpr Loop kLoop{offsetof(Instance, Out), offsetof(Instance, ActValue)};
};

struct OscillationTuning {
  using Instance = KorvanOscillationTuningInstance;
  static constexpr const char* kName = "OscillationTuning";
  static constexpr Variant kVariant = Variant::A;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(SetValue), KORVAN_FUZZ_FIELD(MinOut), KORVAN_FUZZ_FIELD(MaxOut),
      KORVAN_FUZZ_FIELD(ActValue), KORVAN_FUZZ_FIELD(Enable), KORVAN_FUZZ_FIELD(Invert),
      KORVAN_FUZZ_FIELD(Update),   KORVAN_FUZZ_FIELD(Start),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode),      KORVAN_FUZZ_FIELD(Out),
      KORVAN_FUZZ_FIELD(Quality),         KORVAN_FUZZ_FIELD(Gain),
      KORVAN_FUZZ_FIELD(IntegrationTime), KORVAN_FUZZ_FIELD(DerivativeTime),
      KORVAN_FUZZ_FIELD(FilterTime),      KORVAN_FUZZ_FIELD(Active),
      KORVAN_FUZZ_FIELD(Error),           KORVAN_FUZZ_FIELD(UpdateDone),
      KORVAN_FUZZ_FIELD(TuningActive),    KORVAN_FUZZ_FIELD(TuningDone),
  };
  static constexpr Setting kValid[] = {{"SetValue", 50.0}, {"MinOut", 0.0}, {"MaxOut", 100.0}};
  static constexpr Loop kLoop{offsetof(Instance, Out), offsetof(Instance, ActValue)};
};

struct StepTuning {
  using Instance = KorvanStepTuningInstance;
  static constexpr const char* kName = "StepTuning";
  static constexpr Variant kVariant = Variant::A;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(SettlingTime), KORVAN_FUZZ_FIELD(MaxStepTime),
      KORVAN_FUZZ_FIELD(MinActValue),  KORVAN_FUZZ_FIELD(MaxActValue),
      KORVAN_FUZZ_FIELD(ActValue),     KORVAN_FUZZ_FIELD(StepHeight),
      KORVAN_FUZZ_FIELD(Enable),       KORVAN_FUZZ_FIELD(Update),
      KORVAN_FUZZ_FIELD(Start),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode),     KORVAN_FUZZ_FIELD(Out),
      KORVAN_FUZZ_FIELD(Gain),           KORVAN_FUZZ_FIELD(IntegrationTime),
      KORVAN_FUZZ_FIELD(DerivativeTime), KORVAN_FUZZ_FIELD(FilterTime),
      KORVAN_FUZZ_FIELD(Quality),        KORVAN_FUZZ_FIELD(TuningPhase),
      KORVAN_FUZZ_FIELD(Active),         KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),     KORVAN_FUZZ_FIELD(TuningActive),
      KORVAN_FUZZ_FIELD(TuningDone),
  };
  static constexpr Setting kValid[] = {{"SettlingTime", 1.0}, {"StepHeight", 10.0}};
  static constexpr Loop kLoop{offsetof(Instance, Out), offsetof(Instance, ActValue)};
};

// ---- Linear transfer blocks ------------------------------------------------------------------

struct PT1 {
  using Instance = KorvanPT1Instance;
  static constexpr const char* kName = "PT1";
  static constexpr Variant kVariant = Variant::B;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Gain),      KORVAN_FUZZ_FIELD(TimeConstant), KORVAN_FUZZ_FIELD(In),
      KORVAN_FUZZ_FIELD(OutPreset), KORVAN_FUZZ_FIELD(Enable),       KORVAN_FUZZ_FIELD(Update),
      KORVAN_FUZZ_FIELD(PresetOut),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),    KORVAN_FUZZ_FIELD(SystemReference),
      KORVAN_FUZZ_FIELD(Busy),       KORVAN_FUZZ_FIELD(Active), KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  static constexpr Setting kValid[] = {
      {"Gain", 2.0}, {"TimeConstant", 0.5}, {"In", 1.0}, {"OutPreset", 5.0}};
};

struct PT2 {
  using Instance = KorvanPT2Instance;
  static constexpr const char* kName = "PT2";
  static constexpr Variant kVariant = Variant::B;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Gain),   KORVAN_FUZZ_FIELD(TimeConstant1), KORVAN_FUZZ_FIELD(TimeConstant2),
      KORVAN_FUZZ_FIELD(In),     KORVAN_FUZZ_FIELD(OutPreset),     KORVAN_FUZZ_FIELD(Enable),
      KORVAN_FUZZ_FIELD(Update), KORVAN_FUZZ_FIELD(PresetOut),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),    KORVAN_FUZZ_FIELD(SystemReference),
      KORVAN_FUZZ_FIELD(Busy),       KORVAN_FUZZ_FIELD(Active), KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  static constexpr Setting kValid[] = {{"Gain", 2.0},
                                       {"TimeConstant1", 0.5},
                                       {"TimeConstant2", 0.2},
                                       {"In", 1.0},
                                       {"OutPreset", 3.0}};
};

struct DT1 {
  using Instance = KorvanDT1Instance;
  static constexpr const char* kName = "DT1";
  static constexpr Variant kVariant = Variant::B;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Gain),   KORVAN_FUZZ_FIELD(TimeConstant), KORVAN_FUZZ_FIELD(In),
      KORVAN_FUZZ_FIELD(Enable), KORVAN_FUZZ_FIELD(Update),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),    KORVAN_FUZZ_FIELD(SystemReference),
      KORVAN_FUZZ_FIELD(Busy),       KORVAN_FUZZ_FIELD(Active), KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  static constexpr Setting kValid[] = {{"Gain", 1.0}, {"TimeConstant", 0.5}, {"In", 1.0}};
};

struct DT2 {
  using Instance = KorvanDT2Instance;
  static constexpr const char* kName = "DT2";
  static constexpr Variant kVariant = Variant::B;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Gain), KORVAN_FUZZ_FIELD(TimeConstant1), KORVAN_FUZZ_FIELD(TimeConstant2),
      KORVAN_FUZZ_FIELD(In),   KORVAN_FUZZ_FIELD(Enable),        KORVAN_FUZZ_FIELD(Update),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),    KORVAN_FUZZ_FIELD(SystemReference),
      KORVAN_FUZZ_FIELD(Busy),       KORVAN_FUZZ_FIELD(Active), KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  static constexpr Setting kValid[] = {
      {"Gain", 1.0}, {"TimeConstant1", 0.5}, {"TimeConstant2", 0.2}, {"In", 1.0}};
};

struct Integrator {
  using Instance = KorvanIntegratorInstance;
  static constexpr const char* kName = "Integrator";
  static constexpr Variant kVariant = Variant::B;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Gain),   KORVAN_FUZZ_FIELD(In),     KORVAN_FUZZ_FIELD(OutPreset),
      KORVAN_FUZZ_FIELD(Enable), KORVAN_FUZZ_FIELD(Update), KORVAN_FUZZ_FIELD(PresetOut),
      KORVAN_FUZZ_FIELD(Hold),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),    KORVAN_FUZZ_FIELD(SystemReference),
      KORVAN_FUZZ_FIELD(Busy),       KORVAN_FUZZ_FIELD(Active), KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  static constexpr Setting kValid[] = {{"Gain", 2.0}, {"In", 1.0}, {"OutPreset", 10.0}};
};

struct TransferFcn {
  using Instance = KorvanTransferFcnInstance;
  static constexpr const char* kName = "TransferFcn";
  static constexpr Variant kVariant = Variant::B;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Numerator), KORVAN_FUZZ_FIELD(Denominator), KORVAN_FUZZ_FIELD(SystemType),
      KORVAN_FUZZ_FIELD(In),        KORVAN_FUZZ_FIELD(OutPreset),   KORVAN_FUZZ_FIELD(Enable),
      KORVAN_FUZZ_FIELD(Update),    KORVAN_FUZZ_FIELD(PresetOut),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),    KORVAN_FUZZ_FIELD(SystemReference),
      KORVAN_FUZZ_FIELD(Busy),       KORVAN_FUZZ_FIELD(Active), KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  // 2 / (1 + 0.1 s)
  static constexpr Setting kValid[] = {
      {"Numerator", 2.0, 0}, {"Denominator", 1.0, 0}, {"Denominator", 0.1, 1}, {"In", 1.0}};
};

struct TimeDelay {
  using Instance = KorvanTimeDelayInstance;
  static constexpr const char* kName = "TimeDelay";
  static constexpr Variant kVariant = Variant::C;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(DelayTime),
      KORVAN_FUZZ_FIELD(In),
      KORVAN_FUZZ_FIELD(InitialValue),
      KORVAN_FUZZ_FIELD(Enable),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode),
      KORVAN_FUZZ_FIELD(Out),
      KORVAN_FUZZ_FIELD(Active),
      KORVAN_FUZZ_FIELD(Error),
  };
  static constexpr Setting kValid[] = {{"DelayTime", 0.05}, {"In", 1.0}, {"InitialValue", 7.0}};
};

// ---- Limiting, switching and pulse modulation ------------------------------------------------

struct Limiter {
  using Instance = KorvanLimiterInstance;
  static constexpr const char* kName = "Limiter";
  static constexpr Variant kVariant = Variant::A;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(MinOut),        KORVAN_FUZZ_FIELD(MaxOut), KORVAN_FUZZ_FIELD(RiseRateLimit),
      KORVAN_FUZZ_FIELD(FallRateLimit), KORVAN_FUZZ_FIELD(In),     KORVAN_FUZZ_FIELD(OutPreset),
      KORVAN_FUZZ_FIELD(Enable),        KORVAN_FUZZ_FIELD(Update), KORVAN_FUZZ_FIELD(PresetOut),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),        KORVAN_FUZZ_FIELD(Active),
      KORVAN_FUZZ_FIELD(Error),      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  static constexpr Setting kValid[] = {
      {"MinOut", -10.0},       {"MaxOut", 10.0}, {"RiseRateLimit", 20.0},
      {"FallRateLimit", 20.0}, {"In", 5.0},      {"OutPreset", 3.0}};
};

struct LevelController {
  using Instance = KorvanLevelControllerInstance;
  static constexpr const char* kName = "LevelController";
  static constexpr Variant kVariant = Variant::A;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(OutLevel1), KORVAN_FUZZ_FIELD(OutLevel2), KORVAN_FUZZ_FIELD(OutLevel3),
      KORVAN_FUZZ_FIELD(Level1On),  KORVAN_FUZZ_FIELD(Level1Off), KORVAN_FUZZ_FIELD(Level3Off),
      KORVAN_FUZZ_FIELD(Level3On),  KORVAN_FUZZ_FIELD(In),        KORVAN_FUZZ_FIELD(Enable),
      KORVAN_FUZZ_FIELD(Update),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Out),        KORVAN_FUZZ_FIELD(Active),
      KORVAN_FUZZ_FIELD(Error),      KORVAN_FUZZ_FIELD(UpdateDone),
  };
  static constexpr Setting kValid[] = {
      {"OutLevel1", 100.0}, {"OutLevel2", 50.0}, {"OutLevel3", 0.0}, {"Level1On", 80.0},
      {"Level1Off", 70.0},  {"Level3Off", 30.0}, {"Level3On", 20.0}, {"In", 50.0}};
};

struct PWM {
  using Instance = KorvanPWMInstance;
  static constexpr const char* kName = "PWM";
  static constexpr Variant kVariant = Variant::A;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Mode),      KORVAN_FUZZ_FIELD(MinPulseWidth), KORVAN_FUZZ_FIELD(Period),
      KORVAN_FUZZ_FIELD(DutyCycle), KORVAN_FUZZ_FIELD(Enable),        KORVAN_FUZZ_FIELD(Update),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Active),   KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone), KORVAN_FUZZ_FIELD(PulseOut),
  };
  static constexpr Setting kValid[] = {{"Period", 0.1}, {"DutyCycle", 25.0}};
};

struct PFM {
  using Instance = KorvanPFMInstance;
  static constexpr const char* kName = "PFM";
  static constexpr Variant kVariant = Variant::A;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(PulseWidth), KORVAN_FUZZ_FIELD(MinPauseWidth), KORVAN_FUZZ_FIELD(In),
      KORVAN_FUZZ_FIELD(Enable),     KORVAN_FUZZ_FIELD(Update),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode), KORVAN_FUZZ_FIELD(Active),   KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone), KORVAN_FUZZ_FIELD(PulseOut),
  };
  static constexpr Setting kValid[] = {{"PulseWidth", 0.05}, {"MinPauseWidth", 0.05}, {"In", 50.0}};
};

struct PWMSchedule {
  using Instance = KorvanPWMScheduleInstance;
  static constexpr const char* kName = "PWMSchedule";
  static constexpr Variant kVariant = Variant::D;
  static constexpr Field kInputs[] = {
      KORVAN_FUZZ_FIELD(Period),
      KORVAN_FUZZ_FIELD(MinPulseWidth),
      KORVAN_FUZZ_FIELD(MinPauseWidth),
      KORVAN_FUZZ_FIELD(Mode),
      KORVAN_FUZZ_FIELD(NumberOfChannels),
      KORVAN_FUZZ_FIELD(MaxPower),
      KORVAN_FUZZ_FIELD(Enable),
      KORVAN_FUZZ_FIELD(Update),
      KORVAN_FUZZ_FIELD(EnablePowerLimitation),
  };
  static constexpr Field kOutputs[] = {
      KORVAN_FUZZ_FIELD(StatusCode),
      KORVAN_FUZZ_FIELD(PulseOutAddress),
      KORVAN_FUZZ_FIELD(DutyCycleOutAddress),
      KORVAN_FUZZ_FIELD(TotalPower),
      KORVAN_FUZZ_FIELD(RequiredPower),
      KORVAN_FUZZ_FIELD(Active),
      KORVAN_FUZZ_FIELD(Error),
      KORVAN_FUZZ_FIELD(UpdateDone),
      KORVAN_FUZZ_FIELD(PowerLimitationActive),
      KORVAN_FUZZ_FIELD(PowerLimited),
  };
  static constexpr Setting kValid[] = {
      {"Period", 0.1}, {"NumberOfChannels", 3.0}, {"MaxPower", 1500.0}};

  static constexpr ApplicationArray kApplicationArrays[] = {
      {"DutyCycleAddress", offsetof(Instance, DutyCycleAddress), 50.0F},
      {"PowerAddress", offsetof(Instance, PowerAddress), 1000.0F},
  };
  // The application's arrays must hold the NumberOfChannels taken at the enable edge, which
  // comes in a call with Enable TRUE after one without.
  static bool TakesArrayLength(const Instance* inst) { return inst->Enable && !inst->EnableOld; }
  static std::size_t ApplicationArrayLength(const Instance* inst) { return inst->NumberOfChannels; }
  static constexpr PublishedArray kPublishedArrays[] = {
      {"PulseOutAddress", offsetof(Instance, PulseOutAddress), Kind::Bool},
      {"DutyCycleOutAddress", offsetof(Instance, DutyCycleOutAddress), Kind::Real, 0.0F, 100.0F},
  };
  static std::size_t PublishedArrayLength(const Instance* inst) {
    return inst->Channels.ChannelCount;
  }
  // NumberOfChannels is accepted up to this count.
  static constexpr std::size_t kMaxArrayLength = 500;
};

}  // namespace korvan::fuzz
