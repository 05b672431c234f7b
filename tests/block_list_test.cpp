// Every block of the block list has what docs/adding-a-block.md asks of a block beside its code,
// so that a forgotten step fails here rather than leaving a gap no other test sees: behaviour
// tests of its own, in a test suite named after the block (TEST(PT1, ...)), for the tests that run
// over every record (layout, garbage, bad samples) pass for a block that nothing else tests; a
// reference page whose picture is there; a row in each of the README's tables of the blocks; and
// a Cortex-M bound and scenario call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host/record_fields.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = KORVAN_SOURCE_DIR;

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Entry(const korvan::host::BlockInfo& block) {
  std::string entry = "Korvan";
  entry += block.name;
  return entry;
}

// The entry as the pages and tables quote it: `KorvanPT1`.
std::string Quoted(const korvan::host::BlockInfo& block) {
  std::string quoted = "`";
  quoted += Entry(block);
  quoted += '`';
  return quoted;
}

TEST(BlockList, EveryBlockHasATestSuiteOfItsOwn) {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  std::set<std::string> suites;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    if (suite.total_test_count() > 0) {
      suites.insert(suite.name());
    }
  }
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    EXPECT_TRUE(suites.contains(std::string(block.name)))
        << "no test of Korvan" << block.name << " of its own: TEST(" << block.name << ", ...)";
  }
}

// The page shows the block at work before it says what it does: a picture that korvan-docs draws
// (tools/docs/pictures.cpp) into docs/blocks/, where scripts/docs.sh --check holds the committed
// file against the drawing.
TEST(BlockList, EveryBlockPageShowsAPictureThatIsThere) {
  const std::regex picture(R"(\]\(([A-Za-z0-9_.-]+\.svg)\))");
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    const fs::path page = kSource / "docs" / "blocks" / (std::string(block.file) + ".md");
    const std::string text = Read(page);
    ASSERT_FALSE(text.empty()) << "no page " << page;
    int pictures = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), picture), end; it != end; ++it) {
      ++pictures;
      const fs::path drawn = page.parent_path() / (*it)[1].str();
      EXPECT_TRUE(fs::exists(drawn)) << page << " shows " << drawn << ", which is not there";
    }
    EXPECT_GT(pictures, 0) << page << " shows no picture of " << Entry(block);
  }
}

// The first cells of the rows that name an entry, in the README's section under `heading` (up to
// the next heading of level 2 or 3).
std::string EntryCellsOfSection(const std::string& readme, const std::string& heading) {
  const std::size_t from = readme.find("\n" + heading + "\n");
  if (from == std::string::npos) {
    return {};
  }
  const std::size_t end = std::min(readme.find("\n## ", from + 1), readme.find("\n### ", from + 1));
  std::istringstream section(readme.substr(from, end - from));
  std::string cells;
  for (std::string line; std::getline(section, line);) {
    if (line.starts_with("| `Korvan")) {
      cells += line.substr(0, line.find(" | ", 1)) + "\n";
    }
  }
  return cells;
}

// The README's table of the blocks, and its tables of what was measured, which are typed in from
// build/cortex-m/count.md and korvan_bench's table.
TEST(BlockList, EveryBlockHasARowInTheReadmesTables) {
  const std::string readme = Read(kSource / "README.md");
  for (const std::string heading :
       {"## The blocks", "### Counted cost on the Cortex-M4F", "## Benchmarks"}) {
    const std::string cells = EntryCellsOfSection(readme, heading);
    ASSERT_FALSE(cells.empty()) << "README.md has no section \"" << heading << "\" with a table";
    for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
      EXPECT_NE(cells.find(Quoted(block)), std::string::npos)
          << "README.md's table under \"" << heading << "\" has no row of " << Entry(block);
    }
  }
}

// scripts/cortex-m.sh counts every case of tests/target/count.c against its bound, both ways;
// here every block has a bound, and the scenario that the Cortex-M builds repeat bit for bit
// calls every block.
TEST(BlockList, EveryBlockIsCountedAndRunOnTheCortexMTargets) {
  const std::string bounds = Read(kSource / "tests" / "target" / "count-bounds.tsv");
  const std::string scenario = Read(kSource / "tests" / "target" / "scenario.c");
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    const std::regex bound("(^|\n)" + Entry(block) + "(, [^\t\n]*)?\t[0-9]+\n");
    EXPECT_TRUE(std::regex_search(bounds, bound))
        << "tests/target/count-bounds.tsv has no bound of " << Entry(block);
    EXPECT_NE(scenario.find(Entry(block) + "("), std::string::npos)
        << "tests/target/scenario.c does not call " << Entry(block);
  }
}

}  // namespace
