// Runs every block's committed seeds through the fuzz harness, without the fuzzer: the calls the
// seeds make (a valid run, refused parameters, a cycle time of 0, extreme values and bad samples,
// and per block what else it has) meet the harness's invariants in an ordinary build too, for a
// block that no other test drives as well; then the inputs the campaigns found, kept by hand in
// fuzz/regressions/<block>/ where a block has any. A violation aborts with the harness's report.
// Usage: korvan_test_fuzz_replay <corpus directory> <regressions directory>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/blocks.hpp"
#include "fuzz/driver.hpp"
#include "korvan.h"
#include "korvan_records.h"

namespace {

namespace fs = std::filesystem;

// The inputs of one block in a stable order; none, or a missing folder, fails the run where the
// folder is required.
template <class Block>
int Replay(void (*entry)(typename Block::Instance*), const fs::path& folder, bool required) {
  std::vector<fs::path> seeds;
  if (fs::is_directory(folder)) {
    for (const fs::directory_entry& seed : fs::directory_iterator(folder)) {
      seeds.push_back(seed.path());
    }
  }
  std::sort(seeds.begin(), seeds.end());
  if (seeds.empty()) {
    if (!required) {
      return 0;
    }
    std::fprintf(stderr, "korvan_test_fuzz_replay: no seeds in %s\n", folder.c_str());
    return 1;
  }
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    korvan::fuzz::Drive<Block>(entry, bytes.data(), bytes.size());
  }
  std::printf("%s: %zu inputs in %s\n", Block::kName, seeds.size(), folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: korvan_test_fuzz_replay <corpus directory> <regressions directory>\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  const fs::path regressions = argv[2];
  int failed = 0;
#define KORVAN_FUZZ_REPLAY(block, variant, file)                              \
  failed |= Replay<korvan::fuzz::block>(Korvan##block, corpus / #file, true); \
  failed |= Replay<korvan::fuzz::block>(Korvan##block, regressions / #file, false);
  KORVAN_BLOCKS(KORVAN_FUZZ_REPLAY)
#undef KORVAN_FUZZ_REPLAY
  return failed;
}
