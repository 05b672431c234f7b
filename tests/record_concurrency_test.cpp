// A consumer on another core: one thread calls a variant-B block with a new parameter set every
// other call and disables it now and then, another holds, reads and releases its system reference
// record with the helpers of korvan.h and checks every read against the sets the producer used.
// Every set n publishes a coefficient that names n in its numerator and another that names n in its
// denominator, so a read that mixes two sets shows. Run under ThreadSanitizer in the sanitizer
// suite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/korvan_host.hpp"
#include "korvan.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UDINT kCycleMicroseconds = 1000;
constexpr auto kRunTime = std::chrono::milliseconds(1000);
// Under a slow checker (valgrind runs one thread at a time) the run goes on past kRunTime until
// the consumer has read this many records, or kLongestRun has passed.
constexpr long kFewestReads = 20;
constexpr auto kLongestRun = std::chrono::seconds(30);
constexpr int kSets = 1 << 16;  // set numbers stay exact as REAL
constexpr int kRereadsWhileHeld = 4;
constexpr long kCallsPerDisable = 1001;

// Each block's parameters for set n, and how a record names the set in either array.
struct PIDSets {
  using Instance = KorvanPIDInstance;
  static void Entry(Instance* inst) { KorvanPID(inst); }
  static void Prepare(Instance* inst) {
    inst->MinOut = -100.0F;
    inst->MaxOut = 100.0F;
  }
  // K(1 + 1/(Ti s)): Numerator {K, K Ti}, Denominator {0, Ti}.
  static void Set(Instance* inst, int n) {
    inst->Gain = static_cast<REAL>(n + 1);
    inst->IntegrationTime = static_cast<REAL>(n) + 0.5F;
  }
  static int FromNumerator(const SystemReferenceRecordType& r) {
    return static_cast<int>(r.Numerator[0]) - 1;
  }
  static int FromDenominator(const SystemReferenceRecordType& r) {
    return static_cast<int>(r.Denominator[1] - 0.5F);
  }
};

struct PT2Sets {
  using Instance = KorvanPT2Instance;
  static void Entry(Instance* inst) { KorvanPT2(inst); }
  static void Prepare(Instance*) {}
  // K / (1 + T1 s) with T2 = 0: Numerator {K}, Denominator {1, T1}.
  static void Set(Instance* inst, int n) {
    inst->Gain = static_cast<REAL>(n + 1);
    inst->TimeConstant1 = static_cast<REAL>(n) + 0.5F;
  }
  static int FromNumerator(const SystemReferenceRecordType& r) {
    return static_cast<int>(r.Numerator[0]) - 1;
  }
  static int FromDenominator(const SystemReferenceRecordType& r) {
    return static_cast<int>(r.Denominator[1] - 0.5F);
  }
};

struct TransferFcnSets {
  using Instance = KorvanTransferFcnInstance;
  static void Entry(Instance* inst) { KorvanTransferFcn(inst); }
  static void Prepare(Instance* inst) { inst->Denominator[0] = 1.0F; }
  // (n + 1) / (1 + (n + 0.5) s), published as given.
  static void Set(Instance* inst, int n) {
    inst->Numerator[0] = static_cast<REAL>(n + 1);
    inst->Denominator[1] = static_cast<REAL>(n) + 0.5F;
  }
  static int FromNumerator(const SystemReferenceRecordType& r) {
    return static_cast<int>(r.Numerator[0]) - 1;
  }
  static int FromDenominator(const SystemReferenceRecordType& r) {
    return static_cast<int>(r.Denominator[1] - 0.5F);
  }
};

struct Counts {
  long calls = 0;
  long holds = 0;     // holds that found the record complete
  long reads = 0;     // complete reads, each checked
  long torn = 0;      // reads whose arrays name different sets
  long changed = 0;   // rereads under the same hold that differ from the first read
  long flickers = 0;  // rereads that found Valid FALSE: the block was about to write, saw the lock
  long notComplete = 0;  // holds that found the block changing the record
};

template <class Sets>
Counts RunProducerAndConsumer() {
  typename Sets::Instance inst;
  std::memset(&inst, 0, sizeof inst);
  Sets::Prepare(&inst);
  Sets::Set(&inst, 0);
  inst.Enable = true;
  std::atomic<bool> stop{false};
  Counts counts;

  std::thread producer([&] {
    korvan::host::ScopedTaskCycleTime cycle(kCycleMicroseconds);
    int n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      // Now and then a disabled call, which clears the record unless it is held.
      inst.Enable = counts.calls % kCallsPerDisable != 0;
      // Update rises in one call and falls in the next, with the next set's inputs written.
      inst.Update = !inst.Update;
      if (!inst.Update) {
        n = (n + 1) % kSets;
        Sets::Set(&inst, n);
      }
      Sets::Entry(&inst);
      ++counts.calls;
    }
  });

  std::thread consumer([&] {
    const auto start = Clock::now();
    while (Clock::now() < start + kRunTime ||
           (counts.reads < kFewestReads && Clock::now() < start + kLongestRun)) {
      SystemReferenceRecordType* record = KorvanRecordOf(&inst.SystemReference);
      if (record == nullptr) {
        continue;
      }
      KorvanRecordState state = KorvanRecordHold(record, 7U);
      if (state == KorvanRecordChanging) {
        ++counts.notComplete;
        while (state == KorvanRecordChanging) {
          state = KorvanRecordStateOf(record);
        }
      }
      if (state == KorvanRecordAbsent) {
        KorvanRecordRelease(record);
        continue;
      }
      ++counts.holds;
      SystemReferenceRecordType first;
      if (!KorvanRecordRead(record, &first)) {
        ++counts.changed;  // complete when held, and not any more
        KorvanRecordRelease(record);
        continue;
      }
      ++counts.reads;
      if (Sets::FromNumerator(first) != Sets::FromDenominator(first)) {
        ++counts.torn;
      }
      for (int i = 0; i < kRereadsWhileHeld; ++i) {
        std::this_thread::yield();
        SystemReferenceRecordType again;
        const bool complete = KorvanRecordRead(record, &again);
        if (!complete ||
            std::memcmp(again.Numerator, first.Numerator, sizeof first.Numerator) != 0 ||
            std::memcmp(again.Denominator, first.Denominator, sizeof first.Denominator) != 0) {
          ++counts.changed;
        }
      }
      KorvanRecordRelease(record);
      std::this_thread::yield();
    }
    stop.store(true);
  });

  consumer.join();
  producer.join();
  return counts;
}

template <class Sets>
void Check(const char* block) {
  const Counts c = RunProducerAndConsumer<Sets>();
  std::printf(
      "%s: %ld calls, %ld holds (%ld found a change in progress), %ld reads, %ld torn, "
      "%ld changed while held; %ld rereads saw Valid FALSE for an instant\n",
      block, c.calls, c.holds, c.notComplete, c.reads, c.torn, c.changed, c.flickers);
  EXPECT_GT(c.reads, 0);
  EXPECT_EQ(c.torn, 0);
  EXPECT_EQ(c.changed, 0);
}

TEST(RecordConcurrency, PIDHeldRecordIsNeverTornNorChanged) { Check<PIDSets>("KorvanPID"); }
TEST(RecordConcurrency, PT2HeldRecordIsNeverTornNorChanged) { Check<PT2Sets>("KorvanPT2"); }
TEST(RecordConcurrency, TransferFcnHeldRecordIsNeverTornNorChanged) {
  Check<TransferFcnSets>("KorvanTransferFcn");
}

}  // namespace
