// One instance of a block of the loaded module: its zero-filled record and its entry.
#pragma once

#include <cstring>
#include <string>

#include "tools/sim/errors.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/runtime.hpp"
#include "tools/sim/status_text.hpp"

namespace korvan::sim {

// The record stays where it is for the life of the block: some blocks publish addresses into
// their own record, so a Block is neither copied nor moved. Disabling on destruction gives back
// whatever the block holds from the platform, also when a run ends by an exception.
template <class Record>
class Block {
 public:
  explicit Block(const Module& module) : entry_(module.Find<Record>()) {
    std::memset(&record_, 0, sizeof record_);
  }
  ~Block() { Disable(); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  Record* operator->() { return &record_; }
  const Record* operator->() const { return &record_; }
  const Record& operator*() const { return record_; }

  // One call of the entry, as the task makes it once per cycle.
  void Call() {
    entry_(&record_);
    ++TheEffort().blockCalls;
  }

  void Disable() {
    if (record_.Enable || record_.EnableOld) {
      record_.Enable = 0;
      Call();
    }
  }

  // After the call that took the parameters: an error means the block refused them.
  void RequireAccepted(const std::string& what) const {
    if (record_.Error) {
      throw RunError(std::string(EntryName<Record>::kValue) + " refused " + what + ": " +
                     DescribeStatus(record_));
    }
  }

  static const char* Name() { return EntryName<Record>::kValue; }

 private:
  Record record_;
  Entry<Record> entry_;
};

}  // namespace korvan::sim
