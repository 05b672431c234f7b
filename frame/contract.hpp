// The contract between the frame and a block. A block hands its frame a traits struct, named
// after the block (PT1 for KorvanPT1), whose static member functions are the block's operations
// under their own names (CheckUpdateParameters, UpdateParameters, CyclicCode, ...), each with its
// exact signature. An operation that the block shares with others is a static constexpr pointer
// to the shared one instead; where a block has nothing of its own to do, it names the shared
// default (ClearInternals, NoEdgeMemories) rather than leaving the member out, so that a missing
// or misspelt operation fails to compile instead of being skipped.
//
// The record's side of the contract is a concept per variant (RecordOf) that names every field
// the frame reads or writes, with its declared type, so that a record that lacks one or spells
// it otherwise fails to compile at the contract. Which of them a record has (Busy, the system
// reference record, UpdateDone) follows from the block's variant, which the block list in
// korvan_records.h states once; nothing is found by asking whether a member exists.
#pragma once

#include <concepts>
#include <type_traits>

#include "frame/status.hpp"
#include "korvan.h"
#include "korvan_records.h"

namespace korvan {

enum class Variant { A, B, C, D };

// The variant of each record of the block list; any other record has none and cannot be run.
template <class Inst>
struct RecordVariant;

#define KORVAN_RECORD_VARIANT(block, variant, file)     \
  template <>                                           \
  struct RecordVariant<Korvan##block##Instance> {       \
    static constexpr Variant kValue = Variant::variant; \
  };
KORVAN_BLOCKS(KORVAN_RECORD_VARIANT)
#undef KORVAN_RECORD_VARIANT

template <class Inst>
inline constexpr Variant kVariantOf = RecordVariant<Inst>::kValue;

// Variant B publishes a system reference record, and reports Busy while a consumer holds it.
template <class Inst>
inline constexpr bool kPublishesModel = kVariantOf<Inst> == Variant::B;

// The address of a record field declared with exactly this type: { &Inst::Name } -> FieldOf<...>.
template <class Member, class Inst, class Type>
concept FieldOf = std::same_as<Member, Type Inst::*>;

// The fields the frame of every variant reads and writes: the status outputs, the cycle time and
// the validity of the set in use, and Enable with its edge memory.
template <class Inst>
concept FrameRecord = requires {
  { &Inst::StatusCode } -> FieldOf<Inst, DINT>;
  { &Inst::CycleTime } -> FieldOf<Inst, REAL>;
  { &Inst::ParametersValid } -> FieldOf<Inst, BOOL>;
  { &Inst::EnableOld } -> FieldOf<Inst, BOOL>;
  { &Inst::Enable } -> FieldOf<Inst, BOOL>;
  { &Inst::Active } -> FieldOf<Inst, BOOL>;
  { &Inst::Error } -> FieldOf<Inst, BOOL>;
};

// Variants A, B and D also take parameters on a rising edge of Update, and show warnings: the one
// that a bad sample's warning hides while it lasts is kept in StandingCode.
template <class Inst>
concept UpdateRecord = FrameRecord<Inst> && requires {
  { &Inst::UpdateOld } -> FieldOf<Inst, BOOL>;
  { &Inst::Update } -> FieldOf<Inst, BOOL>;
  { &Inst::UpdateDone } -> FieldOf<Inst, BOOL>;
  { &Inst::StandingCode } -> FieldOf<Inst, DINT>;
};

// Variant B: the published model, its address, the consumer's Lock as last read, and the states
// of a take-over or a reset that a lock holds back; Busy, and Out, which a disabled block whose
// record is held puts to 0.
template <class Inst>
concept PublishingRecord = UpdateRecord<Inst> && requires {
  { &Inst::Out } -> FieldOf<Inst, REAL>;
  { &Inst::SystemReference } -> FieldOf<Inst, ADDRESS>;
  { &Inst::CheckedWhileUnlocked } -> FieldOf<Inst, BOOL>;
  { &Inst::DisabledWhileLocked } -> FieldOf<Inst, BOOL>;
  { &Inst::LockOld } -> FieldOf<Inst, UDINT>;
  { &Inst::RecordWritePending } -> FieldOf<Inst, BOOL>;
  { &Inst::SystemReferenceRecord } -> FieldOf<Inst, SystemReferenceRecordType>;
  { &Inst::Busy } -> FieldOf<Inst, BOOL>;
};

// Variant D: whether the enable-time set was taken and its memory obtained.
template <class Inst>
concept TwoStageRecord = UpdateRecord<Inst> && requires {
  { &Inst::EnableParametersValid } -> FieldOf<Inst, BOOL>;
};

// The record contract of a variant; the block concepts below name their variant's directly.
template <class Inst, Variant kVariant>
concept RecordOf = (kVariant == Variant::A && UpdateRecord<Inst>) ||
                   (kVariant == Variant::B && PublishingRecord<Inst>) ||
                   (kVariant == Variant::C && FrameRecord<Inst>) ||
                   (kVariant == Variant::D && TwoStageRecord<Inst>);

// A record of the block list that meets the contract of its own variant.
template <class Inst>
concept BlockRecord = RecordOf<Inst, kVariantOf<Inst>>;

// A member of the traits that is the operation with exactly this signature.
template <class Member, class Signature>
concept OperationOf = std::same_as<std::remove_cvref_t<Member>, Signature*> ||
                      std::same_as<std::remove_cvref_t<Member>, Signature>;

template <class Block>
using InstanceOf = typename Block::Instance;

// What a block finds in the inputs its cyclic step would use in this call (the data inputs, and
// a value taken on an edge in this call, such as a preset).
enum class Sample {
  Finite,     // every one is a finite number
  NotFinite,  // one is NaN or infinite
  Unread,     // the step uses none in this call
};

// What becomes of a call whose sample is not finite. A controller or a tuner holds: the sample is
// absent, the block's memory and outputs stay as they are. A modulator or a switching controller
// substitutes: its step runs and takes the value by its own rule (0 % or 100 %, the level in
// force). A filter, the dead time and the limiter run on the last good input, as an analog input
// puts out its substitute value: the process goes on while the sensor is out, and the time
// constants, the dead time and the rate limits must keep real time.
enum class BadSample { Hold, Substitute, LastGood };

// A block that runs on its last good input: its step reads LastGoodIn, which the frame sets to In
// in every enabled call in which In is finite.
template <class Inst>
concept LastGoodRecord = requires {
  { &Inst::In } -> FieldOf<Inst, REAL>;
  { &Inst::LastGoodIn } -> FieldOf<Inst, REAL>;
};

// Every variant: the record, the parameter check (the first refused check's code pair, or
// kAccepted), the take-over, the look at this call's sample and what a bad one does, one cyclic
// step and the reset of the internals.
template <class Block, Variant kVariant>
concept BlockOf = requires {
  requires(kVariantOf<InstanceOf<Block>> == kVariant);
  requires OperationOf<decltype(Block::CheckUpdateParameters), CodePair(const InstanceOf<Block>*)>;
  requires OperationOf<decltype(Block::UpdateParameters), void(InstanceOf<Block>*)>;
  requires OperationOf<decltype(Block::SampleOf), Sample(const InstanceOf<Block>*)>;
  requires std::same_as<std::remove_cv_t<decltype(Block::kOnBadSample)>, BadSample>;
  requires(Block::kOnBadSample != BadSample::LastGood || LastGoodRecord<InstanceOf<Block>>);
  requires OperationOf<decltype(Block::CyclicCode), void(InstanceOf<Block>*)>;
  requires OperationOf<decltype(Block::ResetInternalData), void(InstanceOf<Block>*)>;
};

// Variants A, B and D also store the block's own edge memories at the end of every enabled call
// that runs on.
template <class Block>
concept WithEdgeMemories = requires {
  requires OperationOf<decltype(Block::StoreMemories), void(InstanceOf<Block>*)>;
};

// Variant A: parameters checked on the rising edges of Enable and Update.
template <class Block>
concept VariantABlock =
    UpdateRecord<InstanceOf<Block>> && BlockOf<Block, Variant::A> && WithEdgeMemories<Block>;

// Variant B: as A, with the status of an accepted set (0, or the block's information or warning
// code, read after the take-over) and the write of the block's model into its record.
template <class Block>
concept VariantBBlock = PublishingRecord<InstanceOf<Block>> && BlockOf<Block, Variant::B> &&
    WithEdgeMemories<Block> && requires {
  requires OperationOf<decltype(Block::AcceptedCode), DINT(const InstanceOf<Block>*)>;
  requires OperationOf<decltype(Block::WriteSysRefPara), void(InstanceOf<Block>*)>;
};

// Variant C: parameters checked on the rising edge of Enable only.
template <class Block>
concept VariantCBlock = FrameRecord<InstanceOf<Block>> && BlockOf<Block, Variant::C>;

// Variant D: as A, after the enable-time check (0, or the error code of the first that fails)
// and the enable-time take-over, which requests the memory and sets EnableParametersValid.
template <class Block>
concept VariantDBlock = TwoStageRecord<InstanceOf<Block>> && BlockOf<Block, Variant::D> &&
    WithEdgeMemories<Block> && requires {
  requires OperationOf<decltype(Block::CheckEnableParameters), DINT(const InstanceOf<Block>*)>;
  requires OperationOf<decltype(Block::UpdateEnableParameters), void(InstanceOf<Block>*)>;
};

}  // namespace korvan
