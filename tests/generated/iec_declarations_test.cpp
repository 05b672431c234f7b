// The committed IEC 61131-3 declarations of iec/, parsed as Structured Text and held against the
// record lists, which the layout test holds against korvan.h: every block's FUNCTION_BLOCK has
// every field of its record in order, with its type and in the section its role gives, and the
// placeholder body; every shared record is one STRUCT; ADDRESS is declared for 32- and 64-bit
// targets; every status code is one member of KorvanStatusCodes with its value. A field renamed in
// the headers without regenerating iec/ (scripts/docs.sh) fails here. (tests/iec_matiec.sh has
// a compiler read them.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "host/record_fields.hpp"
#include "korvan_status.h"
#include "tools/iec/st_names.hpp"

namespace {

namespace fs = std::filesystem;
using korvan::host::FieldInfo;
using korvan::host::FieldRole;
using korvan::host::RecordDescription;

// ---- A parser for the subset of Structured Text the declarations use -----------------------

struct Token {
  std::string text;
  // The line the token starts on, which Parser::Fail puts into its message.
  int line;
};

// One field of a function block or one member of a STRUCT. Both share this form so that
// ExpectFields can check either, with section telling them apart.
struct Declared {
  std::string section;  // VAR_INPUT, VAR_OUTPUT, VAR or STRUCT
  std::string name;
  std::string type;   // the element type
  std::size_t count;  // 1, or the length of ARRAY[0..count-1]
  // Stays 0 when the declaration gives no initial value, so an absent value and := 0 look the same
  // here.
  long long value;    // the initial value, if any
};

// Everything declared in a whole folder: ParseFolder hands the same Unit to the parser for one
// file after another, so repeats are noticed across files too.
struct Unit {
  std::map<std::string, std::vector<Declared>> functionBlocks;
  std::map<std::string, std::vector<Declared>> structs;
  std::vector<std::pair<std::string, std::string>> aliases;  // name, type, as declared
  // The structs map folds a repeated name into one entry, so this list is what shows that a type
  // was declared twice.
  std::vector<std::string> typeNames;  // every TYPE declared, in order, with repeats
};

std::vector<Token> Tokenize(const std::string& text) {
  std::vector<Token> tokens;
  int line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (text.compare(i, 2, "(*") == 0) {
      // The search starts behind the opening pair, so that (*) does not count as closed. Comments
      // do not nest: the first *) ends the comment.
      const std::size_t end = text.find("*)", i + 2);
      if (end == std::string::npos) {
        throw std::runtime_error("line " + std::to_string(line) + ": comment not closed");
      }
      // Line breaks inside the comment are skipped with it, so they are counted here to keep later
      // line numbers right.
      line += static_cast<int>(std::count(text.begin() + static_cast<long>(i),
                                          text.begin() + static_cast<long>(end), '\n'));
      i = end + 2;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      // Names, keywords and numbers are all read as one kind of word; Identifier and Integer tell
      // them apart later. With # included, 16#FF stays one token. A dot ends the word, so 0..5
      // becomes 0, .. and 5.
      std::size_t end = i;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                   text[end] == '_' || text[end] == '#')) {
        ++end;
      }
      tokens.push_back({text.substr(i, end - i), line});
      i = end;
    } else {
      // The two-character tokens are tried first: read singly, := would be a colon and then a
      // refused equals sign. At the last character substr returns just that one, which is
      // harmless.
      const std::string two = text.substr(i, 2);
      const std::string token = two == ":=" || two == ".." ? two : std::string(1, c);
      if (token.size() == 1 && std::string(":;[]-").find(c) == std::string::npos) {
        throw std::runtime_error("line " + std::to_string(line) + ": unexpected '" + token + "'");
      }
      tokens.push_back({token, line});
      i += token.size();
    }
  }
  return tokens;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // Adds to what the unit already holds. When a syntax error throws, the declarations read up to
  // that point stay in the unit.
  void ParseInto(Unit& unit) {
    while (!AtEnd()) {
      const std::string word = Next();
      if (word == "TYPE") {
        ParseTypes(unit);
      } else if (word == "FUNCTION_BLOCK") {
        const std::string name = Identifier();
        // Checked before operator[] creates the entry, since a second block of the same name would
        // otherwise append its fields to the first one's.
        if (unit.functionBlocks.count(name) != 0) {
          Fail("FUNCTION_BLOCK " + name + " declared twice");
        }
        auto& fields = unit.functionBlocks[name];
        // Sections may come in any order and repeat. Their fields go into one list in file order,
        // so the comparison with the record also sees the order across sections.
        while (Peek() == "VAR_INPUT" || Peek() == "VAR_OUTPUT" || Peek() == "VAR") {
          const std::string section = Next();
          ParseDeclarations(section, "END_VAR", fields);
        }
        // The body the runtime replaces: it flags an error should it ever run.
        for (const char* token : {"Error", ":=", "TRUE", ";", "END_FUNCTION_BLOCK"}) {
          Expect(token);
        }
      } else {
        Fail("unexpected " + word);
      }
    }
  }

 private:
  bool AtEnd() const { return position_ >= tokens_.size(); }
  // No token is empty, so the empty string returned at the end matches no keyword. A loop waiting
  // for END_VAR or END_TYPE therefore goes on to Next, which throws, and an unclosed section
  // cannot loop forever.
  std::string Peek() const { return AtEnd() ? "" : tokens_[position_].text; }
  std::string Next() {
    if (AtEnd()) {
      Fail("unexpected end of file");
    }
    return tokens_[position_++].text;
  }
  void Expect(const std::string& text) {
    const std::string found = Next();
    if (found != text) {
      Fail("'" + text + "' expected, not '" + found + "'");
    }
  }
  [[noreturn]] void Fail(const std::string& what) const {
    // position_ may already be past the last token, so the index is held to the last one. Without
    // the check for an empty list, size() - 1 would wrap around.
    const int line = tokens_.empty() ? 0 : tokens_[std::min(position_, tokens_.size() - 1)].line;
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
  }
  std::string Identifier() {
    const std::string word = Next();
    if (!std::isalpha(static_cast<unsigned char>(word[0])) && word[0] != '_') {
      Fail("a name expected, not " + word);
    }
    return word;
  }
  // Reads decimal or 16# numbers. The minus sign is a token of its own, so -45012 arrives as two
  // tokens and is negated at the end, while 16#FF gives 255.
  long long Integer() {
    const bool negative = Peek() == "-";
    if (negative) {
      Next();
    }
    const std::string word = Next();
    const bool hex = word.rfind("16#", 0) == 0;
    const std::string digits = hex ? word.substr(3) : word;
    std::size_t used = 0;
    long long value = 0;
    try {
      value = std::stoll(digits, &used, hex ? 16 : 10);
    } catch (const std::exception&) {
      // Reached when there are no digits or the value does not fit a long long. Clearing used
      // makes the check below refuse the word.
      used = 0;
    }
    // A word such as 12ab is refused because stoll stops after 2 of its 4 characters. The test for
    // empty digits is needed for a bare 16#, where used and the size are both 0.
    if (digits.empty() || used != digits.size()) {
      Fail("a number expected, not " + word);
    }
    return negative ? -value : value;
  }

  // name : type [:= value] ; ... up to `end`.
  void ParseDeclarations(const std::string& section, const std::string& end,
                         std::vector<Declared>& into) {
    while (Peek() != end) {
      Declared declared{section, Identifier(), "", 1, 0};
      Expect(":");
      if (Peek() == "ARRAY") {
        Next();
        Expect("[");
        const long long low = Integer();
        Expect("..");
        const long long high = Integer();
        Expect("]");
        Expect("OF");
        // Only the length is kept, so a lower bound other than 0 would be lost. ARRAY[0..5] gives
        // a count of 6; ARRAY[1..6] has the same length but is refused.
        if (low != 0 || high < low) {
          Fail("arrays start at 0");
        }
        declared.count = static_cast<std::size_t>(high - low + 1);
      }
      declared.type = Identifier();
      if (Peek() == ":=") {
        Next();
        declared.value = Integer();
      }
      Expect(";");
      into.push_back(declared);
    }
    // Consumes the closing keyword the loop stopped at.
    Next();
  }

  void ParseTypes(Unit& unit) {
    while (Peek() != "END_TYPE") {
      const std::string name = Identifier();
      unit.typeNames.push_back(name);
      Expect(":");
      if (Peek() == "STRUCT") {
        Next();
        // operator[] appends to an existing entry, so a STRUCT declared twice ends up with both
        // sets of members; typeNames records the repeat.
        ParseDeclarations("STRUCT", "END_STRUCT", unit.structs[name]);
      } else {
        unit.aliases.emplace_back(name, Identifier());
      }
      // Required after END_STRUCT as well as after an alias.
      Expect(";");
    }
    Next();
  }

  std::vector<Token> tokens_;
  std::size_t position_ = 0;
};

Unit ParseFolder(const fs::path& folder, std::vector<std::string>& problems) {
  Unit unit;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".st") {
      files.push_back(entry.path());
    }
  }
  // The directory iterator gives no fixed order. Sorting makes the order of typeNames and aliases
  // depend on the file names alone, which the test of the shared records relies on.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    try {
      Parser(Tokenize(text.str())).ParseInto(unit);
    } catch (const std::exception& error) {
      // Caught for each file, so that one broken file does not hide the errors of the others.
      problems.push_back(file.filename().string() + ", " + error.what());
    }
  }
  return unit;
}

// ---- The declarations against the lists ------------------------------------------------------

const fs::path kFolder = KORVAN_IEC_DIR;

std::string SectionOf(FieldRole role) {
  switch (role) {
    case FieldRole::Input:
    case FieldRole::Parameter:
      return "VAR_INPUT";
    case FieldRole::Output:
      return "VAR_OUTPUT";
    default:
      return "VAR";
  }
}

// Used for both the declared and the listed side, so equal fields give equal text. A count of 6
// reads ARRAY[0..5] OF; a count of 1 reads as a plain type. Initial values are not part of the
// text.
std::string Describe(const std::string& section, std::string_view name, std::string_view type,
                     std::size_t count) {
  return section + " " + std::string(name) + " : " +
         (count > 1 ? "ARRAY[0.." + std::to_string(count - 1) + "] OF " : "") + std::string(type);
}

// The fields as declared against the fields as listed, as one line each, so that a failure shows
// the first field that differs.
void ExpectFields(const std::vector<Declared>& declared, const RecordDescription& record,
                  bool inStruct) {
  std::vector<std::string> expected;
  for (const FieldInfo& field : record.fields) {
    expected.push_back(Describe(inStruct ? "STRUCT" : SectionOf(field.role),
                                korvan::iec::StName(field.name), field.typeName, field.count));
  }
  std::vector<std::string> found;
  std::set<std::string> folded;  // ST names are not case-sensitive
  for (const Declared& field : declared) {
    found.push_back(Describe(field.section, field.name, field.type, field.count));
    std::string lower = field.name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // insert reports false when the lower-case name is already in the set, so Out and OUT in one
    // block would fail here.
    EXPECT_TRUE(folded.insert(lower).second) << field.name << " twice, ignoring case";
  }
  EXPECT_EQ(found, expected);
}

class IecDeclarations : public testing::Test {
 protected:
  // Runs once before the first test of the suite. The results are static because googletest builds
  // a new fixture object for each test.
  static void SetUpTestSuite() { unit_ = ParseFolder(kFolder, problems_); }
  static Unit unit_;
  static std::vector<std::string> problems_;
};
Unit IecDeclarations::unit_;
std::vector<std::string> IecDeclarations::problems_;

TEST_F(IecDeclarations, EveryFileParses) { EXPECT_EQ(problems_, std::vector<std::string>{}); }

TEST_F(IecDeclarations, EveryBlockIsAFunctionBlockWithItsRecordsFieldsInOrder) {
  // Catches a function block that has no entry in kBlocks; the loop below catches the opposite
  // case.
  EXPECT_EQ(unit_.functionBlocks.size(), std::size(korvan::host::kBlocks));
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    const std::string name = "Korvan" + std::string(block.name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(kFolder / (std::string(block.file) + ".st")));
    const auto found = unit_.functionBlocks.find(name);
    // An ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(found, unit_.functionBlocks.end()) << "no FUNCTION_BLOCK " << name;
    ExpectFields(found->second, block.record, false);
  }
}

TEST_F(IecDeclarations, SharedRecordsAreStructsDeclaredOnceAndAddressIsPointerSized) {
  // In the order of the files: korvan_address_32.st, korvan_address_64.st, korvan_status.st,
  // korvan_types.st.
  std::vector<std::string> expected = {"ADDRESS", "ADDRESS", "KorvanStatusCodes"};
  for (const RecordDescription& record : korvan::host::kMemberRecords) {
    SCOPED_TRACE(std::string(record.name));
    // The structs must be declared in the order of kMemberRecords, since the whole list of names
    // is compared in order.
    expected.emplace_back(record.name);
    const auto found = unit_.structs.find(std::string(record.name));
    ASSERT_NE(found, unit_.structs.end()) << "no STRUCT " << record.name;
    ExpectFields(found->second, record, true);
  }
  EXPECT_EQ(unit_.typeNames, expected);  // each once, nothing else
  const std::vector<std::pair<std::string, std::string>> address = {{"ADDRESS", "UDINT"},
                                                                    {"ADDRESS", "ULINT"}};
  EXPECT_EQ(unit_.aliases, address);
}

TEST_F(IecDeclarations, EveryStatusCodeIsAMemberWithItsValue) {
  std::vector<std::string> expected = {"StatusNone : DINT := 0"};
// The codes are compared as signed 32-bit DINT values: 0xFFFF502C, for example, becomes -45012.
// Integer reads into 64 bits without such wrapping, so that code written as 16#FFFF502C would not
// match.
#define KORVAN_TEST_STATUS(name, value, severity, blocks, meaning)                   \
  expected.push_back(#name " : DINT := " + std::to_string(static_cast<std::int32_t>( \
                                               static_cast<std::uint32_t>(value))));
  KORVAN_STATUS_CODES(KORVAN_TEST_STATUS)
#undef KORVAN_TEST_STATUS
  std::vector<std::string> found;
  // If the struct is absent, operator[] creates an empty one and the comparison below fails with
  // the full list of expected codes.
  for (const Declared& constant : unit_.structs["KorvanStatusCodes"]) {
    found.push_back(constant.name + " : " + constant.type +
                    " := " + std::to_string(constant.value));
  }
  EXPECT_EQ(found, expected);
}

// The parser is strict enough to catch what a broken generator would write.
TEST(IecParser, RefusesWhatIsNotADeclaration) {
  // In order: no colon, no semicolon, an unknown section, no body, an array from 1, a global
  // section, no semicolon after END_STRUCT, and a comment left open, which Tokenize itself
  // refuses.
  for (const char* text : {"FUNCTION_BLOCK F VAR_INPUT x REAL; END_VAR Error := TRUE; "
                           "END_FUNCTION_BLOCK",
                           "FUNCTION_BLOCK F VAR_INPUT x : REAL END_VAR Error := TRUE; "
                           "END_FUNCTION_BLOCK",
                           "FUNCTION_BLOCK F VAR_IN x : REAL; END_VAR Error := TRUE; "
                           "END_FUNCTION_BLOCK",
                           "FUNCTION_BLOCK F VAR_INPUT x : REAL; END_VAR END_FUNCTION_BLOCK",
                           "FUNCTION_BLOCK F VAR x : ARRAY[1..6] OF REAL; END_VAR",
                           "VAR_GLOBAL CONSTANT x : DINT := 1; END_VAR",
                           "TYPE T : STRUCT x : REAL; END_STRUCT END_TYPE", "(* open"}) {
    SCOPED_TRACE(text);
    // Fresh for each text: several of them declare F, and in a shared unit they would be refused
    // as repeats instead of for their own error.
    Unit unit;
    EXPECT_THROW(Parser(Tokenize(text)).ParseInto(unit), std::runtime_error);
  }
}

#ifdef KORVAN_IEC_PATH
// The generator refuses a folder it cannot write with one line and exit status 2.
TEST(IecGenerator, RefusesAFolderItCannotWrite) {
  // The folder asked for lies beneath the program's own file, which is not a directory, so
  // creating it fails whatever rights the user has. popen reads standard output only, hence the
  // redirection of the error text.
  const std::string command = "'" KORVAN_IEC_PATH "' '" KORVAN_IEC_PATH "/iec' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  // Reads to the end of the output before pclose; a line longer than the buffer arrives in pieces
  // and is joined again.
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  const int status = pclose(pipe);
  // pclose returns a wait status, from which the exit code has to be extracted.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("cannot write"), std::string::npos) << output;
}
#endif

}  // namespace
