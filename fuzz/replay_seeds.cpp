// Runs every block's committed seeds through the fuzz harness, without the fuzzer: the calls the
// seeds make (a valid run, refused parameters, a cycle time of 0, extreme values and bad samples,
// and per block what else it has) meet the harness's invariants in an ordinary build too, for a
// block that no other test drives as well. A violation aborts with the harness's report.
// Usage: korvan_test_fuzz_replay <corpus directory>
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

// The seeds of one block in a stable order; none, or a missing folder, fails the run.
template <class Block>
int Replay(void (*entry)(typename Block::Instance*), const fs::path& folder) {
  std::vector<fs::path> seeds;
  if (fs::is_directory(folder)) {
    for (const fs::directory_entry& seed : fs::directory_iterator(folder)) {
      seeds.push_back(seed.path());
    }
  }
  std::sort(seeds.begin(), seeds.end());
  if (seeds.empty()) {
    std::fprintf(stderr, "korvan_test_fuzz_replay: no seeds in %s\n", folder.c_str());
    return 1;
  }
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    korvan::fuzz::Drive<Block>(entry, bytes.data(), bytes.size());
  }
  std::printf("%s: %zu seeds\n", Block::kName, seeds.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvan_test_fuzz_replay <corpus directory>\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  int failed = 0;
#define KORVAN_FUZZ_REPLAY(block, variant, file) \
  failed |= Replay<korvan::fuzz::block>(Korvan##block, corpus / #file);
  KORVAN_BLOCKS(KORVAN_FUZZ_REPLAY)
#undef KORVAN_FUZZ_REPLAY
  return failed;
}
