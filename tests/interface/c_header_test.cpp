/*
 * Calls two functions compiled as C and compares what they return, so that a change in what C code
 * sees of the public headers fails a test here. The checking is done on the C side; these tests
 * supply the inputs and the text buffer and judge the returned number and text.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "korvan_status.h"

extern "C" int KorvanCheckFromC(void);

#include "tests/support/test_support.hpp"

TEST(CHeader, ACProgramRunsABlock) {
  korvan::test::CycleTime cycle(10000);
  // In is 2.0 and MaxOut 1.0, so Out is expected at 1.0, times 10; -1 would mean an inactive
  // limiter.
  EXPECT_EQ(KorvanCheckFromC(), 10);
}

extern "C" int KorvanStatusCheckFromC(std::int32_t code, char* text, std::size_t size);

TEST(CHeader, ACProgramNamesAndExplainsTheCodes) {
  struct Row {
    DINT code;
    int branch;
    const char* text;
  };
  const Row rows[] = {
      {KorvanErrStepInvalid, 1,
       "ErrStepInvalid error: step tuning: step abandoned (MaxStepTime ran out before the "
       "response could be measured, or ActValue left the band)"},
      {KorvanWarnRecordLocked, 2,
       "WarnRecordLocked warning: the system reference record is locked by a consumer: nothing "
       "taken over, or disabled while locked"},
      {KorvanInfoTuningAborted, 3,
       "InfoTuningAborted information: the tuning run was aborted because Start fell; results "
       "cleared"},
      {0, 4, "None none: no status: nothing to report"},
      {static_cast<DINT>(0xC0F09999U), 0, "Unknown unknown: not a status code of this library"},
  };
  for (const Row& row : rows) {
    char text[256];
    EXPECT_EQ(KorvanStatusCheckFromC(row.code, text, sizeof text), row.branch) << row.text;
    EXPECT_STREQ(text, row.text);
  }
}
