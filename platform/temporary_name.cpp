// The names of the temporary files of atomic writes, the same on every OS so that a leftover
// is recognised whichever process left it.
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

}  // namespace tk
