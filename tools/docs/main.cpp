// korvan-docs: regenerates the block reference pages. The prose of the pages is written by hand;
// this program rewrites their generated parts (record and status tables, the index, the C
// example where docs/snippets/ has one) and draws their pictures by running the blocks of the
// module.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <sstream>
#include <string>

#include "host/record_fields.hpp"
#include "tools/docs/pictures.hpp"
#include "tools/docs/reference.hpp"
#include "tools/docs/samples.hpp"
#include "tools/sim/simulator.hpp"

namespace {

namespace fs = std::filesystem;
using namespace korvan;
using sim::RunError;
using sim::UsageError;

// Run hands this one table to both the argument parser and the help text. An option added here
// does nothing until Run also asks for it by the same name.
constexpr sim::OptionSpec kOptions[] = {
    {"--module", "PATH", "the module whose blocks draw the pictures; default: this build's"},
    {"--source", "DIR",
     "the project's source folder: include/korvan.h and the written pages in docs/blocks/; "
     "default: the folder this program was built from"},
    {"--out", "DIR",
     "where the pages and pictures are written, created if missing; default: docs/blocks/ of "
     "--source"},
    {"--comments", "FILE",
     "also write korvan.h's comment of every field, as JSON {record: {field: comment}}, for the "
     "Python front's docstrings"},
    {"--samples", "DIR",
     "also write the logged tests of the README's korvan-sim identify (oven-step.csv, "
     "oven-relay.csv) into DIR"},
};

std::string Read(const fs::path& path) {
  // Binary mode hands over the bytes of the page as they stand, with no translation of line
  // endings on Windows.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw RunError("cannot read " + path.string());
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The folder must take files before anything runs, so that a long run does not end in a
// refusal.
void RequireWritable(const fs::path& folder) {
  // The error_code overload reports failure without throwing, and a folder that already exists is
  // no failure. That leaves the refusal to the UsageError below, which names the option.
  std::error_code failed;
  fs::create_directories(folder, failed);
  // Creating the folder proves little when it already exists, so a real file is opened in it. The
  // system's reason is added to the message only when creating the folder failed.
  const fs::path probe = folder / ".korvan-docs-probe";
  std::ofstream file(probe);
  if (failed || !file) {
    throw UsageError("--out: cannot write into " + folder.string() +
                     (failed ? " (" + failed.message() + ")" : std::string()) +
                     "; expected a folder that can be created and written");
  }
  // Windows does not delete a file that is still open, so the probe is closed first. An error from
  // the removal is dropped.
  file.close();
  fs::remove(probe, failed);
}

// The closing fence is joined straight onto the source, so the snippet has to end in a newline for
// the fence to get its own line.
std::string CodeBlock(const std::string& source) { return "```c\n" + source + "```\n"; }

// Collects every page in memory first, then draws the pictures, and saves the pages last. A page
// that Splice refuses therefore stops the run before a picture or page is written, and a block
// that refuses its picture leaves the pages as they were.
int Run(std::span<char* const> words) {
  const sim::Arguments args("korvan-docs", kOptions, words);
  if (args.Help()) {
    std::cout << sim::HelpText("usage: korvan-docs [OPTIONS]",
                               "Rewrites the generated parts of the block reference pages and "
                               "draws their pictures by running the module's blocks.",
                               kOptions, "Exit status: 0 written, 1 failed, 2 bad input.\n");
    return 0;
  }
  const fs::path source(args.Value("--source", KORVAN_DOCS_SOURCE_DIR));
  const fs::path pages = source / "docs" / "blocks";
  // Pages are read from the source folder even when --out names another one, so the written prose
  // there stays untouched and --out receives complete copies.
  const fs::path out = args.Has("--out") ? fs::path(args.Value("--out")) : pages;
  RequireWritable(out);
  const std::string modulePath(args.Value("--module", sim::DefaultModulePath()));
  const sim::Module module(modulePath);

  const docs::HeaderComments comments =
      docs::ReadHeaderComments(Read(source / "include" / "korvan.h"));
  std::map<fs::path, std::string> written;
  written[out / "README.md"] = docs::Splice(Read(pages / "README.md"), "docs/blocks/README.md",
                                            {{"blocks", docs::BlockIndex(comments)}});
  for (const host::BlockInfo& block : host::kBlocks) {
    const std::string file(block.file);
    std::map<std::string, std::string, std::less<>> parts = {
        {"record", docs::RecordSection(block, comments)},
        {"status", docs::StatusSection(block.name)}};
    // A page has a C example where docs/snippets/ holds one for its block.
    const fs::path snippet = source / "docs" / "snippets" / (file + ".c");
    if (fs::exists(snippet)) {
      // Splice insists that parts and markers match both ways: a snippet without an "example"
      // marker in the page fails, and so does a marker without a snippet.
      parts["example"] = CodeBlock(Read(snippet));
    }
    written[out / (file + ".md")] =
        docs::Splice(Read(pages / (file + ".md")), "docs/blocks/" + file + ".md", parts);
  }
  if (args.Has("--comments")) {
    // Both levels are sorted maps, so the JSON lists records and fields by name and not in the
    // order of the header. Each Object needs its own End.
    sim::JsonWriter json;
    json.Object();
    for (const auto& [record, fields] : comments.fields) {
      json.Object(record);
      for (const auto& [field, comment] : fields) {
        json.Text(field, comment);
      }
      json.End();
    }
    json.End();
    written[fs::path(args.Value("--comments"))] = json.Document();
  }
  docs::DrawPictures(module, out);
  if (args.Has("--samples")) docs::WriteLoggerSamples(module, fs::path(args.Value("--samples")));
  for (const auto& [path, text] : written) {
    sim::SaveFile(path, text);
  }
  std::cout << "korvan-docs: " << written.size() << " pages and their pictures in " << out.string()
            << " (module " << module.LoadedFile() << ")\n";
  return 0;
}

}  // namespace

// These are declared in the simulator's namespace and defined here, so the build settings of this
// program decide the paths.
const char* const korvan::sim::kModuleRelative = KORVAN_SIM_MODULE_RELATIVE;
const char* const korvan::sim::kInstalledModuleRelative = KORVAN_SIM_INSTALLED_MODULE_RELATIVE;

int main(int argc, char** argv) {
  // The program name is skipped. With argc 0, argc - 1 would turn into a huge size, hence the
  // guard.
  const std::span<char* const> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  // Handlers are tried in order, so UsageError comes before the general one to keep its own exit
  // status.
  try {
    return Run(words);
  } catch (const UsageError& error) {
    std::cerr << "korvan-docs: " << error.what() << '\n';
    return sim::kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "korvan-docs: " << error.what() << '\n';
    return sim::kExitRunFailed;
  }
}
