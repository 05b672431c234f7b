#include "tools/sim/module.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "tools/sim/errors.hpp"

namespace korvan::sim {

std::string DefaultModulePath() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    return kModuleRelative;
  }
  // The build tree first; an installed program finds the module in the library folder.
  const std::filesystem::path built = (program.parent_path() / kModuleRelative).lexically_normal();
  const std::filesystem::path installed =
      (program.parent_path() / kInstalledModuleRelative).lexically_normal();
  return (std::filesystem::exists(built, failed) || !std::filesystem::exists(installed, failed)
              ? built
              : installed)
      .string();
}

namespace {

// The machine and byte order of this program, from its own ELF header: a library built for
// another processor of the same word size would otherwise reach the loader, whose message for it
// is "No such file or directory".
bool OfThisMachine(const ElfW(Ehdr) & header) {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  ElfW(Ehdr) own{};
  if (!self.read(reinterpret_cast<char*>(&own), sizeof own)) return true;  // the loader decides
  return header.e_machine == own.e_machine && header.e_ident[EI_DATA] == own.e_ident[EI_DATA];
}

// What is wrong with a file that is no whole shared library of this machine's kind, or nothing.
// The loader maps the segments the program headers name: one that lies past the end of a cut
// file is read as a bus error, not refused, so the file is measured against them first.
std::optional<std::string> NotALoadableLibrary(const std::string& path) {
  std::error_code failed;
  if (!std::filesystem::exists(path, failed)) {
    return "no such file";
  }
  if (!std::filesystem::is_regular_file(path, failed)) {
    return "not a file";
  }
  const std::uintmax_t size = std::filesystem::file_size(path, failed);
  std::ifstream file(path, std::ios::binary);
  ElfW(Ehdr) header{};
  if (failed || !file.read(reinterpret_cast<char*>(&header), sizeof header)) {
    return "shorter than an ELF header";
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return "no ELF file";
  }
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || !OfThisMachine(header)) {
    return "an ELF file of another kind of machine";
  }
  if (header.e_type != ET_DYN) {
    return "no shared library";
  }
  const std::uintmax_t headersEnd =
      std::uintmax_t{header.e_phoff} + std::uintmax_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phoff == 0 || headersEnd > size) {
    return "cut short: its program headers end past the file's " + std::to_string(size) + " bytes";
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  file.seekg(static_cast<std::streamoff>(header.e_phoff));
  if (!file.read(reinterpret_cast<char*>(segments.data()),
                 static_cast<std::streamsize>(segments.size() * sizeof(ElfW(Phdr))))) {
    return "unreadable program headers";
  }
  for (const ElfW(Phdr) & segment : segments) {
    const std::uintmax_t end = std::uintmax_t{segment.p_offset} + segment.p_filesz;
    if (segment.p_type != PT_NULL && end > size) {
      return "cut short: a segment ends at byte " + std::to_string(end) + " of a file of " +
             std::to_string(size);
    }
  }
  return std::nullopt;
}

// A path without a slash is a file in the current folder: the loader would look such a name up
// on its search path instead, and open another library of the name, or none.
std::string AsFile(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

Module::Module(const std::string& path)
    : requested_(path.empty() ? DefaultModulePath() : AsFile(path)) {
  const auto refuse = [&](const std::string& why) {
    const std::string message = "cannot load the module " + requested_ + ": " + why;
    if (path.empty()) {
      throw RunError(message + " (build it, or name one with --module PATH)");
    }
    throw UsageError("--module: " + message + "; expected the path of a built libkorvan.so");
  };
  if (const std::optional<std::string> wrong = NotALoadableLibrary(requested_)) {
    refuse(*wrong);
  }
  // RTLD_NOW: the platform services the module imports must resolve against this program now,
  // not at the first call of a block.
  handle_ = dlopen(requested_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    refuse(why != nullptr ? why : "unknown reason");
  }
}

Module::~Module() {
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
}

void (*Module::Lookup(const char* name) const)() {
  const auto known = entries_.find(name);
  if (known != entries_.end()) {
    return known->second;
  }
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) {
    throw RunError("the module " + LoadedFile() + " does not export " + name +
                   ", which this command needs (a build without that block?)");
  }
  // POSIX guarantees that a data pointer from dlsym converts to the function it names.
  const auto entry = reinterpret_cast<void (*)()>(symbol);
  entries_.emplace(name, entry);
  return entry;
}

std::string Module::LoadedFile() const {
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      map->l_name[0] != '\0') {
    std::error_code failed;
    const std::filesystem::path file = std::filesystem::canonical(map->l_name, failed);
    return failed ? std::string(map->l_name) : file.string();
  }
  return requested_;
}

}  // namespace korvan::sim
