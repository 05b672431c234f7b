// korvan-records: writes the field lists of korvan_fields.h, made from korvan.h, the one
// hand-written description of the records, and the block list of korvan_records.h as CMake lists
// for the fuzz build (scripts/docs.sh runs it).
//
// Usage: korvan-records SOURCE OUT
//   reads SOURCE/include/korvan.h and SOURCE/include/korvan_records.h, writes
//   OUT/include/korvan_fields.h and OUT/fuzz/blocks.cmake.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/records/header.hpp"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvan-records SOURCE OUT\n";
    return 2;
  }
  try {
    const fs::path source(argv[1]);
    const fs::path out(argv[2]);
    const auto blocks = korvan::records::BlockList(Read(source / "include" / "korvan_records.h"));
    const auto records = korvan::records::ReadRecords(Read(source / "include" / "korvan.h"),
                                                      korvan::records::BlockRecords(blocks));
    Write(out / "include" / "korvan_fields.h", korvan::records::FieldLists(records));
    Write(out / "fuzz" / "blocks.cmake", korvan::records::CMakeBlockList(blocks));
  } catch (const std::exception& error) {
    std::cerr << "korvan-records: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
