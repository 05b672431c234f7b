// Consumers on other cores: one thread calls a variant-B block with a new parameter set every
// other call and disables it now and then; two others, each with an owner word of its own, hold,
// read and release its system reference record with the helpers of korvan.h and check every read
// against the sets the producer used. Every set n publishes a coefficient that names n in its
// numerator and another that names n in its denominator, so a read that mixes two sets shows; a
// hold that one consumer's release ended for the other shows as a changed reread or a Lock that
// is not the reader's own. Run under ThreadSanitizer in the sanitizer suite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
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
  long refused = 0;   // holds refused because the other consumer held the record
  long reads = 0;     // complete reads, each checked
  long torn = 0;      // reads whose arrays name different sets
  long changed = 0;   // rereads under the same hold that differ from the first read
  long notOwn = 0;    // reads under a hold whose Lock is not the reader's owner word
  long flickers = 0;  // rereads that found Valid FALSE: the block was about to write, saw the lock
  long notComplete = 0;  // holds that found the block changing the record
  long lostRelease = 0;  // releases that found the reader's hold gone

  void Add(const Counts& other) {
    holds += other.holds;
    refused += other.refused;
    reads += other.reads;
    torn += other.torn;
    changed += other.changed;
    notOwn += other.notOwn;
    flickers += other.flickers;
    notComplete += other.notComplete;
    lostRelease += other.lostRelease;
  }
};

constexpr UDINT kOwners[] = {7U, 0x80000001U};

// One consumer's loop: hold, read, reread while held, release; until the run's time is up and it
// has read enough.
template <class Sets>
void Consume(const typename Sets::Instance& inst, UDINT owner, Counts& counts) {
  const auto start = Clock::now();
  while (Clock::now() < start + kRunTime ||
         (counts.reads < kFewestReads && Clock::now() < start + kLongestRun)) {
    SystemReferenceRecordType* record = KorvanRecordOf(&inst.SystemReference);
    if (record == nullptr) {
      continue;
    }
    KorvanRecordState state = KorvanRecordHold(record, owner);
    if (state == KorvanRecordHeldByOther) {
      ++counts.refused;  // not held: nothing to release, try again
      std::this_thread::yield();
      continue;
    }
    if (state == KorvanRecordChanging) {
      ++counts.notComplete;
      while (state == KorvanRecordChanging) {
        state = KorvanRecordStateOf(record);
      }
    }
    if (state == KorvanRecordAbsent) {
      counts.lostRelease += KorvanRecordRelease(record, owner) ? 0 : 1;
      continue;
    }
    ++counts.holds;
    SystemReferenceRecordType first;
    if (!KorvanRecordRead(record, &first)) {
      ++counts.changed;  // complete when held, and not any more
      counts.lostRelease += KorvanRecordRelease(record, owner) ? 0 : 1;
      continue;
    }
    ++counts.reads;
    if (Sets::FromNumerator(first) != Sets::FromDenominator(first)) {
      ++counts.torn;
    }
    if (first.Lock != owner) {
      ++counts.notOwn;
    }
    for (int i = 0; i < kRereadsWhileHeld; ++i) {
      std::this_thread::yield();
      SystemReferenceRecordType again;
      const bool complete = KorvanRecordRead(record, &again);
      if (!complete || std::memcmp(again.Numerator, first.Numerator, sizeof first.Numerator) != 0 ||
          std::memcmp(again.Denominator, first.Denominator, sizeof first.Denominator) != 0) {
        ++counts.changed;
      }
      if (again.Lock != owner) {
        ++counts.notOwn;
      }
      if (KorvanRecordStateOf(record) == KorvanRecordChanging) {
        ++counts.flickers;
      }
    }
    counts.lostRelease += KorvanRecordRelease(record, owner) ? 0 : 1;
    std::this_thread::yield();
  }
}

template <class Sets>
Counts RunProducerAndConsumers() {
  typename Sets::Instance inst;
  std::memset(&inst, 0, sizeof inst);
  Sets::Prepare(&inst);
  Sets::Set(&inst, 0);
  inst.Enable = true;
  std::atomic<bool> stop{false};
  long calls = 0;

  std::thread producer([&] {
    korvan::host::ScopedTaskCycleTime cycle(kCycleMicroseconds);
    int n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      // Now and then a disabled call, which clears the record unless it is held.
      inst.Enable = calls % kCallsPerDisable != 0;
      // Update rises in one call and falls in the next, with the next set's inputs written.
      inst.Update = !inst.Update;
      if (!inst.Update) {
        n = (n + 1) % kSets;
        Sets::Set(&inst, n);
      }
      Sets::Entry(&inst);
      ++calls;
    }
  });

  Counts each[std::size(kOwners)];
  std::thread consumers[std::size(kOwners)];
  for (std::size_t i = 0; i < std::size(kOwners); ++i) {
    consumers[i] = std::thread([&, i] { Consume<Sets>(inst, kOwners[i], each[i]); });
  }
  for (std::thread& consumer : consumers) {
    consumer.join();
  }
  stop.store(true);
  producer.join();

  Counts total;
  total.calls = calls;
  for (const Counts& c : each) {
    EXPECT_GT(c.reads, 0) << "a consumer never read the record";
    total.Add(c);
  }
  return total;
}

template <class Sets>
void Check(const char* block) {
  const Counts c = RunProducerAndConsumers<Sets>();
  std::printf(
      "%s, two consumers: %ld calls, %ld holds (%ld found a change in progress), %ld refused "
      "for the other's hold, %ld reads, %ld torn, %ld changed while held, %ld under another's "
      "Lock, %ld releases of a lost hold; %ld rereads saw Valid FALSE for an instant\n",
      block, c.calls, c.holds, c.notComplete, c.refused, c.reads, c.torn, c.changed, c.notOwn,
      c.lostRelease, c.flickers);
  EXPECT_EQ(c.torn, 0);
  EXPECT_EQ(c.changed, 0);
  EXPECT_EQ(c.notOwn, 0);
  EXPECT_EQ(c.lostRelease, 0);
}

TEST(RecordConcurrency, PIDHeldRecordIsNeverTornNorChanged) { Check<PIDSets>("KorvanPID"); }
TEST(RecordConcurrency, PT2HeldRecordIsNeverTornNorChanged) { Check<PT2Sets>("KorvanPT2"); }
TEST(RecordConcurrency, TransferFcnHeldRecordIsNeverTornNorChanged) {
  Check<TransferFcnSets>("KorvanTransferFcn");
}

}  // namespace
