// korvan-iec: writes the IEC 61131-3 Structured Text declarations of the library into a folder:
// one FUNCTION_BLOCK per block (<file>.st), the shared types (korvan_types.st), ADDRESS for 32-
// and 64-bit targets (korvan_address_32.st, korvan_address_64.st) and the status codes
// (korvan_status.st), and in matiec/ the binding for runtimes that compile ST to C with matiec,
// with its task clock. Everything comes from the record lists (host/record_fields.hpp), the
// status list (korvan_status.h) and, for the units of the parameters, the field comments of
// korvan.h, so nothing can drift from korvan.h.
//
// A runtime that binds external C function blocks to ST declarations by layout lays the instance
// out in declaration order, so every block's sections follow its record field by field: a new VAR
// section starts wherever the record moves from one kind of field to another.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/record_fields.hpp"
#include "tools/docs/reference.hpp"
#include "tools/iec/declarations.hpp"
#include "tools/iec/matiec_binding.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kExitUsage = 2;

void Write(const fs::path& file, const std::string& text) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << text;
  stream.close();
  if (!stream) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view usage = "usage: korvan-iec FOLDER (writes the .st files into FOLDER)";
  if (argc != 2 || std::string_view(argv[1]).starts_with("-")) {
    const bool help = argc == 2 && (std::string_view(argv[1]) == "--help");
    (help ? std::cout : std::cerr) << usage << '\n';
    return help ? 0 : kExitUsage;
  }
  const fs::path folder = argv[1];
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path probe = folder / ".korvan-iec-probe";
  const bool writable = !error && fs::is_directory(folder) && std::ofstream(probe).good();
  fs::remove(probe, error);
  if (!writable) {
    std::cerr << "korvan-iec: cannot write to the folder " << folder.string() << '\n';
    return kExitUsage;
  }
  try {
    std::ifstream header(KORVAN_IEC_HEADER, std::ios::binary);
    if (!header.is_open()) {
      throw std::runtime_error("cannot read " + std::string(KORVAN_IEC_HEADER));
    }
    const std::string text{std::istreambuf_iterator<char>(header), {}};
    const korvan::docs::HeaderComments comments = korvan::docs::ReadHeaderComments(text);
    Write(folder / "korvan_types.st", korvan::iec::TypesFile());
    Write(folder / "korvan_status.st", korvan::iec::StatusFile());
    Write(folder / "korvan_address_32.st", korvan::iec::AddressFile(32));
    Write(folder / "korvan_address_64.st", korvan::iec::AddressFile(64));
    fs::create_directories(folder / "matiec");
    for (const korvan::host::BlockInfo& block : korvan::host::kBlocks) {
      Write(folder / (std::string(block.file) + ".st"), korvan::iec::BlockFile(block));
      Write(folder / "matiec" / (std::string(block.file) + ".st"),
            korvan::iec::BindingFile(block, comments));
    }
    Write(folder / "matiec" / "taskclock.st", korvan::iec::TaskClockFile());
  } catch (const std::exception& failure) {
    std::cerr << "korvan-iec: " << failure.what() << '\n';
    return 1;
  }
  std::cout << "korvan-iec: " << 2 * std::size(korvan::host::kBlocks) + 5 << " files in "
            << folder.string() << '\n';
  return 0;
}
