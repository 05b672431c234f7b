// korvan-records: writes korvan_records.h with its record lists made from korvan.h, the one
// hand-written description of the records (scripts/docs.sh runs it).
//
// Usage: korvan-records SOURCE OUT
//   reads SOURCE/include/korvan.h and SOURCE/include/korvan_records.h, writes the file OUT.
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tools/records/header.hpp"

namespace {

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvan-records SOURCE OUT\n";
    return 2;
  }
  try {
    const std::string source(argv[1]);
    const std::string lists = Read(source + "/include/korvan_records.h");
    const auto records = korvan::records::ReadRecords(Read(source + "/include/korvan.h"),
                                                      korvan::records::BlockRecords(lists));
    std::ofstream out(argv[2], std::ios::binary);
    out << korvan::records::WithRecordLists(lists, records);
    out.close();
    if (!out) {
      throw std::runtime_error(std::string("cannot write ") + argv[2]);
    }
  } catch (const std::exception& error) {
    std::cerr << "korvan-records: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
