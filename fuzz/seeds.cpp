// Writes the seed corpus: for every block a few call sequences that reach its working states
// (a valid run, refused updates, a cycle time of 0, bad samples, a held record, failed memory
// requests, a closed loop), from which the fuzzer mutates. Usage: korvan_fuzz_seeds <corpus
// directory>; the files go to <directory>/<block in lower case>/<scenario>.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/blocks.hpp"
#include "fuzz/encoding.hpp"

namespace korvan::fuzz {
namespace {

template <class Block>
class Script {
 public:
  bool Has(const char* name) const { return Find(name) != nullptr; }

  Script& CycleTime(UDINT microseconds) {
    Operation(Op::kCycleTime);
    Choice(CycleChoice::kRaw);
    Raw(microseconds);
    return *this;
  }

  Script& Set(const char* name, double value, std::size_t element = 0) {
    const Field* field = Find(name);
    if (field == nullptr) {
      return *this;
    }
    SelectInput(*field, element);
    switch (field->kind) {
      case Kind::Real:
        Choice(RealChoice::kRaw);
        Raw(static_cast<REAL>(value));
        break;
      case Kind::Dint:
        Choice(DintChoice::kRaw);
        Raw(static_cast<DINT>(value));
        break;
      case Kind::Uint:
        Choice(UintChoice::kRaw);
        Raw(static_cast<UINT>(static_cast<std::int64_t>(value)));  // -1 wraps to 65535
        break;
      case Kind::Bool:
        Byte(value != 0.0 ? 1 : 0);
        break;
      case Kind::Udint:
      case Kind::Address:
        break;
    }
    return *this;
  }

  // A REAL input set to one of the decoder's special values.
  Script& Set(const char* name, RealChoice choice) {
    const Field* field = Find(name);
    if (field == nullptr || field->kind != Kind::Real) {
      return *this;
    }
    SelectInput(*field, 0);
    Choice(choice);
    if (choice == RealChoice::kCycleMultiple || choice == RealChoice::kSmallInteger ||
        choice == RealChoice::kFraction) {
      Byte(3);
    }
    return *this;
  }

  Script& Valid() {
    for (const Setting& setting : Block::kValid) {
      Set(setting.name, setting.value, setting.element);
    }
    return *this;
  }

  Script& Enable(bool on) { return Set("Enable", on ? 1.0 : 0.0); }

  Script& Pulse(const char* name) {
    Set(name, 1.0);
    Call(2);
    Set(name, 0.0);
    return Call(1);
  }

  // Counts of 1 to 8, or a burst of 64 x 2^k.
  Script& Call(std::size_t count) {
    Operation(Op::kCall);
    if (count <= 8) {
      Byte(static_cast<std::uint8_t>(count - 1));
    } else {
      std::uint8_t burst = kFirstBurst;
      while ((std::size_t{64} << (burst - kFirstBurst)) < count && burst < 255) {
        ++burst;
      }
      Byte(burst);
    }
    return *this;
  }

  Script& FailMemory(std::uint8_t count) {
    Operation(Op::kFailMemory);
    Byte(count);
    return *this;
  }

  Script& Lock(UDINT value) {
    Operation(Op::kLock);
    Choice(LockChoice::kRaw);
    Raw(value);
    return *this;
  }

  Script& Array(std::uint8_t index, ArrayAction action) {
    Operation(Op::kArray);
    Byte(index);
    Choice(action);
    return *this;
  }

  Script& Fill(std::uint8_t index, REAL value) {
    Array(index, ArrayAction::kFill);
    Choice(RealChoice::kRaw);
    Raw(value);
    return *this;
  }

  // The application's arrays, or its records each holding a finished run.
  Script& AttachArrays() {
    if constexpr (kHasApplicationArrays<Block>) {
      for (std::size_t i = 0; i < Block::kExtras.applicationArrays.size(); ++i) {
        Array(static_cast<std::uint8_t>(i), ArrayAction::kAttach);
      }
    }
    for (std::size_t i = 0; i < Block::kExtras.applicationRecords.size(); ++i) {
      Array(static_cast<std::uint8_t>(i), ArrayAction::kFill);
      Array(static_cast<std::uint8_t>(i), ArrayAction::kAttach);
    }
    return *this;
  }

  // Writes a REAL slot of an application record.
  Script& Slot(std::uint8_t index, std::uint16_t slot, RealChoice value) {
    Array(index, ArrayAction::kElement);
    Raw(slot);
    Choice(value);
    return *this;
  }

  // Indices into the decoder's tables of gains, lags and noise levels.
  Script& Loop(std::uint16_t calls, std::uint8_t gain, std::uint8_t lag, std::uint8_t delay,
               std::uint8_t noise, REAL offset) {
    Operation(Op::kLoop);
    Raw(static_cast<std::uint16_t>(calls - 1));
    Byte(gain);
    Byte(lag);
    Byte(delay);
    Byte(noise);
    Choice(RealChoice::kRaw);
    Raw(offset);
    return *this;
  }

  void Write(const std::filesystem::path& path) const {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
  }

 private:
  static const Field* Find(const char* name) {
    for (const Field& field : Block::kInputs) {
      if (std::strcmp(field.name, name) == 0) {
        return &field;
      }
    }
    return nullptr;
  }

  void SelectInput(const Field& field, std::size_t element) {
    Operation(Op::kSetInput);
    Byte(static_cast<std::uint8_t>(&field - Block::kInputs.data()));
    if (field.count > 1) {
      Byte(static_cast<std::uint8_t>(element));
    }
  }

  void Operation(Op op) { Byte(static_cast<std::uint8_t>(op)); }

  template <class E>
  void Choice(E choice) {
    Byte(static_cast<std::uint8_t>(choice));
  }

  void Byte(std::uint8_t byte) { bytes_.push_back(byte); }

  template <class T>
  void Raw(T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes_.insert(bytes_.end(), std::begin(raw), std::end(raw));
  }

  std::vector<std::uint8_t> bytes_;
};

// The value of the valid set for an input, or 1.
template <class Block>
double GoodValue(const char* name) {
  for (const Setting& setting : Block::kValid) {
    if (std::strcmp(setting.name, name) == 0) {
      return setting.value;
    }
  }
  return 1.0;
}

template <class Block>
void WriteSeeds(const std::filesystem::path& corpus) {
  const std::filesystem::path directory =
      corpus / std::string(host::BlockOfRecord<typename Block::Instance>::kFile);
  std::filesystem::create_directories(directory);
  using S = Script<Block>;

  // A valid run with updates, then the disable.
  S run;
  run.CycleTime(10000).AttachArrays().Valid().Set("Start", 1.0).Enable(true).Call(8).Call(64);
  run.Pulse("Update").Call(64).Enable(false).Call(2);
  run.Write(directory / "run");

  // Refused updates: every parameter of the valid set in turn NaN, infinite and negative.
  S refused;
  refused.CycleTime(10000).AttachArrays().Valid().Enable(true).Call(4);
  for (const Setting& setting : Block::kValid) {
    refused.Set(setting.name, RealChoice::kNaN).Pulse("Update");
    refused.Set(setting.name, RealChoice::kMinusInfinity).Pulse("Update");
    refused.Set(setting.name, -1.0).Pulse("Update");
    refused.Set(setting.name, setting.value, setting.element);
  }
  refused.Enable(false).Call(1);
  refused.Write(directory / "refused");

  // No cycle time at the enable edge, then one, then a parameter edge without one again.
  S cycle;
  cycle.CycleTime(0).AttachArrays().Valid().Enable(true).Call(3).CycleTime(10000).Call(3);
  cycle.CycleTime(0).Pulse("Update").CycleTime(1).Pulse("Update").Enable(false).Call(1);
  cycle.Write(directory / "cycle-time");

  // Extreme values in every REAL input while running.
  S extremes;
  extremes.CycleTime(1000).AttachArrays().Valid().Enable(true).Call(2);
  constexpr RealChoice kExtremes[] = {RealChoice::kMax,      RealChoice::kDenormal,
                                      RealChoice::kInfinity, RealChoice::kNaN,
                                      RealChoice::kCycle,    RealChoice::kCycles10000,
                                      RealChoice::kLowest,   RealChoice::kMinusDenormal};
  std::size_t next = 0;
  for (const Field& field : Block::kInputs) {
    if (field.kind == Kind::Real) {
      extremes.Set(field.name, kExtremes[next++ % std::size(kExtremes)]).Call(3);
    }
  }
  extremes.Pulse("Update").Call(8).Enable(false).Call(1);
  extremes.Write(directory / "extremes");

  // Bad samples while running: NaN, +Inf and -Inf in turn in every cyclic REAL input, each for
  // one call and then for a few, with good samples between them.
  S samples;
  samples.CycleTime(10000).AttachArrays().Valid().Set("Start", 1.0).Enable(true).Call(8);
  constexpr RealChoice kBad[] = {RealChoice::kNaN, RealChoice::kInfinity,
                                 RealChoice::kMinusInfinity};
  for (const Field& field : Block::kInputs) {
    if (field.kind != Kind::Real || field.parameter) {
      continue;
    }
    const double good = GoodValue<Block>(field.name);
    for (const RealChoice bad : kBad) {
      samples.Set(field.name, bad).Call(1).Set(field.name, good).Call(3);
      samples.Set(field.name, bad).Call(4).Set(field.name, good).Call(3);
    }
  }
  if constexpr (kHasApplicationArrays<Block>) {
    constexpr REAL kBadElements[] = {std::numeric_limits<REAL>::quiet_NaN(),
                                     std::numeric_limits<REAL>::infinity(),
                                     -std::numeric_limits<REAL>::infinity()};
    for (std::size_t i = 0; i < Block::kExtras.applicationArrays.size(); ++i) {
      const auto index = static_cast<std::uint8_t>(i);
      for (const REAL bad : kBadElements) {
        samples.Fill(index, bad)
            .Call(1)
            .Fill(index, Block::kExtras.applicationArrays[i].initial)
            .Call(3);
      }
    }
  }
  samples.Enable(false).Call(1);
  samples.Write(directory / "bad-samples");

  if constexpr (Block::kVariant == Variant::B) {
    // A consumer holds the record across an update, the disable and a new enable.
    S lock;
    lock.CycleTime(10000).Valid().Enable(true).Call(2).Lock(1).Set("Gain", 3.0).Pulse("Update");
    lock.Set("Update", 1.0).Lock(0).Call(2).Lock(0xFFFFFFFFU).Enable(false).Call(3);
    lock.Enable(true).Call(2).Lock(0).Call(2).Lock(5).Enable(false).Call(2).Lock(0).Call(2);
    lock.Write(directory / "lock");
  }

  if constexpr (Block::kVariant == Variant::C || Block::kVariant == Variant::D) {
    // Memory requests refused at the enable, and again after a successful one; then a block at an
    // odd address and one at address 0 (FailMemory's byte / 5 % 3 is the kind).
    S memory;
    memory.CycleTime(10000).AttachArrays().Valid().FailMemory(1).Enable(true).Call(3);
    memory.Enable(false).Call(1).FailMemory(3).Enable(true).Call(2).Enable(false).Call(1);
    memory.Enable(true).Call(4).FailMemory(4).Pulse("Update").Enable(false).Call(1);
    memory.FailMemory(5 + 1).Enable(true).Call(2).Enable(false).Call(1);
    memory.FailMemory(10 + 2).Enable(true).Call(3).Enable(false).Call(1);
    memory.Write(directory / "memory");
  }

  if constexpr (kHasLoop<Block>) {
    // A closed loop long enough for a tuning run to finish: a lag with a dead time.
    S loop;
    loop.CycleTime(10000).Valid().Set("Start", 1.0).Enable(true).Loop(3000, 0, 4, 5, 2, 0.0F);
    loop.Set("Start", 0.0).Call(2).Set("Start", 1.0).Loop(3000, 1, 3, 8, 0, 5.0F);
    loop.Enable(false).Call(1);
    loop.Write(directory / "loop");
  }

  if constexpr (kHasApplicationRecords<Block>) {
    // Records that hold no run, then runs with figures broken one slot at a time, each taken by
    // an update, then no record at all.
    S records;
    records.CycleTime(10000).Valid().Enable(true).Call(2);
    for (std::size_t i = 0; i < Block::kExtras.applicationRecords.size(); ++i) {
      records.Array(static_cast<std::uint8_t>(i), ArrayAction::kAttach).Pulse("Update");
    }
    records.AttachArrays().Pulse("Update");
    constexpr RealChoice kBroken[] = {RealChoice::kNaN, RealChoice::kZero, RealChoice::kMinusOne,
                                      RealChoice::kMax, RealChoice::kDenormal};
    // A fixed count of slots, so that the seed is the same on targets whose records differ in
    // size; the driver takes the slot modulo the record's.
    constexpr std::size_t kSlots = 120;
    for (std::size_t i = 0; i < Block::kExtras.applicationRecords.size(); ++i) {
      const auto index = static_cast<std::uint8_t>(i);
      for (std::size_t slot = 0; slot < kSlots; slot += 3) {
        records.Slot(index, static_cast<std::uint16_t>(slot), kBroken[slot % std::size(kBroken)]);
        records.Pulse("Update").Array(index, ArrayAction::kFill);
      }
      records.Array(index, ArrayAction::kDetach).Pulse("Update");
    }
    records.Set("Integrating", 1.0).Pulse("Update").Enable(false).Call(1);
    records.Write(directory / "records");
  }

  if constexpr (kHasApplicationArrays<Block>) {
    // All 500 channels under power limitation, then without a demand array for a while.
    S channels;
    channels.CycleTime(10000).Valid().Set("NumberOfChannels", 500.0).AttachArrays();
    channels.Fill(0, 30.0F).Fill(1, 10.0F).Set("EnablePowerLimitation", 1.0).Enable(true);
    channels.Call(64).Array(0, ArrayAction::kDetach).Call(3).Array(0, ArrayAction::kAttach);
    channels.Set("Mode", 1.0).Pulse("Update").Call(64).Enable(false).Call(1);
    channels.Write(directory / "channels");
  }
}

}  // namespace
}  // namespace korvan::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  using namespace korvan::fuzz;
  const std::filesystem::path corpus = argv[1];
#define KORVAN_FUZZ_WRITE_SEEDS(block, variant, file) WriteSeeds<block>(corpus);
  KORVAN_BLOCKS(KORVAN_FUZZ_WRITE_SEEDS)
#undef KORVAN_FUZZ_WRITE_SEEDS
  return 0;
}
