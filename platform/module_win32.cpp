// Windows backend of run-time module loading.
#include <windows.h>

#include "platform/module.h"

namespace tk {
namespace {

std::string MessageOf(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = n != 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  return out;
}

}  // namespace

void* LoadModuleSymbol(const std::filesystem::path& path, const char* symbol, std::string& error) {
  // The module's own folder is searched for the libraries it needs (Qt's DLLs sit beside it).
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) {
    error = MessageOf(GetLastError());
    return nullptr;
  }
  FARPROC function = GetProcAddress(module, symbol);
  if (function == nullptr) {
    error = std::string(symbol) + " not found: " + MessageOf(GetLastError());
    return nullptr;
  }
  return reinterpret_cast<void*>(function);
}

}  // namespace tk
