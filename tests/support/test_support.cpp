/*
 * Test helpers for the environment and files: ScopedEnv sets or removes one variable and restores
 * its earlier state when destroyed, and TempDataFolder makes a fresh folder, points
 * TOLLKEEPER_DATA_DIR at it through a ScopedEnv and deletes it afterwards. ReadFile and WriteFile
 * move raw bytes with no line-end translation.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "model/text.h"

namespace tk::test {
namespace {

#ifdef _WIN32
// The C runtime's environment, which getenv reads; an empty value removes the variable.
void setenv(const char* name, const char* value, int) { _putenv_s(name, value); }
void unsetenv(const char* name) { _putenv_s(name, ""); }
#endif

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The earlier value is kept so the destructor can put it back; a null value removes the variable
  // instead of setting it.
  if (const char* old = std::getenv(name)) previous_ = old;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

TempDataFolder::TempDataFolder() {
#ifdef _WIN32
  // No mkdtemp: a random name, taken only when the folder did not exist yet.
  std::random_device random;
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no temporary folder could be made");
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                            ("tollkeeper-test-" + std::to_string(random()));
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so an existing name is
    // never reused; after 100 misses the constructor throws.
    if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
  }
#else
  // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
  std::string pattern = (std::filesystem::temp_directory_path() / "tollkeeper-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
  dataDir_.emplace("TOLLKEEPER_DATA_DIR", path_.string().c_str());
}

TempDataFolder::~TempDataFolder() {
  // The variable is restored before the folder goes, and remove_all reports through ec so nothing
  // throws from the destructor.
  dataDir_.reset();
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
