// The loaded module: libkorvan.so opened at run time, its entries looked up by name, as a PLC
// runtime loads a function-block library.
#pragma once

#include <map>
#include <string>

#include "korvan.h"
#include "korvan_records.h"

namespace korvan::sim {

template <class Record>
using Entry = void (*)(Record*);

// The exported name of each block's entry, by record type, for every block of the library.
template <class Record>
struct EntryName;
#define KORVAN_SIM_ENTRY(block, variant, file)             \
  template <>                                              \
  struct EntryName<Korvan##block##Instance> {              \
    static constexpr const char* kValue = "Korvan" #block; \
  };
KORVAN_BLOCKS(KORVAN_SIM_ENTRY)
#undef KORVAN_SIM_ENTRY

class Module {
 public:
  // Opens the module at `path`, or the one of this program's build (or installation) when `path`
  // is empty.
  // Throws UsageError for a path given on the command line that cannot be loaded, RunError when
  // the default module is missing.
  explicit Module(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The entry of a block; throws RunError when the module does not export it.
  template <class Record>
  Entry<Record> Find() const {
    return reinterpret_cast<Entry<Record>>(Lookup(EntryName<Record>::kValue));
  }

  // The file the entries really come from, as the dynamic loader reports it.
  std::string LoadedFile() const;

 private:
  void (*Lookup(const char* name) const)();

  void* handle_ = nullptr;
  std::string requested_;
  mutable std::map<std::string, void (*)()> entries_;
};

// Looks up the entries of all these blocks at once, so that a module without one of them is
// reported before any run starts.
template <class... Records>
void RequireEntries(const Module& module) {
  (static_cast<void>(module.Find<Records>()), ...);
}

// Where the module of this program's build, and of its installation, lies relative to the
// directory of the executable: baked in at build time and defined by each program that links the
// simulator's code (korvan-sim, korvan-docs).
extern const char* const kModuleRelative;
extern const char* const kInstalledModuleRelative;

// The module of this program's build, or of its installation.
std::string DefaultModulePath();

}  // namespace korvan::sim
