#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/test_support.h"

namespace tk {
namespace {

TEST(AtomicWrite, ReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
  test::TempDataFolder dir;
  const auto path = dir.file("a.txt");
  test::WriteFile(path, "old");
  ::chmod(path.c_str(), 0660);
  FileStamp written;
  ASSERT_TRUE(WriteFileAtomically(path, "new content", &written));
  EXPECT_EQ(test::ReadFile(path), "new content");
  EXPECT_EQ(QueryFileStamp(path), written);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicWrite, FailureLeavesTheOldFile) {
  test::TempDataFolder dir;
  EXPECT_FALSE(WriteFileAtomically(dir.file("missing-folder") / "a.txt", "x"));
  // A folder in the way of the rename: the write fails and nothing is left behind.
  std::filesystem::create_directory(dir.file("taken"));
  test::WriteFile(dir.file("taken") / "inside", "keep");
  EXPECT_FALSE(WriteFileAtomically(dir.file("taken"), "x"));
  EXPECT_EQ(test::ReadFile(dir.file("taken") / "inside"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileStamp, ChangesWithEveryReplacement) {
  test::TempDataFolder dir;
  const auto path = dir.file("c");
  EXPECT_FALSE(QueryFileStamp(path).has_value());
  ASSERT_TRUE(WriteFileAtomically(path, "1"));
  const auto first = QueryFileStamp(path);
  ASSERT_TRUE(WriteFileAtomically(path, "2"));  // same size, possibly the same coarse mtime
  EXPECT_NE(QueryFileStamp(path), first);
}

}  // namespace
}  // namespace tk
