// The names of the temporary files of atomic writes, the same on every OS so that a leftover
// is recognised whichever process left it.
#include <random>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tk {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool IsAtomicWriteTemporaryName(std::string_view fileName) {
  // Read from the end: the target's own name may hold anything, ".tmp-" included.
  const auto dropDigits = [&fileName] {
    size_t n = 0;
    while (n < fileName.size() && IsDigit(fileName[fileName.size() - 1 - n])) ++n;
    fileName.remove_suffix(n);
    return n > 0;
  };
  if (!dropDigits() || !fileName.ends_with('-')) return false;
  fileName.remove_suffix(1);
  if (!dropDigits() || !fileName.ends_with(kTemporaryMark)) return false;
  fileName.remove_suffix(kTemporaryMark.size());
  return fileName.size() >= 2 && fileName.front() == '.';
}

std::filesystem::path AtomicWriteTemporaryPath(const std::filesystem::path& target,
                                               unsigned long processId) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::path name = ".";
  name += target.filename();
  name += std::string(kTemporaryMark) + std::to_string(processId) + "-" +
          std::to_string(rng() % 1'000'000'000);
  return folder / name;
}

}  // namespace tk
