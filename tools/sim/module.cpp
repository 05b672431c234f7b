#include "tools/sim/module.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "tools/sim/errors.hpp"

namespace korvan::sim {

std::string DefaultModulePath() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    return KORVAN_SIM_MODULE_RELATIVE;
  }
  // The build tree first; an installed program finds the module in the library folder.
  const std::filesystem::path built =
      (program.parent_path() / KORVAN_SIM_MODULE_RELATIVE).lexically_normal();
  const std::filesystem::path installed =
      (program.parent_path() / KORVAN_SIM_INSTALLED_MODULE_RELATIVE).lexically_normal();
  return (std::filesystem::exists(built, failed) || !std::filesystem::exists(installed, failed)
              ? built
              : installed)
      .string();
}

Module::Module(const std::string& path) : requested_(path.empty() ? DefaultModulePath() : path) {
  // RTLD_NOW: the platform services the module imports must resolve against this program now,
  // not at the first call of a block.
  handle_ = dlopen(requested_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    const std::string message =
        "cannot load the module " + requested_ + ": " + (why != nullptr ? why : "unknown reason");
    if (path.empty()) {
      throw RunError(message + " (build it, or name one with --module PATH)");
    }
    throw UsageError("--module: " + message + "; expected the path of a built libkorvan.so");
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
