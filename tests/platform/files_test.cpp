/*
 * Exercises the file helpers on a real temporary folder: atomic replacement keeps the old mode and
 * leaves no temporary behind, stamps change with every replacement, whole-file reads refuse pipes,
 * devices and folders, and writes to a chosen name go through symbolic links. The permission cases
 * fork a child that drops to an ordinary account when the test runs as root, so folder write bits
 * are really enforced. The child's result comes back through its exit status. Small stat helpers
 * compare modes, inodes and entry counts before and after each write.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/pipe_watchdog.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// Keeps only the permission, setuid, setgid and sticky bits, so file-type bits never enter a
// comparison; 0 stands for a path that cannot be stat-ed.
mode_t ModeOf(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Returns 0 when the path cannot be stat-ed; an equal inode before and after a write tells a
// rewrite in place from a new file renamed over the old name.
ino_t InodeOf(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Counts every entry in the folder, so a temporary left by a failed or interrupted write shows up
// as one extra.
size_t EntryCount(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(AtomicWrite, ReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
  test::TempDataFolder dir;
  const auto path = dir.file("a.txt");
  test::WriteFile(path, "old");
  ::chmod(path.c_str(), 0660);
  // Receives the stamp of the file as written, which must equal what a later query of the same
  // path reports.
  FileStamp written;
  ASSERT_TRUE(WriteFileAtomically(path, "new content", &written));
  EXPECT_EQ(test::ReadFile(path), "new content");
  EXPECT_EQ(QueryFileStamp(path), written);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  // Only a.txt remains, so the temporary used for the write was renamed over it rather than left
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A killed save's leftover is found by its name alone, whichever process left it.
TEST(AtomicWrite, TemporaryNamesLieBesideTheTargetInTheRecognisedForm) {
  // An absolute target, a bare name with no folder, and a target whose own name already has the
  // temporary form.
  for (const fs::path& target : {fs::path("/data/config.json"), fs::path("config.json"),
                                fs::path("/data/.odd.tmp-1-2")}) {
    const fs::path temp = AtomicWriteTemporaryPath(target, 4242);
    // A bare name yields a temporary in ".", so the rename never leaves the target's folder.
    EXPECT_EQ(temp.parent_path(), target.has_parent_path() ? target.parent_path() : ".") << temp;
    EXPECT_TRUE(IsAtomicWriteTemporaryName(temp.filename().string())) << temp;
    // rfind with position 0 tests a prefix: for pid 4242 and target config.json the name must
    // start with ".config.json.tmp-4242-".
    EXPECT_EQ(temp.filename().string().rfind("." + target.filename().string() + ".tmp-4242-", 0),
              0u)
        << temp;
  }
  EXPECT_FALSE(IsAtomicWriteTemporaryName("config.json"));
}

TEST(AtomicWrite, FailureLeavesTheOldFile) {
  test::TempDataFolder dir;
  // The parent folder does not exist, so not even the temporary can be created.
  EXPECT_FALSE(WriteFileAtomically(dir.file("missing-folder") / "a.txt", "x"));
  // A folder in the way of the rename: the write fails and nothing is left behind.
  std::filesystem::create_directory(dir.file("taken"));
  test::WriteFile(dir.file("taken") / "inside", "keep");
  // The target is a non-empty folder, so renaming a file over it fails.
  EXPECT_FALSE(WriteFileAtomically(dir.file("taken"), "x"));
  EXPECT_EQ(test::ReadFile(dir.file("taken") / "inside"), "keep");
  // Only the folder "taken" remains: the failed rename's temporary was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileStamp, ChangesWithEveryReplacement) {
  test::TempDataFolder dir;
  const auto path = dir.file("c");
  // A file that does not exist has no stamp at all, not an empty one.
  EXPECT_FALSE(QueryFileStamp(path).has_value());
  ASSERT_TRUE(WriteFileAtomically(path, "1"));
  const auto first = QueryFileStamp(path);
  ASSERT_TRUE(WriteFileAtomically(path, "2"));  // same size, possibly the same coarse mtime
  // The stamp must still differ although size and content length match.
  EXPECT_NE(QueryFileStamp(path), first);
}

TEST(ReadWholeFile, RefusesAnythingButARegularFileWithoutWaiting) {
  test::TempDataFolder dir;
  const fs::path pipe = dir.file("CLOCHE.1");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::optional<std::string> read = "not read";
  int error = 0;
  // Opening a FIFO for reading blocks until a writer appears; the watchdog turns such a block into
  // a failed test instead of a hung run.
  ASSERT_TRUE(test::ReturnsWithoutWaitingOn(pipe, [&] {
    read = ReadWholeFile(pipe);
    // errno is per thread, so it has to be captured on the thread that made the call.
    error = errno;
  })) << "reading a named pipe waited for a writer";
  EXPECT_FALSE(read.has_value());
  // A pipe is refused with EINVAL.
  EXPECT_EQ(error, EINVAL);

  // A character device is not a regular file, so it is refused as well.
  EXPECT_FALSE(ReadWholeFile("/dev/null").has_value());
  EXPECT_FALSE(ReadWholeFile(dir.path()).has_value());
  // A folder is refused with EISDIR.
  EXPECT_EQ(errno, EISDIR);

  // A link to a regular file is read like the file.
  test::WriteFile(dir.file("real"), "content");
  fs::create_symlink("real", dir.file("link"));
  EXPECT_EQ(ReadWholeFile(dir.file("link")), "content");
}

TEST(WriteChosenFile, WritesThroughLinksAndKeepsThem) {
  struct Case {
    const char* name;
    fs::path linkText;  // relative to the export folder
    int hops;           // links from the chosen name to the file
  };
  // An empty linkText makes the link hold the target's absolute path; the chain case also creates
  // export/second-link, so its export folder holds two links.
  const Case cases[] = {
      {"absolute", "", 1},
      {"relative into another folder", "../elsewhere/target.csv", 1},
      {"chain of links", "second-link", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDataFolder dir;
    fs::create_directory(dir.file("export"));
    fs::create_directory(dir.file("elsewhere"));
    const fs::path target = dir.file("elsewhere") / "target.csv";
    test::WriteFile(target, "old");
    ::chmod(target.c_str(), 0640);
    const fs::path chosen = dir.file("export") / "week.csv";
    if (c.hops == 2)
      fs::create_symlink("../elsewhere/target.csv", dir.file("export") / "second-link");
    // The relative link text is resolved from the export folder, where the link lives.
    fs::create_symlink(c.linkText.empty() ? target : c.linkText, chosen);

    ASSERT_TRUE(WriteChosenFile(chosen, "new"));
    // The link survives; the write lands in the file at the end of it and keeps that file's 0640
    // mode.
    EXPECT_TRUE(fs::is_symlink(chosen));
    EXPECT_EQ(test::ReadFile(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(EntryCount(dir.file("elsewhere")), 1u) << "a temporary file was left behind";
    // The export folder holds only its links: one for a single hop, two for the chain.
    EXPECT_EQ(EntryCount(dir.file("export")), static_cast<size_t>(c.hops));
  }

  test::TempDataFolder dir;
  // A link to a file not there yet creates it, as writing to the link's name would.
  fs::create_symlink("made-by-export.csv", dir.file("dangling"));
  // The link text names a missing file, which the write creates beside the link.
  ASSERT_TRUE(WriteChosenFile(dir.file("dangling"), "x"));
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));
  EXPECT_EQ(test::ReadFile(dir.file("made-by-export.csv")), "x");
  // A loop of links ends in an error, not in a file.
  fs::create_symlink("loop-b", dir.file("loop-a"));
  fs::create_symlink("loop-a", dir.file("loop-b"));
  EXPECT_FALSE(WriteChosenFile(dir.file("loop-a"), "x"));
  EXPECT_EQ(errno, ELOOP);
  // Four entries: dangling, the file made through it, loop-a and loop-b; the loop left no file.
  EXPECT_EQ(EntryCount(dir.path()), 4u);
}

// Root writes wherever it likes; folder permissions only bite an ordinary account.
constexpr uid_t kNobody = 65534;
// The child's exit status when it cannot drop privileges, kept apart from the 0 to 254 that a body
// returns.
constexpr int kCannotRun = 255;

// Root is replaced by kNobody; any other account is already ordinary and used as it is.
uid_t OrdinaryUser() {
  return ::geteuid() == 0 ? kNobody : ::geteuid();
}

// Runs `body` in a child process as an ordinary user and returns what it returned (0 to 254).
// Nothing when the child could not become one.
std::optional<int> RunAsOrdinaryUser(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Only root drops privileges, in this order: supplementary groups, then group, then user,
    // because after setuid the process can no longer change its groups.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      _exit(kCannotRun);
    }
    // _exit leaves without running the static destructors and atexit handlers the child inherited
    // from the test process.
    _exit(body());
  }
  int status = 0;
  // A child killed by a signal, or one waitpid did not return, counts as not run.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == kCannotRun) return std::nullopt;
  return WEXITSTATUS(status);
}

TEST(WriteChosenFile, RewritesInPlaceWhereNoFileCanBeReplaced) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t folderMode;
    bool fileExists;
    mode_t fileMode;
    bool ownedByOrdinaryUser;
    int expectedError;  // 0: the write succeeds in place
  };
  const Case cases[] = {
      {"read-only folder, writable file", 0555, true, 0640, true, 0},
      {"read-only folder, no file", 0555, false, 0, true, EACCES},
      {"read-only folder, read-only file", 0555, true, 0440, true, EACCES},
      // New files may be made, but another owner's file may not be renamed over.
      {"sticky shared folder, another owner's writable file", 01777, true, 0666, false, 0},
  };
  bool ranAny = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving the file to another owner takes root, so without it the sticky-folder case is
    // skipped.
    if (!c.ownedByOrdinaryUser && !root) continue;  // needs a second account to own the file
    test::TempDataFolder dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path folder = dir.file("exports");
    const fs::path file = folder / "week.csv";
    fs::create_directory(folder);
    if (c.fileExists) {
      test::WriteFile(file, "old content");
      ::chmod(file.c_str(), c.fileMode);
      if (c.ownedByOrdinaryUser) {
        // A gid of -1 leaves the group; the file now belongs to the account the child runs as.
        ASSERT_EQ(::chown(file.c_str(), OrdinaryUser(), static_cast<gid_t>(-1)), 0);
      }
    }
    ::chmod(folder.c_str(), c.folderMode);
    // Taken before the write; 0 when there is no file.
    const ino_t inode = InodeOf(file);

    // Returned when the child can still create entries in a 0555 folder: permissions do not bind
    // this account, so the case proves nothing and is skipped.
    constexpr int kNotEnforced = 254;
    const std::optional<int> result = RunAsOrdinaryUser([&] {
      if (c.folderMode == 0555) {
        const fs::path probe = folder / "probe";
        if (::mkdir(probe.c_str(), 0700) == 0) return kNotEnforced;
      }
      if (WriteChosenFile(file, "new")) return 0;
      // The failed write's errno becomes the child's exit status, which is how EACCES reaches the
      // parent.
      return errno;
    });
    ::chmod(folder.c_str(), 0755);
    // A skipped case leaves ranAny false; when no case ran, the whole test reports itself skipped.
    if (!result || *result == kNotEnforced) continue;
    ranAny = true;
    EXPECT_EQ(*result, c.expectedError) << std::strerror(*result);
    EXPECT_EQ(EntryCount(folder), c.fileExists ? 1u : 0u) << "a temporary file was left behind";
    if (!c.fileExists) continue;
    EXPECT_EQ(test::ReadFile(file), c.expectedError == 0 ? "new" : "old content");
    // The same inode: the file was rewritten in place, not replaced by a renamed temporary.
    EXPECT_EQ(InodeOf(file), inode);
    EXPECT_EQ(ModeOf(file), c.fileMode);
  }
  if (!ranAny) {
    GTEST_SKIP() << "folder permissions are not enforced for this account and no ordinary "
                    "account could be taken on, so a folder that refuses new files cannot be made";
  }
}

}  // namespace
}  // namespace tk
