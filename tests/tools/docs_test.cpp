// The generated parts of the block reference pages: what the tables read from the field comments,
// which codes a block's table lists, the splicing into the written pages, and the generator's
// refusals of bad input.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/record_fields.hpp"
#include "tests/support/test_support.hpp"
#include "tools/docs/reference.hpp"
#include "tools/records/header.hpp"
#include "tools/sim/errors.hpp"

namespace {

using korvan::docs::DescribeField;
using korvan::docs::FieldDoc;
using korvan::docs::Splice;
using korvan::sim::RunError;

// One row of the table below. The block and field names are keys into the host's record tables,
// while the comment is the row's own text. The expected values are filled by position, so swapping
// two of them, say unit and zero, moves a text into the wrong column.
struct FieldCase {
  std::string name;
  const char* block;
  const char* field;
  const char* comment;
  FieldDoc expected;  // type, unit, zero, takenAt, meaning
};

// Adds no state of its own: the row arrives through GetParam, and the body below runs once per
// row.
class FieldComments : public testing::TestWithParam<FieldCase> {};

// Unit, meaning of 0 and the edge that takes the field, each read from the comment; the clause
// that names the edge leaves the meaning.
TEST_P(FieldComments, AreReadIntoTheColumns) {
  const FieldCase& row = GetParam();
  const korvan::host::BlockInfo* block = korvan::host::FindBlock(row.block);
  // Fatal on purpose: the next statement dereferences the block, so a misspelled block name has to
  // end this case here. The field is guarded in the same way.
  ASSERT_NE(block, nullptr);
  const korvan::host::FieldInfo* field = korvan::host::FindField(block->record, row.field);
  ASSERT_NE(field, nullptr);
  // The field and the variant come from the real tables but the comment from the row, so rewording
  // korvan.h does not disturb these cases, whereas renaming a field or block there does.
  const FieldDoc doc = DescribeField(*field, block->variant, row.comment);
  // Compared column by column, not as a whole, so that a failure tells which column came out wrong
  // and the others are still checked.
  EXPECT_EQ(doc.type, row.expected.type);
  EXPECT_EQ(doc.unit, row.expected.unit);
  EXPECT_EQ(doc.zero, row.expected.zero);
  EXPECT_EQ(doc.takenAt, row.expected.takenAt);
  EXPECT_EQ(doc.meaning, row.expected.meaning);
}

// In TimeOnUpdate the comment "integral time in s, 0 = none; taken on Update" yields unit s, zero
// "0 (none)" and "Enable or Update edge", and loses the clause after the semicolon. The edge does
// not depend on the comment alone: InitialValue and RiseRateLimit both have comments that name
// none, yet expect "Enable edge" and "Enable or Update edge". Where the edge is part of the
// sentence itself, as for IntegrationPreset, the meaning keeps the full text.
INSTANTIATE_TEST_SUITE_P(
    Docs, FieldComments,
    testing::Values(
        FieldCase{
            "TimeOnUpdate",
            "PID",
            "IntegrationTime",
            "integral time in s, 0 = none; taken on Update",
            {"REAL", "s", "0 (none)", "Enable or Update edge", "integral time in s, 0 = none"}},
        FieldCase{"PercentAtPeriodStart",
                  "PWM",
                  "DutyCycle",
                  "demanded duty cycle in %, read at every period start",
                  {"REAL", "%", "0", "every period start", "demanded duty cycle in %"}},
        FieldCase{"EnableOnlyFrame",
                  "TimeDelay",
                  "InitialValue",
                  "output while the delay line fills",
                  {"REAL", "", "0", "Enable edge", "output while the delay line fills"}},
        FieldCase{"OwnEdge",
                  "PWMSchedule",
                  "MaxPower",
                  "highest total power; taken on a rising EnablePowerLimitation",
                  {"REAL", "", "0", "EnablePowerLimitation edge", "highest total power"}},
        FieldCase{"StartOfRun",
                  "StepTuning",
                  "StepHeight",
                  "output during the step phase, non-zero; read at the start",
                  {"REAL", "", "0", "Start edge", "output during the step phase, non-zero"}},
        FieldCase{"InputLatchedOnEdge",
                  "PID",
                  "IntegrationPreset",
                  "loaded into the integral part on a rising edge of PresetIntegration",
                  {"REAL", "", "0", "PresetIntegration edge",
                   "loaded into the integral part on a rising edge of PresetIntegration"}},
        // "in s" names the variable of the polynomials here, not a unit.
        FieldCase{"NoUnitOffReal",
                  "TransferFcn",
                  "SystemType",
                  "0 = coefficients in s, 1 = in z (sample = cycle); taken on Update",
                  {"DINT", "", "0 (coefficients in s)", "Enable or Update edge",
                   "0 = coefficients in s, 1 = in z (sample = cycle)"}},
        FieldCase{"ArrayAndRate",
                  "TransferFcn",
                  "Numerator",
                  "b0 ... b5, ascending powers of s or z; taken on Update",
                  {"ARRAY[0..5] OF REAL", "", "0", "Enable or Update edge",
                   "b0 ... b5, ascending powers of s or z"}},
        FieldCase{"UnitsPerSecond",
                  "Limiter",
                  "RiseRateLimit",
                  "largest rise of Out in units per s, 0 = none",
                  {"REAL", "units/s", "0 (none)", "Enable or Update edge",
                   "largest rise of Out in units per s, 0 = none"}},
        FieldCase{"BothZero",
                  "StepTuning",
                  "MaxActValue",
                  "highest permitted ActValue; both 0 = no band check; taken on Update",
                  {"REAL", "", "0 (both 0: no band check)", "Enable or Update edge",
                   "highest permitted ActValue; both 0 = no band check"}},
        FieldCase{"BoolInput",
                  "Integrator",
                  "Hold",
                  "while TRUE, Out and the integral do not change",
                  {"BOOL", "", "FALSE", "every cycle",
                   "while TRUE, Out and the integral do not change"}}),
    korvan::test::CaseName());

// Returns the whole file as one string. A file that cannot be opened gives an empty string and no
// error here, so it shows up later, as missing comments in the caller.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What the pages say of every field comes from korvan.h: every field of every record has a
// comment there, and every record a line above it.
TEST(DocsHeader, CommentsEveryFieldOfEveryRecord) {
  // Parses the header of the source tree, not a sample, so a field added to a block without its
  // comment fails here.
  const korvan::docs::HeaderComments comments = korvan::docs::ReadHeaderComments(
      ReadFile(std::filesystem::path(KORVAN_SOURCE_DIR) / "include" / "korvan.h"));
  // The names come from the compiled block table and are looked up in the parsed text. A record or
  // field that the table has and the parser did not find is reported by name, and the loop goes on
  // to the next.
  for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
    EXPECT_TRUE(comments.records.contains(block.record.name)) << block.record.name;
    for (const korvan::host::FieldInfo& field : block.record.fields) {
      EXPECT_NO_THROW(korvan::docs::CommentOf(comments, block.record.name, field.name))
          << block.record.name << "." << field.name;
    }
  }
  // The loop above shows that comments are present, not that they are the right ones. This pins
  // one complete text, with its tag already turned into the closing words "taken on Update".
  EXPECT_EQ(comments.fields.at("KorvanPT1Instance").at("TimeConstant"),
            "T in s, 0 = pure gain, else >= one cycle; taken on Update");
}

// The field lists are made from korvan.h: the roles from a record's groups and the tags (a
// parameter's says when it is taken), the Record role from the type, and the shared records'
// fields are Members; the lists come out in declaration order, laid out as clang-format does.
TEST(RecordLists, TakeTheirRolesFromTheGroupsAndTheTags) {
  // A small header with one field for each way to a role. Gain and Invert carry a tag and become
  // Parameter, In and Enable have none and become Input, and the prefix "internal:" makes
  // CycleTime and Pairs Internal. Inputs and outputs come in two runs, before and after the
  // internal fields, so the role cannot be read from a single split of the record.
  const std::string header =
      "/* Shared. */\n"
      "typedef struct Pair {\n"
      "  REAL First; /* the first */\n"
      "} Pair;\n"
      "/* A block. */\n"
      "typedef struct KorvanProbeInstance {\n"
      "  REAL Gain;   /* gain @taken on Update */\n"
      "  REAL In;     /* input signal */\n"
      "  DINT StatusCode; /* status */\n"
      "  REAL Out;    /* output */\n"
      "  REAL CycleTime; /* internal: cycle time */\n"
      "  Pair Pairs[2]; /* internal: two pairs */\n"
      "  SystemReferenceRecordType SystemReferenceRecord; /* published model */\n"
      "  BOOL Enable; /* works while TRUE */\n"
      "  BOOL Invert; /* reversed @taken on a rising Enable */\n"
      "  BOOL Busy;   /* busy */\n"
      "  BOOL Active; /* active */\n"
      "} KorvanProbeInstance;\n";
  // The third argument of the X row is the file name. The list is also turned into the record
  // names that ReadRecords treats as blocks; Pair is not among them and so counts as a shared
  // record.
  const auto blocks =
      korvan::records::BlockList("#define KORVAN_BLOCKS(X) \\\n  X(Probe, B, probe)\n");
  ASSERT_EQ(blocks.size(), 1U);
  EXPECT_EQ(blocks[0].file, "probe");
  const auto records = korvan::records::ReadRecords(header, korvan::records::BlockRecords(blocks));
  // Fatal because the lines below index the result. Records keep their declaration order: Pair is
  // 0 and KorvanProbeInstance is 1.
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[1].comment, "A block.");
  // The pages read the tag as the last words of the comment.
  EXPECT_EQ(records[1].fields[0].comment, "gain; taken on Update");
  // Index 8 is Invert, counted from Gain as 0. The stored tag has lost its @ sign.
  EXPECT_EQ(records[1].fields[8].tag, "taken on a rising Enable");
  const std::string lists = korvan::records::FieldLists(records);
  EXPECT_TRUE(lists.starts_with("/*\n * Korvan: the field list of every record, generated"));
  // Searched as one unbroken text up to the closing #endif, so an extra, missing or reordered row
  // fails. The third argument is the element count: Pairs[2] gives 2 and a scalar gives 1. The
  // backslashes line up one space after the longest row, and the last row has none, as it would
  // otherwise pull the next line into the macro.
  EXPECT_NE(lists.find("#define KORVAN_MEMBER_RECORDS(X) \\\n"
                       "  X(Pair)\n"
                       "\n"
                       "#define KORVAN_RECORD_Pair(X) \\\n"
                       "  X(First, REAL, 1, Member)\n"
                       "\n"
                       "#define KORVAN_RECORD_KorvanProbeInstance(X)                     \\\n"
                       "  X(Gain, REAL, 1, Parameter)                                    \\\n"
                       "  X(In, REAL, 1, Input)                                          \\\n"
                       "  X(StatusCode, DINT, 1, Output)                                 \\\n"
                       "  X(Out, REAL, 1, Output)                                        \\\n"
                       "  X(CycleTime, REAL, 1, Internal)                                \\\n"
                       "  X(Pairs, Pair, 2, Internal)                                    \\\n"
                       "  X(SystemReferenceRecord, SystemReferenceRecordType, 1, Record) \\\n"
                       "  X(Enable, BOOL, 1, Input)                                      \\\n"
                       "  X(Invert, BOOL, 1, Parameter)                                  \\\n"
                       "  X(Busy, BOOL, 1, Output)                                       \\\n"
                       "  X(Active, BOOL, 1, Output)\n"
                       "\n#endif /* KORVAN_FIELDS_H */\n"),
            std::string::npos)
      << lists;
  // Compares from the first "set(" on, so the text in front of it may change freely. Without any
  // "set(" the find gives npos and substr throws, which fails the test too.
  EXPECT_EQ(korvan::records::CMakeBlockList(blocks).substr(
                korvan::records::CMakeBlockList(blocks).find("set(")),
            "set(KORVAN_BLOCK_NAMES\n  Probe\n)\nset(KORVAN_BLOCK_FILES\n  probe\n)\n");
}

// Every field has its comment on its line, one that says what it holds, and every record of the
// block list is declared.
TEST(RecordLists, RefuseAFieldWithoutCommentAndAMissingBlockRecord) {
  EXPECT_THROW(korvan::records::ReadRecords("typedef struct A {\n  REAL In;\n} A;\n", {}),
               std::runtime_error);
  // The word "internal" alone gives the role but does not say what the field holds, so it counts
  // as no comment.
  EXPECT_THROW(
      korvan::records::ReadRecords("typedef struct A {\n  REAL In; /* internal */\n} A;\n", {}),
      std::runtime_error);
  // Record A is well formed here; the refusal comes from the required name KorvanBInstance, which
  // the header does not declare.
  EXPECT_THROW(korvan::records::ReadRecords("typedef struct A {\n  REAL In; /* in */\n} A;\n",
                                            {"KorvanBInstance"}),
               std::runtime_error);
  // The row lacks its third argument, the file name.
  EXPECT_THROW(korvan::records::BlockList("#define KORVAN_BLOCKS(X) \\\n  X(Probe, B)\n"),
               std::runtime_error);
}

// Whether a field is a parameter is said by its tag alone: words that say "taken" without one, a
// tag the generator does not know, a tag outside a block's inputs and an edge of no BOOL input
// are refused, naming korvan.h's line.
TEST(RecordLists, RefuseWhatATagDoesNotSayStrictly) {
  struct Case {
    const char* field;  // the second line of the block's record, line 4 of the header
    const char* refusal;
  };
  // In order: no tag at all, a wrong letter case, a tag without its edge, a tag with no
  // description before it, and two tags. Then come two edges that are not BOOL inputs of this
  // record, Update being undeclared and Out a REAL output, and last a correctly spelled tag on an
  // output.
  const Case cases[] = {
      {"  REAL Gain; /* gain; taken on Update */", "says 'taken' without a tag"},
      {"  REAL Gain; /* gain @taken on update */", "the tag '@taken on update' of Gain is none"},
      {"  REAL Gain; /* gain @taken */", "the tag '@taken' of Gain is none"},
      {"  REAL Gain; /* @taken on Update */", "the tag '@taken on Update' of Gain is none"},
      {"  REAL Gain; /* gain @taken on Update @read at the start */", "of Gain is none"},
      {"  REAL Gain; /* gain @taken on a rising Update */", "names Update, which is no BOOL input"},
      {"  REAL Gain; /* gain @taken on a rising Out */", "names Out, which is no BOOL input"},
      {"  DINT StatusCode; /* status @taken on Update */", "no input of a block"},
  };
  for (const Case& c : cases) {
    const std::string header =
        std::string("/* A block. */\ntypedef struct KorvanProbeInstance {\n") +
        "  REAL In; /* input */\n" + c.field +
        "\n  DINT Status; /* status */\n  REAL Out; /* output */\n"
        "} KorvanProbeInstance;\n";
    // Caught by hand because the message is examined as well as the type. An exception of another
    // type leaves the loop and fails the test.
    try {
      korvan::records::ReadRecords(header, {"KorvanProbeInstance"});
      // Reached when nothing was thrown. It records the failure without ending the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.field;
    } catch (const std::runtime_error& error) {
      const std::string what = error.what();
      EXPECT_TRUE(what.starts_with("include/korvan.h:4: ")) << what;
      EXPECT_NE(what.find(c.refusal), std::string::npos) << what;
    }
  }
  // The same words in an output or an internal field say what it holds, not when it is taken.
  EXPECT_NO_THROW(korvan::records::ReadRecords(
      "typedef struct KorvanProbeInstance {\n  DINT StatusCode; /* status */\n"
      "  BOOL UpdateDone; /* parameters taken over */\n} KorvanProbeInstance;\n",
      {"KorvanProbeInstance"}));
}

// A block's table holds the codes that name it, and no code of a block whose name contains it.
TEST(DocsStatus, ListsTheCodesThatNameTheBlock) {
  // The two codes differ by one digit in their names, which makes a match that is too loose
  // visible: the first belongs in this table and the second does not.
  const std::string pt1 = korvan::docs::StatusSection("PT1");
  EXPECT_NE(pt1.find("`KorvanInfoTimeConstant1Zero`"), std::string::npos);
  EXPECT_EQ(pt1.find("`KorvanInfoTimeConstant2Zero`"), std::string::npos);
  const std::string integrator = korvan::docs::StatusSection("Integrator");
  // The whole table is compared, so the rows must come in ascending order of code, the warnings
  // (0x80...) before the errors (0xC0...). The two cycle time rows take their meaning from
  // KorvanStatusText and follow a change of wording there; the other rows are spelled out and must
  // be edited along with it.
  EXPECT_EQ(
      integrator,
      "| Code | Constant | Severity | Meaning |\n|---|---|---|---|\n"
      "| 0x80F00001 | `KorvanWarnRecordLocked` | warning | the system reference record is "
      "locked by a consumer: nothing taken over, or disabled while locked |\n"
      "| 0x80F0041F | `KorvanWarnGainZero` | warning | accepted with gain 0: the output "
      "stays 0 |\n"
      "| 0x80F00436 | `KorvanWarnParameterNotFinite` | warning | update refused: a parameter "
      "is NaN, infinite where the block's page takes no infinity (as no limit), or so large "
      "that what the block derives from it is not finite |\n"
      "| 0x80F00437 | `KorvanWarnInputNotFinite` | warning | an input used in this call is "
      "not a finite number (NaN or infinite), or so large that the block's sums would leave "
      "the REAL range (PID, step tuning): the filters, the time delay and the limiter run on "
      "the last finite In, the controllers and tuners skip the sample and hold their "
      "outputs, the pulse blocks take NaN as 0 %, the level controller keeps its level; the "
      "code shown before comes back after it |\n"
      "| 0x80F00450 | `KorvanWarnNoCycleTime` | warning | " +
          std::string(KorvanStatusText(KorvanWarnNoCycleTime)) +
          " |\n"
          "| 0xC0F00436 | `KorvanErrParameterNotFinite` | error | a parameter is NaN, infinite "
          "where the block's page takes no infinity (as no limit), or so large that what the "
          "block derives from it is not finite |\n"
          "| 0xC0F00450 | `KorvanErrNoCycleTime` | error | " +
          std::string(KorvanStatusText(KorvanErrNoCycleTime)) + " |\n");
  // An unknown block name is an error, not an empty table, so a typing mistake cannot produce a
  // page that looks complete.
  EXPECT_THROW(korvan::docs::StatusSection("NoSuchBlock"), RunError);
}

// The opening marker carries a note in brackets after the part's name. The tests pass just "table"
// as the key, so the note must not count as part of the name.
const std::string kPage =
    "# Title\n\nwritten\n"
    "<!-- generated: table (by the docs) -->\nold\nlines\n<!-- end of generated: table -->\n"
    "more written\n";

TEST(DocsSplice, ReplacesOnlyTheGeneratedBody) {
  // Both marker lines survive, the opening one with its note, and the old body gives way to the
  // new one with a blank line on either side.
  EXPECT_EQ(Splice(kPage, "page.md", {{"table", "| a |\n"}}),
            "# Title\n\nwritten\n<!-- generated: table (by the docs) -->\n\n| a |\n\n"
            "<!-- end of generated: table -->\nmore written\n");
  // Splicing its own output again changes nothing.
  const std::string once = Splice(kPage, "page.md", {{"table", "| a |\n"}});
  // The blank lines belong to the body that is replaced. If they were left standing, each run of
  // the generator would add two more.
  EXPECT_EQ(Splice(once, "page.md", {{"table", "| a |\n"}}), once);
}

TEST(DocsSplice, RefusesPagesWhosePartsDoNotMatch) {
  // The four refusals in turn: a part supplied that the page has no marker for, a marker with no
  // part supplied, a marker that is not closed, and a part that occurs twice.
  EXPECT_THROW(Splice(kPage, "page.md", {{"table", "x"}, {"status", "y"}}), RunError);
  EXPECT_THROW(Splice(kPage, "page.md", {}), RunError);
  EXPECT_THROW(Splice("<!-- generated: table -->\nnever closed\n", "page.md", {{"table", "x"}}),
               RunError);
  EXPECT_THROW(Splice(kPage + kPage, "page.md", {{"table", "x"}}), RunError);
}

#ifdef KORVAN_DOCS_PATH

// The status stays -1 when the command could not be started or did not exit normally, so it cannot
// be mistaken for an exit code.
struct Outcome {
  int status = -1;
  std::string output;
};

// Runs the generator through the shell and collects its output. The error stream is merged in
// because popen reads standard output alone. The arguments reach the shell as they are, so callers
// put quotes around their paths.
Outcome Docs(const std::string& arguments) {
  const std::string command = std::string("'") + KORVAN_DOCS_PATH + "' " + arguments + " 2>&1";
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  std::size_t read = 0;
  // Reads to the end before pclose, as closing the pipe early could cut the generator off in
  // mid-output and change its exit status. Appending by length keeps the text right although the
  // buffer has no terminating zero.
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.output.append(buffer, read);
  }
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code: an exit with 2 has to be unpacked first, and
  // an end by a signal becomes -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Bad input gets one line naming the option, exit status 2, and nothing written.
TEST(DocsCommand, RefusesAMissingModuleAndAnUnwritableFolder) {
  // The process id keeps test runs that go on at the same time out of each other's folder. The
  // removal below clears what an earlier run with the same id may have left.
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("korvan-docs-test-" + std::to_string(getpid()));
  std::filesystem::remove_all(out);
  const Outcome missing = Docs("--module /no/such/libkorvan.so --out '" + out.string() + "'");
  EXPECT_EQ(missing.status, 2);
  // rfind from position 0 can match at the very start only, so this asks whether the output begins
  // with the message.
  EXPECT_EQ(missing.output.rfind("korvan-docs: --module: cannot load the module", 0), 0u)
      << missing.output;
  // One newline in the merged output means one line: no usage text or second message follows the
  // refusal.
  EXPECT_EQ(std::count(missing.output.begin(), missing.output.end(), '\n'), 1);
  // is_empty throws if the path does not exist, so this expects the folder to have been made
  // before the module was refused, with no page in it.
  EXPECT_TRUE(std::filesystem::is_empty(out));
  std::filesystem::remove_all(out);

  // A folder below a file cannot be made, not even by root.
  const std::filesystem::path file = out.string() + ".file";
  // The temporary stream is closed at the end of this statement, so the file exists before the
  // generator starts.
  std::ofstream(file) << "x";
  // No module is given here, so the refusal can only concern the output folder.
  const Outcome unwritable = Docs("--out '" + (file / "pages").string() + "'");
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.output.rfind("korvan-docs: --out: cannot write into", 0), 0u)
      << unwritable.output;
  EXPECT_EQ(std::count(unwritable.output.begin(), unwritable.output.end(), '\n'), 1);
  std::filesystem::remove(file);
}

#endif

}  // namespace
