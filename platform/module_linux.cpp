#include <dlfcn.h>

#include "platform/module.h"

namespace tk {

void* LoadModuleSymbol(const std::filesystem::path& path, const char* symbol, std::string& error) {
  // RTLD_NOW: a missing library shows here, with its name, not at the first call into it.
  // RTLD_LOCAL: the module's own copy of the core stays its own.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "the module could not be loaded";
    return nullptr;
  }
  dlerror();
  void* function = dlsym(module, symbol);
  if (function == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : std::string(symbol) + " not found";
  }
  return function;
}

}  // namespace tk
