// The fuzz driver shared by every target: it decodes a call sequence from the fuzz input, drives
// one block through it, and checks after every call the invariants that hold for every block.
// A violation aborts with a message that names the block, the call and the record's fields (its
// floating-point memory included); the sanitizers report crashes and undefined behaviour on
// their own.
//
// Reproduce a finding with the target and the input file; KORVAN_FUZZ_TRACE=1 in the environment
// prints every decoded operation, KORVAN_FUZZ_TRACE=2 also the outputs after every call.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "frame/status.hpp"
#include "fuzz/encoding.hpp"
#include "fuzz/fields.hpp"
#include "host/korvan_host.hpp"
#include "korvan.h"

namespace korvan::fuzz {

// Bounds the work of one input, so that the fuzzer keeps its pace.
inline constexpr std::size_t kMaxCallsPerInput = 10000;

// The cycle time the harness sets before the first operation, in microseconds.
inline constexpr UDINT kDefaultCycleMicroseconds = 10000;

// Room for a published array of the largest channel count, REAL elements.
inline constexpr std::size_t kMaxPublishedBytes = 500 * sizeof(REAL);

template <class Block>
consteval bool InputsAreWritable() {
  for (const Field& field : Block::kInputs) {
    if (field.kind == Kind::Udint || field.kind == Kind::Address) {
      return false;  // locks and addresses have operations of their own
    }
  }
  return true;
}

inline int TraceLevel() {
  static const int level = [] {
    const char* value = std::getenv("KORVAN_FUZZ_TRACE");
    return value == nullptr ? 0 : std::atoi(value) > 1 ? 2 : 1;
  }();
  return level;
}

inline bool Tracing() { return TraceLevel() > 0; }

inline void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Trace(const char* format, ...) {
  if (!Tracing()) {
    return;
  }
  std::va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

inline bool IsKnownCode(DINT code) {
  return code == 0 ||
         std::find(std::begin(kAllCodes), std::end(kAllCodes), code) != std::end(kAllCodes);
}

inline const char* Truth(BOOL value) { return value ? "TRUE" : "FALSE"; }

// Whether a and b differ in a byte that the mask selects. Runs after every call over the whole
// record, so it compares words, without the address sanitizer's check of every byte (the three
// buffers are the harness's own).
__attribute__((no_sanitize("address"))) inline bool MaskedDiffer(const std::uint8_t* a,
                                                                 const std::uint8_t* b,
                                                                 const std::uint8_t* mask,
                                                                 std::size_t size) {
  std::uint64_t differ = 0;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
    std::uint64_t x, y, m;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    std::memcpy(&m, mask + i, sizeof m);
    differ |= (x ^ y) & m;
  }
  for (; i < size; ++i) {
    differ |= static_cast<std::uint64_t>((a[i] ^ b[i]) & mask[i]);
  }
  return differ != 0;
}

// A line of a report, cut at its capacity.
struct Text {
  char text[256] = {};
  std::size_t length = 0;

  void Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (length + 1 >= sizeof text) {
      return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(text + length, sizeof text - length, format, arguments);
    va_end(arguments);
    if (written > 0) {
      length = std::min(sizeof text - 1, length + static_cast<std::size_t>(written));
    }
  }
};

template <class Block>
class Driver {
 public:
  using Instance = typename Block::Instance;
  using Entry = void (*)(Instance*);

  static constexpr bool kLocked = Block::kVariant == Variant::B;
  // Every variant but C takes parameters on Update and reports UpdateDone.
  static constexpr bool kUpdates = Block::kVariant != Variant::C;
  // The time delay and the PWM schedule are the blocks that hold platform memory.
  static constexpr bool kHoldsMemory =
      Block::kVariant == Variant::C || Block::kVariant == Variant::D;

  static_assert(InputsAreWritable<Block>());

  Driver(Entry entry, const std::uint8_t* data, std::size_t size)
      : entry_(entry), in_(data, size), inst_(std::make_unique<Instance>()) {
    for (std::size_t i = 0; i < std::size(Block::kInputs); ++i) {
      const Field& field = Block::kInputs[i];
      if (field.kind == Kind::Bool) {
        boolInputs_.push_back(i);
      }
      std::fill_n(inputMask_ + field.offset, SizeOf(field.kind) * field.count, 0xFF);
    }
    if constexpr (kHasApplicationArrays<Block>) {
      for (const ApplicationArray& array : Block::kExtras.applicationArrays) {
        arrays_.push_back({&array, {}, {}});
      }
      ResizeArrays();
    }
    if constexpr (kRunsOnLastGood<Block>) {
      MaskLastGoodComparison();
    }
    for (const ApplicationRecord& record : Block::kExtras.applicationRecords) {
      records_.push_back({&record, std::make_unique<std::uint8_t[]>(record.size),
                          std::vector<std::uint8_t>(record.size, 0)});
    }
  }

  void Run() {
    if (host::Memory().outstandingBlocks != 0) {
      Fail("platform memory is outstanding before the first call of this input");
    }
    host::ResetMemoryStats();
    SetCycleTime(kDefaultCycleMicroseconds);
    while (!in_.Empty() && calls_ < kMaxCallsPerInput) {
      ++operations_;
      Step();
    }
    // Whatever the sequence left, the consumer lets go and the block is disabled: it must come
    // back to the zero state and give all its memory back.
    Trace("end: lock free, Enable FALSE\n");
    SetLock(0);
    inst_->Enable = 0;
    Call();
  }

 private:
  // ---- Operations ---------------------------------------------------------------------------

  void Step() {
    switch (in_.Pick<Op>()) {
      case Op::kSetInput:
        SetInput();
        break;
      case Op::kToggle: {
        const Field& field = Block::kInputs[boolInputs_[in_.Byte() % boolInputs_.size()]];
        Bool(field) = Bool(field) ? 0 : 1;
        Trace("toggle %s = %u\n", field.name, Bool(field));
        break;
      }
      case Op::kCall: {
        const std::size_t count = DecodeCallCount(in_);
        Trace("call x%zu\n", count);
        for (std::size_t i = 0; i < count && calls_ < kMaxCallsPerInput; ++i) {
          Call();
        }
        break;
      }
      case Op::kCycleTime:
        SetCycleTime(DecodeCycleMicroseconds(in_));
        break;
      case Op::kFailMemory: {
        const std::uint8_t byte = in_.Byte();
        const std::size_t count = byte % 5U;
        switch (byte / 5U % 3U) {
          case 0:
            Trace("fail the next %zu memory requests\n", count);
            host::FailNextMemoryRequests(count);
            break;
          case 1:
            Trace("misalign the next %zu memory requests\n", count);
            host::MisalignNextMemoryRequests(count);
            break;
          default:
            Trace("answer the next %zu memory requests with address 0\n", count);
            host::NullNextMemoryRequests(count);
            break;
        }
        break;
      }
      case Op::kLock:
        if constexpr (kLocked) {
          SetLock(DecodeLock(in_));
        } else {
          Call();
        }
        break;
      case Op::kArray:
        if constexpr (kHasApplicationArrays<Block>) {
          ChangeArray();
        } else if constexpr (kHasApplicationRecords<Block>) {
          ChangeRecord();
        } else {
          Call();
        }
        break;
      case Op::kLoop:
        if constexpr (kHasLoop<Block>) {
          RunLoop(DecodeProcess(in_, cycle_));
        } else {
          Call();
        }
        break;
      case Op::kCount:
        break;
    }
  }

  void SetInput() {
    const Field& field = Block::kInputs[in_.Byte() % std::size(Block::kInputs)];
    const std::size_t element = field.count > 1 ? in_.Byte() % field.count : 0;
    std::uint8_t* const at = Bytes() + field.offset + element * SizeOf(field.kind);
    switch (field.kind) {
      case Kind::Real: {
        const REAL value = DecodeReal(in_, cycle_);
        std::memcpy(at, &value, sizeof value);
        if (field.count > 1) {
          Trace("%s[%zu] = %.9g\n", field.name, element, static_cast<double>(value));
        } else {
          Trace("%s = %.9g\n", field.name, static_cast<double>(value));
        }
        break;
      }
      case Kind::Dint: {
        const DINT value = DecodeDint(in_);
        std::memcpy(at, &value, sizeof value);
        Trace("%s = %" PRId32 "\n", field.name, value);
        break;
      }
      case Kind::Uint: {
        const UINT value = DecodeUint(in_);
        std::memcpy(at, &value, sizeof value);
        Trace("%s = %u\n", field.name, value);
        break;
      }
      case Kind::Bool:
        *at = DecodeBool(in_);
        Trace("%s = %u\n", field.name, *at);
        break;
      case Kind::Udint:
      case Kind::Address:
        break;
    }
  }

  void SetCycleTime(UDINT microseconds) {
    host::SetTaskCycleTime(microseconds);
    // The values relative to the cycle time follow the last positive one: the block keeps it.
    const REAL seconds = static_cast<REAL>(microseconds) / 1000000.0F;
    if (seconds > 0.0F) {
      cycle_ = seconds;
    }
    Trace("cycle time %" PRIu32 " us\n", microseconds);
  }

  void SetLock(UDINT lock) {
    if constexpr (kLocked) {
      lock_ = lock;
      inst_->SystemReferenceRecord.Lock = lock;
      Trace("Lock = %" PRIu32 "\n", lock);
    }
  }

  // The simulated process: y follows gain x the block's output through a first-order lag and a
  // dead time of whole calls; the input gets offset + y + noise.
  void RunLoop(const Process& process) {
    static_assert(kHasLoop<Block>);
    Trace("closed loop x%zu: gain %g lag %g delay %zu noise %g offset %g\n", process.calls,
          static_cast<double>(process.gain), static_cast<double>(process.lag), process.delay,
          static_cast<double>(process.noise), static_cast<double>(process.offset));
    REAL delayed[kMaxProcessDelay + 1] = {};
    REAL y = 0.0F;
    std::uint32_t noiseState = 12345U;
    for (std::size_t i = 0; i < process.calls && calls_ < kMaxCallsPerInput; ++i) {
      REAL u;
      std::memcpy(&u, Bytes() + Block::kExtras.loop->output, sizeof u);
      delayed[i % (process.delay + 1)] = u;
      const REAL late = delayed[(i + 1) % (process.delay + 1)];
      y += process.lag * (process.gain * late - y);
      noiseState = noiseState * 1664525U + 1013904223U;
      const REAL unit = static_cast<REAL>(noiseState >> 8) / 16777216.0F;  // [0, 1)
      const REAL x = process.offset + y + process.noise * (2.0F * unit - 1.0F);
      std::memcpy(Bytes() + Block::kExtras.loop->input, &x, sizeof x);
      Call();
    }
  }

  // ---- Application arrays -------------------------------------------------------------------

  struct HarnessArray {
    const ApplicationArray* description;
    std::unique_ptr<REAL[]> data;  // exactly `length` elements, so that a read beyond shows
    std::vector<REAL> shadow;      // what the harness last wrote, to show a write by the block
  };

  ADDRESS& ArrayAddress(const HarnessArray& array) {
    return *reinterpret_cast<ADDRESS*>(Bytes() + array.description->offset);
  }

  // The arrays hold exactly the element count the block takes at its enable edge, so that a
  // read beyond that count shows; they are sized anew before every call with an enable edge.
  void ResizeArrays() {
    const std::size_t wanted = std::clamp<std::size_t>(
        Block::kExtras.applicationArrayLength(inst_.get()), 1, Block::kExtras.maxArrayLength);
    for (HarnessArray& array : arrays_) {
      if (array.data != nullptr && array.shadow.size() == wanted) {
        continue;
      }
      const bool attached = array.data != nullptr &&
                            ArrayAddress(array) == reinterpret_cast<ADDRESS>(array.data.get());
      array.shadow.resize(wanted, array.description->initial);
      array.data = std::make_unique<REAL[]>(wanted);
      std::copy(array.shadow.begin(), array.shadow.end(), array.data.get());
      if (attached) {
        ArrayAddress(array) = reinterpret_cast<ADDRESS>(array.data.get());
      }
    }
  }

  void ChangeArray() {
    HarnessArray& array = arrays_[in_.Byte() % arrays_.size()];
    switch (in_.Pick<ArrayAction>()) {
      case ArrayAction::kDetach:
        ArrayAddress(array) = 0;
        Trace("%s = 0\n", array.description->name);
        break;
      case ArrayAction::kAttach:
        ArrayAddress(array) = reinterpret_cast<ADDRESS>(array.data.get());
        Trace("%s = the harness's array of %zu\n", array.description->name, array.shadow.size());
        break;
      case ArrayAction::kElement: {
        const std::size_t index = in_.Raw<std::uint16_t>() % array.shadow.size();
        array.shadow[index] = DecodeReal(in_, cycle_);
        array.data[index] = array.shadow[index];
        Trace("%s[%zu] = %.9g\n", array.description->name, index,
              static_cast<double>(array.shadow[index]));
        break;
      }
      case ArrayAction::kFill: {
        const REAL value = DecodeReal(in_, cycle_);
        std::fill(array.shadow.begin(), array.shadow.end(), value);
        std::fill(array.data.get(), array.data.get() + array.shadow.size(), value);
        Trace("%s[*] = %.9g\n", array.description->name, static_cast<double>(value));
        break;
      }
      case ArrayAction::kCount:
        break;
    }
  }

  // ---- Application records ------------------------------------------------------------------

  struct HarnessRecord {
    const ApplicationRecord* description;
    std::unique_ptr<std::uint8_t[]> data;  // exactly `size` bytes, so that a read beyond shows
    std::vector<std::uint8_t> shadow;  // what the harness last wrote, to show a write by the block
  };

  ADDRESS& RecordAddress(const HarnessRecord& record) {
    return *reinterpret_cast<ADDRESS*>(Bytes() + record.description->offset);
  }

  void ChangeRecord() {
    HarnessRecord& record = records_[in_.Byte() % records_.size()];
    const std::size_t size = record.description->size;
    switch (in_.Pick<ArrayAction>()) {
      case ArrayAction::kDetach:
        RecordAddress(record) = 0;
        Trace("%s = 0\n", record.description->name);
        break;
      case ArrayAction::kAttach:
        RecordAddress(record) = reinterpret_cast<ADDRESS>(record.data.get());
        Trace("%s = the harness's record\n", record.description->name);
        break;
      case ArrayAction::kElement: {
        const std::size_t slot = in_.Raw<std::uint16_t>() % (size / sizeof(REAL));
        const REAL value = DecodeReal(in_, cycle_);
        std::memcpy(record.data.get() + slot * sizeof(REAL), &value, sizeof value);
        Trace("%s: bytes %zu ... %zu = %.9g\n", record.description->name, slot * sizeof(REAL),
              slot * sizeof(REAL) + sizeof(REAL) - 1, static_cast<double>(value));
        break;
      }
      case ArrayAction::kFill:
        std::memset(record.data.get(), 0, size);
        record.description->finished(record.data.get());
        Trace("%s: a finished run\n", record.description->name);
        break;
      case ArrayAction::kCount:
        break;
    }
    std::memcpy(record.shadow.data(), record.data.get(), size);
  }

  // ---- One call and its checks --------------------------------------------------------------

  void Call() {
    if constexpr (kHasApplicationArrays<Block>) {
      if (Block::kExtras.takesArrayLength(inst_.get())) {
        ResizeArrays();
      }
    }
    std::memcpy(before_, Bytes(), sizeof(Instance));
    const BadValue bad = BadValueInReach(MayTakeParameters());
    if (bad.name != nullptr) {
      SaveTables();
    }
    const host::MemoryStats memory = host::Memory();
    entry_(inst_.get());
    callTouchedMemory_ =
        host::Memory().requests != memory.requests || host::Memory().releases != memory.releases;
    ++calls_;
    if (TraceLevel() > 1) {
      TraceOutputs();
    }
    CheckInputsUntouched();
    CheckStatus();
    CheckBoolOutputs();
    if constexpr (Block::kExtras.warnsOfInfiniteOut) {
      CheckInfiniteOutWarned();
    }
    if constexpr (kLocked) {
      CheckSystemReference();
    }
    if constexpr (kHasPublishedArrays<Block>) {
      CheckPublishedArrays();
    }
    CheckUpdateDone();
    CheckDisabled();
    CheckMemory();
    CheckFloatsSound(bad);
    CheckTunerClock();
    if constexpr (kHasClock<Block>) {
      if (bad.name != nullptr) {
        CheckClock(bad);
      }
    }
    if constexpr (kHasHeldTables<Block>) {
      if (bad.name != nullptr) {
        CheckSampleTables(bad);
      }
    }
    if constexpr (kRunsOnLastGood<Block>) {
      CheckRunOnLastGood();
    }
  }

  // Only the consumer writes Lock, and only the application writes inputs and its arrays.
  void CheckInputsUntouched() {
    // One pass over the record under the mask of input bytes; the field is looked up only when
    // a byte differs.
    if (MaskedDiffer(Bytes(), before_, inputMask_, sizeof(Instance))) {
      for (const Field& field : Block::kInputs) {
        const std::uint8_t* const now = Bytes() + field.offset;
        if (!std::equal(now, now + SizeOf(field.kind) * field.count, before_ + field.offset)) {
          Fail("the call wrote its input %s", field.name);
        }
      }
    }
    if constexpr (kLocked) {
      if (inst_->SystemReferenceRecord.Lock != lock_) {
        Fail("the call wrote the consumer's Lock");
      }
    }
    for (const HarnessArray& array : arrays_) {
      if (std::memcmp(array.data.get(), array.shadow.data(), array.shadow.size() * sizeof(REAL)) !=
          0) {
        Fail("the call wrote the application's array behind %s", array.description->name);
      }
    }
    for (const HarnessRecord& record : records_) {
      if (std::memcmp(record.data.get(), record.shadow.data(), record.shadow.size()) != 0) {
        Fail("the call wrote the record behind %s", record.description->name);
      }
    }
  }

  // StatusCode is 0 or a code of the library that the status list names the block as raising
  // (else the block's page leaves it out), and its severity agrees with Active, Error and Busy:
  // information and warnings run (Active TRUE, Error FALSE, Busy TRUE), except the lock warning
  // of a block disabled while locked (Active FALSE, Busy TRUE); errors stop (Active FALSE, Error
  // TRUE, Busy FALSE). Nothing to report is never an error.
  void CheckStatus() {
    const DINT code = inst_->StatusCode;
    if (!IsKnownCode(code)) {
      Fail("StatusCode 0x%08" PRIX32 " is no code of the library", static_cast<UDINT>(code));
    }
    if (!host::StatusRaisedBy(code, Block::kName)) {
      Fail("StatusCode 0x%08" PRIX32
           " (%s): the status list of korvan_status.h does not name %s "
           "among the blocks that raise it",
           static_cast<UDINT>(code), KorvanStatusName(code), Block::kName);
    }
    const bool active = inst_->Active != 0;
    const bool error = inst_->Error != 0;
    bool busy = active;
    if constexpr (kLocked) {
      busy = inst_->Busy != 0;
    }
    bool agrees;
    if (code == 0) {
      agrees = !error && busy == active;
    } else if (IsError(code)) {
      agrees = !active && error && !busy;
    } else {
      const bool disabledBusy = kLocked && code == kWarnRecordLocked && !active && busy;
      agrees = !error && busy && (active || disabledBusy);
    }
    if (!agrees) {
      Fail("StatusCode 0x%08" PRIX32 " disagrees with Active %s, Error %s, Busy %s",
           static_cast<UDINT>(code), Truth(active), Truth(error), Truth(busy));
    }
  }

  // The blocks write 0 or 1 into every BOOL.
  void CheckBoolOutputs() {
    for (const Field& field : Block::kOutputs) {
      if (field.kind == Kind::Bool && Bool(field) > 1) {
        Fail("BOOL output %s holds %u", field.name, Bool(field));
      }
    }
  }

  // Between two calls a consumer sees the record complete or cleared, never half written, and
  // SystemReference publishes it exactly while it is complete.
  void CheckSystemReference() requires kLocked {
    const SystemReferenceRecordType& record = inst_->SystemReferenceRecord;
    const bool complete = record.StartTag == SystemReferenceTag &&
                          record.EndTag == SystemReferenceTag && record.Valid == 1;
    const bool cleared = record.StartTag == 0 && record.EndTag == 0 && record.Valid == 0;
    if (!complete && !cleared) {
      Fail("the system reference record is half written: StartTag %" PRId32 ", EndTag %" PRId32
           ", Valid %u",
           record.StartTag, record.EndTag, record.Valid);
    }
    const ADDRESS published = inst_->SystemReference;
    if (published != 0 && published != reinterpret_cast<ADDRESS>(&record)) {
      Fail("SystemReference 0x%" PRIxPTR " is not the address of the record", published);
    }
    if ((published != 0) != complete) {
      Fail("SystemReference 0x%" PRIxPTR " with a %s record", published,
           complete ? "complete" : "cleared");
    }
  }

  // A published array holds the element count the block states, each element readable (the
  // address sanitizer checks the reads) and within its range: a REAL never read from memory the
  // block did not write (the platform hands out blocks filled with a pattern), a BOOL 0 or 1.
  void CheckPublishedArrays() {
    static_assert(Block::kExtras.maxArrayLength * sizeof(REAL) <= kMaxPublishedBytes);
    for (const PublishedArray& array : Block::kExtras.publishedArrays) {
      ADDRESS address;
      std::memcpy(&address, Bytes() + array.offset, sizeof address);
      if (address == 0) {
        continue;
      }
      const std::size_t length = Block::kExtras.publishedArrayLength(inst_.get());
      if (length == 0 || length > Block::kExtras.maxArrayLength) {
        Fail("%s published with %zu elements", array.name, length);
      }
      // The copy reads every element through the address sanitizer's checks.
      std::memcpy(scratch_, reinterpret_cast<const void*>(address), length * SizeOf(array.kind));
      for (std::size_t i = 0; i < length; ++i) {
        if (array.kind == Kind::Bool && scratch_[i] > 1) {
          Fail("%s[%zu] holds %u", array.name, i, scratch_[i]);
        }
        if (array.kind == Kind::Real) {
          const REAL value = Load<REAL>(scratch_ + i * sizeof(REAL));
          if (!(value >= array.lowest && value <= array.highest)) {
            Fail("%s[%zu] holds %.9g, outside [%g, %g]", array.name, i, static_cast<double>(value),
                 static_cast<double>(array.lowest), static_cast<double>(array.highest));
          }
        }
      }
    }
  }

  // An output beyond the REAL range is never reported as nothing to report.
  void CheckInfiniteOutWarned() {
    if (std::isinf(inst_->Out) && inst_->StatusCode == 0) {
      Fail("Out %g with StatusCode 0", static_cast<double>(inst_->Out));
    }
  }

  // UpdateDone stays TRUE only while Update is TRUE: every enabled call that does not return
  // early at a cycle time of 0 lets it fall with Update.
  void CheckUpdateDone() {
    if constexpr (kUpdates) {
      if (inst_->Enable && host::TaskCycleTime() > 0 && inst_->UpdateDone && !inst_->Update) {
        Fail("UpdateDone TRUE after an enabled call with Update FALSE");
      }
    }
  }

  // A disabled block puts out zeros, except a system-reference block whose record a consumer
  // holds: it keeps the record published and reports that it is busy. (The PWM schedule clears
  // its outputs only on the falling edge; nothing writes them in the disabled calls after it.)
  void CheckDisabled() {
    if (inst_->Enable) {
      return;
    }
    if constexpr (kLocked) {
      if (lock_ != 0) {
        if (!(inst_->Busy == 1 && inst_->Active == 0 && inst_->Error == 0 &&
              inst_->StatusCode == kWarnRecordLocked && IsPositiveZero(inst_->Out))) {
          Fail("disabled while locked, but not busy with %s and Out 0",
               KorvanStatusName(kWarnRecordLocked));
        }
        return;
      }
    }
    for (const Field& field : Block::kOutputs) {
      const std::uint8_t* at = Bytes() + field.offset;
      if (std::any_of(at, at + SizeOf(field.kind) * field.count,
                      [](std::uint8_t byte) { return byte != 0; })) {
        Fail("disabled, but output %s is not 0", field.name);
      }
    }
    if (host::Memory().outstandingBlocks != 0) {
      Fail("disabled, but %zu blocks of platform memory are outstanding",
           host::Memory().outstandingBlocks);
    }
  }

  void CheckMemory() {
    const host::MemoryStats memory = host::Memory();
    if (memory.mismatchedReleases != 0) {
      Fail("a release of platform memory with an unknown address or another length");
    }
    if (!kHoldsMemory && memory.requests != 0) {
      Fail("a block that holds no platform memory requested some");
    }
  }

  // ---- The tuners' clock ---------------------------------------------------------------------

  // A run's clock counts every call, whatever the sample: a bad sample never shortens a measured
  // time. In a call that neither enables nor disables the step tuner, its rest window counts one
  // more sample while it stays in the window, and StepTime grows by the cycle time while the run
  // stays in its step (the step and the call that waits there for its results).
  void CheckTunerClock() {
    if constexpr (std::is_same_v<Instance, KorvanStepTuningInstance>) {
      Instance was;
      std::memcpy(&was, before_, sizeof was);
      const Instance& now = *inst_;
      // An Update edge without a cycle time from the platform is no call of the block: the frame
      // returns at once and sees the edge again.
      const bool postponed = now.Update && !was.UpdateOld && host::TaskCycleTime() == 0;
      if (!was.EnableOld || !now.Enable || !was.ParametersValid || postponed) {
        return;
      }
      const auto stepping = [](DINT state) { return state == 3 || state == 4; };
      if (was.TuningState == 2 && now.TuningState == 2 &&
          now.SettlingSamples != was.SettlingSamples + 1U) {
        Fail("the rest window went from %u to %u samples in one call", was.SettlingSamples,
             now.SettlingSamples);
      }
      if (stepping(was.TuningState) && stepping(now.TuningState) &&
          now.StepTime != was.StepTime + now.CycleTime) {
        Fail("StepTime went from %.9g to %.9g in one call of %.9g s",
             static_cast<double>(was.StepTime), static_cast<double>(now.StepTime),
             static_cast<double>(now.CycleTime));
      }
    }
  }

  // ---- No NaN in the block's memory, no infinity from a bad value ---------------------------
  //
  // The rule, checked after every call over every REAL and LREAL field of the block's memory (role
  // Internal, members of the shared records it holds included) and of the model it publishes (the
  // system reference record's coefficients and SampleTime):
  //   1. no such field is ever NaN, whatever the inputs;
  //   2. no such field turns infinite (finite before the call, infinite after it) from a value
  //      that is not finite: when the call had one in reach (BadValueInReach) and a field turned
  //      infinite, the harness makes the same call once more on a copy of the record as it was
  //      before, with every such value replaced by 1 (CallAgain); unless the field turns infinite
  //      there too, the infinity came from the bad value and is a finding. When the copy's status
  //      differs from the call's, the copy took parameters that the call refused: then only the
  //      inputs are replaced.
  // An infinity with a finite cause is finite values overflowing the REAL range (an integrator
  // integrating a huge input, an overflowing product of finite parameters): the rule lets it
  // pass, how the block handles it is its page's business, and any NaN it leads to breaks rule 1.
  // So does an infinite limit the block accepts as "no limit", copies and derives bounds from (a
  // REAL internal infinite while a parameter is), and an infinity already held before the call.
  // A call that requested or released platform memory, or the enable edge of a block that holds
  // memory, is not made again (the copy could come to hold memory of its own); its infinities
  // pass. A table of samples in platform memory (kHeldTables) holds copies of inputs: no element
  // may be NaN or infinite; such tables are scanned in the calls with a bad value in reach, the
  // only calls in which one can get in.

  // A REAL the block may read in this call that is NaN or infinite; name nullptr if none.
  static constexpr std::size_t kNoElement = SIZE_MAX;  // the value is no element of an array

  struct BadValue {
    const char* name = nullptr;
    std::size_t element = kNoElement;
    REAL value = 0.0F;
    bool taking = false;  // the call may take the parameters
  };

  // Whether the call may take the parameters: Enable TRUE with a rising edge of Enable or of
  // Update as the block last saw them, or (system-reference blocks, which postpone a take-over
  // while a consumer holds the record) a Lock other than the block last saw.
  bool MayTakeParameters() {
    if (!inst_->Enable) {
      return false;
    }
    bool edge = !inst_->EnableOld;
    if constexpr (kUpdates) {
      edge = edge || (inst_->Update && !inst_->UpdateOld);
    }
    if constexpr (kLocked) {
      edge = edge || inst_->LockOld != inst_->SystemReferenceRecord.Lock;
    }
    return edge;
  }

  // The first value that is not finite among those the block may read in this call: the cyclic
  // inputs and the attached application arrays always, the parameters when it may take them.
  // With a Text, all of them, for the report of a finding.
  BadValue BadValueInReach(bool taking, Text* all = nullptr) {
    BadValue first;
    const auto found = [&](const char* name, std::size_t element, REAL value) {
      if (first.name == nullptr) {
        first = {name, element, value, taking};
      }
      if (all != nullptr) {
        all->Append(all->length == 0 ? "%s" : ", %s", name);
        if (element != kNoElement) {
          all->Append("[%zu]", element);
        }
        all->Append(" = %g", static_cast<double>(value));
      }
      return all == nullptr;  // stop at the first unless all are wanted
    };
    for (const Field& field : Block::kInputs) {
      if (field.kind != Kind::Real || (field.parameter && !taking)) {
        continue;
      }
      for (std::size_t i = 0; i < field.count; ++i) {
        const REAL value = Load<REAL>(Bytes() + field.offset + i * sizeof(REAL));
        if (!std::isfinite(value) && found(field.name, field.count > 1 ? i : kNoElement, value)) {
          return first;
        }
      }
    }
    for (HarnessArray& array : arrays_) {
      if (ArrayAddress(array) != reinterpret_cast<ADDRESS>(array.data.get())) {
        continue;
      }
      for (std::size_t i = 0; i < array.shadow.size(); ++i) {
        if (!std::isfinite(array.shadow[i]) && found(array.description->name, i, array.shadow[i])) {
          return first;
        }
      }
    }
    return first;
  }

  // The values not finite in reach of the call that had `bad` first; the inputs are as they were
  // before the call (CheckInputsUntouched).
  Text BadValuesText(const BadValue& bad) {
    Text all;
    BadValueInReach(bad.taking, &all);
    return all;
  }

  // Whether a REAL parameter holds exactly this value, or for an infinity one of either sign: a
  // limit accepted as "no limit" is copied, and a bound derived from it (the output less an
  // infinite fall rate times the cycle) is the opposite infinity.
  bool HeldByParameter(REAL value) {
    for (const Field& field : Block::kInputs) {
      if (field.kind != Kind::Real || !field.parameter) {
        continue;
      }
      for (std::size_t i = 0; i < field.count; ++i) {
        const REAL parameter = Load<REAL>(Bytes() + field.offset + i * sizeof(REAL));
        if (parameter == value || (std::isinf(parameter) && std::isinf(value))) {
          return true;
        }
      }
    }
    return false;
  }

  static LREAL LoadFloat(const std::uint8_t* at, bool lreal) {
    return lreal ? Load<LREAL>(at) : static_cast<LREAL>(Load<REAL>(at));
  }

  void CheckFloatsSound(const BadValue& bad) {
    enum class Rerun { kNotYet, kMade, kImpossible } rerun = Rerun::kNotYet;
    for (const FloatField& field : Block::kFloats) {
      const std::size_t size = field.lreal ? sizeof(LREAL) : sizeof(REAL);
      for (std::size_t i = 0; i < field.count; ++i) {
        const std::size_t at = field.offset + i * size;
        const LREAL now = LoadFloat(Bytes() + at, field.lreal);
        if (std::isnan(now)) {
          Fail("%s %s holds NaN", field.published ? "published" : "internal",
               FloatName(field, i).text);
        }
        if (bad.name == nullptr || !std::isinf(now) ||
            std::isinf(LoadFloat(before_ + at, field.lreal))) {
          continue;
        }
        if (!field.lreal && !field.published && HeldByParameter(static_cast<REAL>(now))) {
          continue;
        }
        if (rerun == Rerun::kNotYet) {
          rerun = RerunPossible() ? Rerun::kMade : Rerun::kImpossible;
          if (rerun == Rerun::kMade) {
            CallAgain(bad);
            // The copy took a set that the call refused (a bad parameter put to 1 passed its
            // check): the refused parameters had no part in the call, only the inputs can have.
            if (bad.taking && rerun_->StatusCode != inst_->StatusCode) {
              BadValue inputs = bad;
              inputs.taking = false;
              CallAgain(inputs);
            }
          }
        }
        if (rerun == Rerun::kImpossible || std::isinf(LoadFloat(rerunBytes() + at, field.lreal))) {
          continue;
        }
        Fail(
            "%s %s turned %g in a call with values that are not finite in reach (%s); with them "
            "1, it holds %.9g",
            field.published ? "published" : "internal", FloatName(field, i).text, now,
            BadValuesText(bad).text, LoadFloat(rerunBytes() + at, field.lreal));
      }
    }
  }

  // A bad sample never shortens the time a tuner measures: the run's clock advances at least as
  // far as in the same call with the values that are not finite put to 1.
  void CheckClock(const BadValue& bad) requires kHasClock<Block> {
    if (!RerunPossible()) {
      return;
    }
    CallAgain(bad);
    if (bad.taking && rerun_->StatusCode != inst_->StatusCode) {
      BadValue inputs = bad;
      inputs.taking = false;
      CallAgain(inputs);
    }
    const std::size_t at = *Block::kExtras.clock;
    const REAL now = Load<REAL>(Bytes() + at);
    const REAL good = Load<REAL>(rerunBytes() + at);
    if (now < good) {
      Fail(
          "the run's clock reads %.9g after a call with values that are not finite in reach (%s); "
          "with them 1, it reads %.9g",
          static_cast<double>(now), BadValuesText(bad).text, static_cast<double>(good));
    }
  }

  // ---- The call made once more --------------------------------------------------------------

  // The held tables as they were before the call (in calls with a bad value in reach).
  void SaveTables() {
    if constexpr (kHasHeldTables<Block>) {
      for (std::size_t t = 0; t < Block::kExtras.heldTables.size(); ++t) {
        const HeldTable<Instance>& table = Block::kExtras.heldTables[t];
        const ADDRESS address = Load<ADDRESS>(Bytes() + table.offset);
        std::vector<std::uint8_t>& saved = savedTables_[t];
        saved.assign(address == 0 ? 0 : table.bytes(inst_.get()), 0);
        if (!saved.empty()) {
          std::memcpy(saved.data(), reinterpret_cast<const void*>(address), saved.size());
        }
      }
    }
  }

  // The last call made once more on rerun_, a copy of the record as it was before the call, with
  // every value not finite in reach replaced by 1, and with copies of its held tables and of the
  // application's arrays, so that nothing the real run uses changes.
  void CallAgain(const BadValue& bad) {
    std::uint8_t* const copy = CopyBefore();
    for (const Field& field : Block::kInputs) {
      if (field.kind != Kind::Real || (field.parameter && !bad.taking)) {
        continue;
      }
      for (std::size_t i = 0; i < field.count; ++i) {
        std::uint8_t* const at = copy + field.offset + i * sizeof(REAL);
        if (!std::isfinite(Load<REAL>(at))) {
          const REAL one = 1.0F;
          std::memcpy(at, &one, sizeof one);
        }
      }
    }
    rerunArrays_.resize(arrays_.size());
    for (std::size_t a = 0; a < arrays_.size(); ++a) {
      const HarnessArray& array = arrays_[a];
      const std::size_t offset = array.description->offset;
      if (Load<ADDRESS>(copy + offset) != reinterpret_cast<ADDRESS>(array.data.get())) {
        continue;
      }
      rerunArrays_[a] = array.shadow;
      for (REAL& element : rerunArrays_[a]) {
        element = std::isfinite(element) ? element : 1.0F;
      }
      const auto address = reinterpret_cast<ADDRESS>(rerunArrays_[a].data());
      std::memcpy(copy + offset, &address, sizeof address);
    }
    CallCopy();
  }

  // rerun_ as the record was before the call, holding copies of its held tables as they were.
  std::uint8_t* CopyBefore() {
    if (rerun_ == nullptr) {
      rerun_ = std::make_unique<Instance>();
    }
    std::uint8_t* const copy = rerunBytes();
    std::memcpy(copy, before_, sizeof(Instance));
    if constexpr (kHasHeldTables<Block>) {
      for (std::size_t t = 0; t < Block::kExtras.heldTables.size(); ++t) {
        const HeldTable<Instance>& table = Block::kExtras.heldTables[t];
        if (Load<ADDRESS>(copy + table.offset) == 0) {
          continue;
        }
        rerunTables_[t] = savedTables_[t];
        const auto address = reinterpret_cast<ADDRESS>(rerunTables_[t].data());
        std::memcpy(copy + table.offset, &address, sizeof address);
      }
    }
    return copy;
  }

  void CallCopy() {
    const host::MemoryStats memory = host::Memory();
    entry_(rerun_.get());
    if (host::Memory().requests != memory.requests || host::Memory().releases != memory.releases) {
      Fail("the harness's second call on a copy of the record touched platform memory");
    }
  }

  // ---- A bad sample is the last good one ------------------------------------------------------
  //
  // A block that runs on its last good input (kRunsOnLastGood) must make of a call whose In is
  // not finite exactly what it makes of the same call with In the value it keeps as the last
  // good one: the call is made once more on a copy of the record as it was, with In that value,
  // and every field of the two records (but In, the status and the code the warning hides, and
  // the addresses, which point into each record's own copies) and every held table must agree
  // bit for bit. So the bad sample reaches nothing, and the block's time runs on through it: the
  // filter steps, the dead time's line moves on, the rate limit allows one cycle's change.

  // The bytes of the record the comparison leaves out.
  void MaskLastGoodComparison() requires kRunsOnLastGood<Block> {
    std::fill(std::begin(lastGoodMask_), std::end(lastGoodMask_), 0xFF);
    const auto unmask = [this](std::size_t offset, std::size_t size) {
      std::fill_n(lastGoodMask_ + offset, size, 0);
    };
    unmask(Block::kExtras.lastGood->input, sizeof(REAL));
    unmask(offsetof(Instance, StatusCode), sizeof(DINT));
    if constexpr (Block::kVariant != Variant::C) {
      unmask(offsetof(Instance, StandingCode), sizeof(DINT));
    }
    if constexpr (kLocked) {
      unmask(offsetof(Instance, SystemReference), sizeof(ADDRESS));
    }
    for (const HeldTable<Instance>& table : Block::kExtras.heldTables) {
      unmask(table.offset, sizeof(ADDRESS));
    }
  }

  void CheckRunOnLastGood() requires kRunsOnLastGood<Block> {
    static_assert(!kHasApplicationArrays<Block>);
    const LastGood& lastGood = *Block::kExtras.lastGood;
    if (std::isfinite(Load<REAL>(before_ + lastGood.input)) || !RerunPossible()) {
      return;
    }
    const REAL substitute = Load<REAL>(Bytes() + lastGood.lastGood);
    std::memcpy(CopyBefore() + lastGood.input, &substitute, sizeof substitute);
    CallCopy();
    if (MaskedDiffer(Bytes(), rerunBytes(), lastGoodMask_, sizeof(Instance))) {
      for (std::size_t at = 0; at < sizeof(Instance); ++at) {
        if (lastGoodMask_[at] != 0 && Bytes()[at] != rerunBytes()[at]) {
          Fail(
              "a call with In %g differs from the same call with In %.9g, the last good value "
              "it kept, at byte %zu of the record (%s)",
              static_cast<double>(Load<REAL>(before_ + lastGood.input)),
              static_cast<double>(substitute), at, FieldAt(at));
        }
      }
    }
    for (std::size_t t = 0; t < Block::kExtras.heldTables.size(); ++t) {
      const HeldTable<Instance>& table = Block::kExtras.heldTables[t];
      const ADDRESS address = Load<ADDRESS>(Bytes() + table.offset);
      if (address != 0 && std::memcmp(reinterpret_cast<const void*>(address),
                                      rerunTables_[t].data(), rerunTables_[t].size()) != 0) {
        Fail("%s after a call with a bad In differs from the same call with the last good one",
             table.name);
      }
    }
  }

  // The name of the field that holds byte `at` of the record.
  static const char* FieldAt(std::size_t at) {
    for (const host::FieldInfo& field : host::RecordInfo<Instance>::kFields) {
      if (at >= field.offset && at < field.offset + field.size) {
        return field.name.data();
      }
    }
    return "padding";
  }

  // Whether the call can be made again without touching platform memory: it touched none, and
  // it was no enable edge of a block that holds memory (which may request it with other
  // parameters).
  bool RerunPossible() {
    if (callTouchedMemory_) {
      return false;
    }
    if constexpr (kHoldsMemory) {
      return Load<BOOL>(before_ + offsetof(Instance, EnableOld)) != 0;
    }
    return true;
  }

  std::uint8_t* rerunBytes() { return reinterpret_cast<std::uint8_t*>(rerun_.get()); }

  void CheckSampleTables(const BadValue& bad) requires kHasHeldTables<Block> {
    for (const HeldTable<Instance>& table : Block::kExtras.heldTables) {
      const ADDRESS address = Load<ADDRESS>(Bytes() + table.offset);
      if (!table.samples || address == 0) {
        continue;
      }
      // The element loads go through the address sanitizer's checks: the length must be the
      // block's.
      const REAL* const elements = reinterpret_cast<const REAL*>(address);
      for (std::size_t i = 0; i < table.bytes(inst_.get()) / sizeof(REAL); ++i) {
        if (!std::isfinite(elements[i])) {
          Fail("%s[%zu] holds %g after a call with values that are not finite in reach (%s)",
               table.name, i, static_cast<double>(elements[i]), BadValuesText(bad).text);
        }
      }
    }
  }

  static Text FloatName(const FloatField& field, std::size_t element) {
    Text name;
    name.Append("%s", field.name);
    if (field.member != nullptr) {
      name.Append(".%s", field.member);
    }
    if (field.count > 1) {
      name.Append("[%zu]", element);
    }
    return name;
  }

  // ---- Diagnosis ----------------------------------------------------------------------------

  [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    std::fprintf(stderr, "\nkorvan fuzz: %s: invariant violated in call %zu (operation %zu): ",
                 Block::kName, calls_, operations_);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\n  task cycle time %" PRIu32 " us\n", host::TaskCycleTime());
    PrintFields("input", Block::kInputs);
    PrintFields("output", Block::kOutputs);
    for (const FloatField& field : Block::kFloats) {
      const std::size_t size = field.lreal ? sizeof(LREAL) : sizeof(REAL);
      for (std::size_t i = 0; i < field.count; ++i) {
        std::fprintf(stderr, "  %s %s = %.17g\n", field.published ? "published" : "internal",
                     FloatName(field, i).text,
                     LoadFloat(Bytes() + field.offset + i * size, field.lreal));
      }
    }
    std::abort();
  }

  void TraceOutputs() {
    std::fprintf(stderr, "  %zu:", calls_);
    for (const Field& field : Block::kOutputs) {
      const std::uint8_t* at = Bytes() + field.offset;
      switch (field.kind) {
        case Kind::Real:
          std::fprintf(stderr, " %s=%g", field.name, static_cast<double>(Load<REAL>(at)));
          break;
        case Kind::Dint:
          std::fprintf(stderr, " %s=0x%" PRIX32, field.name, Load<UDINT>(at));
          break;
        case Kind::Bool:
          std::fprintf(stderr, " %s=%u", field.name, *at);
          break;
        case Kind::Uint:
          std::fprintf(stderr, " %s=%u", field.name, Load<UINT>(at));
          break;
        case Kind::Udint:
          std::fprintf(stderr, " %s=%" PRIu32, field.name, Load<UDINT>(at));
          break;
        case Kind::Address:
          std::fprintf(stderr, " %s=%s", field.name, Load<ADDRESS>(at) != 0 ? "set" : "0");
          break;
      }
    }
    std::fprintf(stderr, "\n");
  }

  void PrintFields(const char* role, std::span<const Field> fields) {
    for (const Field& field : fields) {
      for (std::size_t i = 0; i < field.count; ++i) {
        const std::uint8_t* at = Bytes() + field.offset + i * SizeOf(field.kind);
        std::fprintf(stderr, "  %s %s", role, field.name);
        if (field.count > 1) {
          std::fprintf(stderr, "[%zu]", i);
        }
        switch (field.kind) {
          case Kind::Real:
            std::fprintf(stderr, " = %.9g\n", static_cast<double>(Load<REAL>(at)));
            break;
          case Kind::Dint:
            std::fprintf(stderr, " = %" PRId32 " (0x%08" PRIX32 ")\n", Load<DINT>(at),
                         Load<UDINT>(at));
            break;
          case Kind::Uint:
            std::fprintf(stderr, " = %u\n", Load<UINT>(at));
            break;
          case Kind::Udint:
            std::fprintf(stderr, " = %" PRIu32 "\n", Load<UDINT>(at));
            break;
          case Kind::Bool:
            std::fprintf(stderr, " = %u\n", *at);
            break;
          case Kind::Address:
            std::fprintf(stderr, " = 0x%" PRIxPTR "\n", Load<ADDRESS>(at));
            break;
        }
      }
    }
  }

  // ---- Record access ------------------------------------------------------------------------

  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(inst_.get()); }

  BOOL& Bool(const Field& field) { return *(Bytes() + field.offset); }

  template <class T>
  static T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }

  static bool IsPositiveZero(REAL value) {
    return Load<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(&value)) == 0;
  }

  Entry entry_;
  Reader in_;
  // On the heap and exactly as large as the record, so that a write beyond it shows.
  std::unique_ptr<Instance> inst_;
  std::uint8_t before_[sizeof(Instance)] = {};
  std::uint8_t inputMask_[sizeof(Instance)] = {};     // 0xFF on every byte of an input field
  std::uint8_t lastGoodMask_[sizeof(Instance)] = {};  // the bytes CheckRunOnLastGood compares
  std::vector<std::size_t> boolInputs_;
  std::vector<HarnessArray> arrays_;
  std::vector<HarnessRecord> records_;
  std::uint8_t scratch_[kMaxPublishedBytes] = {};
  // The call made once more (CallAgain), with its copies of the tables and arrays.
  static constexpr std::size_t kHeldTableCount = Block::kExtras.heldTables.size();
  std::vector<std::uint8_t> savedTables_[kHeldTableCount + 1];
  std::vector<std::uint8_t> rerunTables_[kHeldTableCount + 1];
  std::vector<std::vector<REAL>> rerunArrays_;
  std::unique_ptr<Instance> rerun_;
  bool callTouchedMemory_ = false;
  REAL cycle_ = 0.0F;
  UDINT lock_ = 0;
  std::size_t calls_ = 0;
  std::size_t operations_ = 0;
};

// One fuzz input: a fresh zero-filled record driven through the decoded sequence.
template <class Block>
void Drive(void (*entry)(typename Block::Instance*), const std::uint8_t* data, std::size_t size) {
  Driver<Block>(entry, data, size).Run();
}

}  // namespace korvan::fuzz
