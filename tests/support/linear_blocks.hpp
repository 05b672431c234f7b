// Test helpers for the linear transfer blocks: one way to call and parameterise each of them, so
// that a table can run the same case through PT1, PT2, DT1 and DT2.
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

#include "blocks/linear/linear_element.hpp"
#include "korvan.h"

namespace korvan::test {

inline void Call(KorvanPT1Instance& inst) { KorvanPT1(&inst); }
inline void Call(KorvanPT2Instance& inst) { KorvanPT2(&inst); }
inline void Call(KorvanDT1Instance& inst) { KorvanDT1(&inst); }
inline void Call(KorvanDT2Instance& inst) { KorvanDT2(&inst); }
inline void Call(KorvanIntegratorInstance& inst) { KorvanIntegrator(&inst); }
inline void Call(KorvanTransferFcnInstance& inst) { KorvanTransferFcn(&inst); }

// PT1 and PT2 are lags with an output preset; DT1 and DT2 have none.
template <class Inst>
inline constexpr bool kIsLag =
    std::is_same_v<Inst, KorvanPT1Instance> || std::is_same_v<Inst, KorvanPT2Instance>;

// Gain and time constants of a fixed element; the one-lag blocks take t1 and ignore t2.
template <class Inst>
void SetParameters(Inst& inst, REAL gain, REAL t1, REAL t2) {
  inst.Gain = gain;
  if constexpr (kTwoTimeConstants<Inst>) {
    inst.TimeConstant1 = t1;
    inst.TimeConstant2 = t2;
  } else {
    inst.TimeConstant = t1;
  }
}

// A rising edge of Update in this call, Update low again in the next one.
template <class Inst>
void UpdateTo(Inst& inst) {
  inst.Update = false;
  Call(inst);
  inst.Update = true;
  Call(inst);
  inst.Update = false;
}

enum class Element { PT1, PT2, DT1, DT2 };

inline const char* Name(Element element) {
  switch (element) {
    case Element::PT1:
      return "PT1";
    case Element::PT2:
      return "PT2";
    case Element::DT1:
      return "DT1";
    case Element::DT2:
      return "DT2";
  }
  return "?";
}

// Runs `test` with a fresh, zero-filled record of the element.
template <class Test>
void WithElement(Element element, Test&& test) {
  switch (element) {
    case Element::PT1: {
      KorvanPT1Instance inst{};
      test(inst);
      break;
    }
    case Element::PT2: {
      KorvanPT2Instance inst{};
      test(inst);
      break;
    }
    case Element::DT1: {
      KorvanDT1Instance inst{};
      test(inst);
      break;
    }
    case Element::DT2: {
      KorvanDT2Instance inst{};
      test(inst);
      break;
    }
  }
}

inline void ExpectRecordHolds(const SystemReferenceRecordType& record, const REAL (&numerator)[6],
                              const REAL (&denominator)[6], REAL sampleTime) {
  EXPECT_EQ(record.StartTag, SystemReferenceTag);
  EXPECT_EQ(record.EndTag, SystemReferenceTag);
  EXPECT_TRUE(record.Valid);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(record.Numerator[i], numerator[i]) << "Numerator[" << i << "]";
    EXPECT_EQ(record.Denominator[i], denominator[i]) << "Denominator[" << i << "]";
  }
  EXPECT_EQ(record.SampleTime, sampleTime);
}

}  // namespace korvan::test
