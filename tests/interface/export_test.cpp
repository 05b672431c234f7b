// The module exports its entries and nothing else, and leaves the platform services to whatever
// loads it. Read off the built libkorvan.so with nm.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "korvan_records.h"

namespace {

// Korvan<Block> for every block of the block list.
const std::set<std::string> kEntries = {
#define KORVAN_TEST_ENTRY(block, variant, file) "Korvan" #block,
    KORVAN_BLOCKS(KORVAN_TEST_ENTRY)
#undef KORVAN_TEST_ENTRY
};

std::set<std::string> Symbols(const std::string& options) {
  const std::string command = "nm -D " + options + " '" KORVAN_MODULE_PATH "'";
  std::set<std::string> symbols;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return symbols;
  }
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string first, second, third;
    fields >> first >> second >> third;
    // Defined: "address type name"; undefined: "U name" (an optional "w" marks weak references).
    symbols.insert(third.empty() ? second : third);
  }
  pclose(pipe);
  return symbols;
}

// Symbols every shared object defines or imports, whatever it contains.
bool IsToolchainSymbol(const std::string& name) {
  return name.rfind("_", 0) == 0 || name.find('@') != std::string::npos;
}

TEST(Module, ExportsExactlyTheEntries) {
  std::set<std::string> exported;
  for (const std::string& name : Symbols("--defined-only")) {
    if (!IsToolchainSymbol(name)) {
      exported.insert(name);
    }
  }
  EXPECT_EQ(exported, kEntries);
}

TEST(Module, LeavesThePlatformServicesToTheLoaderAndNeverAllocates) {
  const std::set<std::string> undefined = Symbols("--undefined-only");
  EXPECT_EQ(undefined.count("TaskTiming"), 1U);
  for (const char* allocator : {"malloc", "calloc", "realloc", "free", "_Znwm", "_Znam", "_Znwj",
                                "_Znaj", "aligned_alloc", "posix_memalign"}) {
    EXPECT_EQ(undefined.count(allocator), 0U) << allocator;
  }
}

}  // namespace
