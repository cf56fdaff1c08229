#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "model/text.h"

namespace tk::test {

TempDataFolder::TempDataFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tollkeeper-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* old = std::getenv("TOLLKEEPER_DATA_DIR")) {
    hadPrevious_ = true;
    previous_ = old;
  }
  setenv("TOLLKEEPER_DATA_DIR", path_.c_str(), 1);
}

TempDataFolder::~TempDataFolder() {
  if (hadPrevious_) {
    setenv("TOLLKEEPER_DATA_DIR", previous_.c_str(), 1);
  } else {
    unsetenv("TOLLKEEPER_DATA_DIR");
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path SourceDir() { return TK_SOURCE_DIR; }

std::string Printable(std::u16string_view text) { return Utf16ToUtf8(text); }

}  // namespace tk::test
