// Every block of the block list has what docs/adding-a-block.md asks of a block beside its code,
// so that a forgotten step fails here rather than leaving a gap no other test sees: behaviour
// tests of its own, in a test suite named after the block (TEST(PT1, ...)), for the tests that run
// over every record (layout, garbage, bad samples) pass for a block that nothing else tests; a
// reference page whose picture is there; a row in the README's table of the blocks and in the
// measured tables of docs/measured/; and a Cortex-M bound and scenario call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The pictures a page shows: the targets of its links that are SVG files beside it.
std::vector<std::string> PicturesOf(const std::string& page) {
  const auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '-';
  };
  std::vector<std::string> pictures;
  for (std::size_t at = page.find("]("); at != std::string::npos; at = page.find("](", at + 2)) {
    const std::size_t end = page.find(')', at + 2);
    if (end == std::string::npos) {
      break;
    }
    const std::string target = page.substr(at + 2, end - at - 2);
    if (target.ends_with(".svg") && std::all_of(target.begin(), target.end(), isNameChar)) {
      pictures.push_back(target);
    }
  }
  return pictures;
}

// The page shows the block at work before it says what it does: a picture that korvan-docs draws
// (tools/docs/) into docs/blocks/, where scripts/docs.sh --check holds the committed file against
// the drawing.
TEST(BlockList, EveryBlockPageShowsAPictureThatIsThere) {
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    const fs::path page = kSource / "docs" / "blocks" / (std::string(block.file) + ".md");
    const std::string text = Read(page);
    ASSERT_FALSE(text.empty()) << "no page " << page;
    const std::vector<std::string> pictures = PicturesOf(text);
    for (const std::string& picture : pictures) {
      const fs::path drawn = page.parent_path() / picture;
      EXPECT_TRUE(fs::exists(drawn)) << page << " shows " << drawn << ", which is not there";
    }
    EXPECT_FALSE(pictures.empty()) << page << " shows no picture of " << Entry(block);
  }
}

// The first cells of the rows that name an entry, in the page's section under `heading` (up to
// the next heading of level 2 or 3), or in the whole page for no heading.
std::string EntryCellsOfSection(const std::string& page, const std::string& heading) {
  const std::size_t from = heading.empty() ? 0 : page.find("\n" + heading + "\n");
  if (from == std::string::npos) {
    return {};
  }
  const std::size_t end = std::min(page.find("\n## ", from + 1), page.find("\n### ", from + 1));
  std::istringstream section(page.substr(from, end - from));
  std::string cells;
  for (std::string line; std::getline(section, line);) {
    if (line.starts_with("| `Korvan")) {
      cells += line.substr(0, line.find(" | ", 1)) + "\n";
    }
  }
  return cells;
}

// The README's table of the blocks, and the tables of what was measured, which the measuring
// scripts write (docs/measured/cortex-m4f.md: scripts/cortex-m.sh; docs/measured/benchmarks.md:
// scripts/bench.sh): a block without a row there has not been measured since it came.
TEST(BlockList, EveryBlockHasARowInTheReadmeAndTheMeasuredTables) {
  const std::pair<fs::path, std::string> tables[] = {
      {"README.md", "## The blocks"},
      {fs::path("docs") / "measured" / "cortex-m4f.md", ""},
      {fs::path("docs") / "measured" / "benchmarks.md", ""}};
  for (const auto& [page, heading] : tables) {
    const std::string cells = EntryCellsOfSection(Read(kSource / page), heading);
    ASSERT_FALSE(cells.empty()) << page << " has no table of the blocks " << heading;
    for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
      EXPECT_NE(cells.find(Quoted(block)), std::string::npos)
          << page << "'s table " << heading << " has no row of " << Entry(block);
    }
  }
}

// Whether the bounds hold a line of one of the entry's cases ("KorvanPID" or "KorvanPID, PI"), a
// tab and a count.
bool HasBound(const std::string& bounds, const std::string& entry) {
  std::istringstream lines(bounds);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string::npos) {
      continue;
    }
    const std::string name = line.substr(0, tab);
    const std::string count = line.substr(tab + 1);
    const bool digits = !count.empty() && std::all_of(count.begin(), count.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (digits && (name == entry || name.starts_with(entry + ", "))) {
      return true;
    }
  }
  return false;
}

// scripts/cortex-m.sh counts every case of tests/target/count.c against its bound, both ways;
// here every block has a bound, and the scenario that the Cortex-M builds repeat bit for bit
// calls every block.
TEST(BlockList, EveryBlockIsCountedAndRunOnTheCortexMTargets) {
  const std::string bounds = Read(kSource / "tests" / "target" / "count-bounds.tsv");
  const std::string scenario = Read(kSource / "tests" / "target" / "scenario.c");
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    EXPECT_TRUE(HasBound(bounds, Entry(block)))
        << "tests/target/count-bounds.tsv has no bound of " << Entry(block);
    EXPECT_NE(scenario.find(Entry(block) + "("), std::string::npos)
        << "tests/target/scenario.c does not call " << Entry(block);
  }
}

}  // namespace
