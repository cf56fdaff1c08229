// Helpers shared by the tests of every area.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tk::test {

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalDateTime now = MakeLocalDateTime(2025, 1, 6, 8, 0, 0)) : now_(now) {}
  LocalDateTime LocalNow() const override { return now_; }
  uint32_t MonotonicMs() const override { return ms_; }

  void Set(const LocalDateTime& now) { now_ = now; }
  // Moves the wall clock and the monotonic counter forward together.
  void Advance(int64_t milliseconds) {
    now_ = FromTicks(ToTicks(now_) + milliseconds * kTicksPerMillisecond);
    ms_ += static_cast<uint32_t>(milliseconds);
  }
  void AdvanceMonotonic(uint32_t milliseconds) { ms_ += milliseconds; }

 private:
  LocalDateTime now_;
  uint32_t ms_ = 0;
};

// Sets an environment variable for the life of the scope (null: unsets it), then puts back what
// was there before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A fresh folder under the system's temporary folder, removed with its contents at the end of
// the scope. While it lives, TOLLKEEPER_DATA_DIR points at it.
class TempDataFolder {
 public:
  TempDataFolder();
  ~TempDataFolder();
  TempDataFolder(const TempDataFolder&) = delete;
  TempDataFolder& operator=(const TempDataFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` is UTF-8 (the OS's narrow encoding may be another on Windows).
  std::filesystem::path file(std::string_view name) const {
    return path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
  }

 private:
  std::filesystem::path path_;
  std::optional<ScopedEnv> dataDir_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The repository's root (for fixtures).
std::filesystem::path SourceDir();

// Printable form of UTF-16 text for assertion messages.
std::string Printable(std::u16string_view text);

}  // namespace tk::test
