// Loading a part of this program at run time. The desktop application lives in a module of its
// own so that the headless roles never map Qt and a server needs no display libraries.
#pragma once

#include <filesystem>
#include <string>

namespace tk {

// The address of the exported function `symbol` of the module at `path`. The module is loaded
// once and stays for the life of the process. Nothing, with `error` set to the loader's own
// explanation, when the module cannot be loaded or lacks the symbol.
void* LoadModuleSymbol(const std::filesystem::path& path, const char* symbol, std::string& error);

}  // namespace tk
