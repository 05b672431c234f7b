#include "dsys/arithmetic.hpp"

#include "blocks/linear/delay_buffer.hpp"

#include "frame/platform.hpp"

namespace korvan {

DINT TimeDelay(TimeDelayData* line, REAL cycleTime, REAL delayTime, REAL initialValue, REAL* out,
               REAL in) {
  // A line that holds its buffer was set up by an earlier step, with the cycle and delay time
  // that its owner changes only after clearing it: the checks and the sample count stand.
  if (line->Buffer != 0U && line->SampleCount != 0U && line->SampleCount <= line->Capacity) {
    *out = TimeDelayRingBuffer(line, initialValue, in);
    return kDelayDone;
  }
  const DINT length = DelayLineLength(line, cycleTime, delayTime);
  if (length == kDelayZero) {
    *out = in;
    return kDelayDone;
  }
  if (length != kDelayDone) {
    return length;
  }
  const DINT memory = TimeDelayMemory(line);
  if (memory != kDelayDone) {
    return memory;
  }
  *out = TimeDelayRingBuffer(line, initialValue, in);
  return kDelayDone;
}

DINT TimeDelayMemory(TimeDelayData* line) {
  // A Capacity without a buffer, which only a record that was not zero-filled holds, counts as
  // no buffer.
  if (line->SampleCount <= line->Capacity && line->Buffer != 0U) {
    return kDelayDone;
  }
  // The new block arrives in a local: whatever the platform does with the field on a refusal,
  // the record keeps the buffer it holds, and with it the length to release it by.
  const ADDRESS old = line->Buffer;
  ADDRESS fresh = 0;
  if (RequestBlock(line->SampleCount * kDelaySampleBytes, &fresh) != 0U) {
    return kDelayMemoryFailed;
  }
  line->Buffer = fresh;
  ReleaseBlock(line->Capacity * kDelaySampleBytes, old);
  line->Capacity = line->SampleCount;
  return kDelayDone;
}

}  // namespace korvan
