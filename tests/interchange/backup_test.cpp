/*
 * Checks the backup writer end to end: the CRC-32 and DOS date and time helpers, the byte layout
 * of the uncompressed ZIP that BackupArchive builds, the folder walk of collectBackupFiles, and
 * the file writes of writeTo and writeBackup. An archive takes its timestamp from the clock given
 * at construction, so tests that pin exact bytes use FakeClock. The layout checks read raw bytes
 * with the little-endian helpers below and derive every offset from the fixed ZIP header sizes, so
 * a change to any field width shows up as a shifted offset.
 */
#include "interchange/backup.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>

#include "support/test_support.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// ZIP fields are little-endian, so the byte at `at` is the low one; each byte passes through
// uint8_t first so a char above 0x7F cannot sign-extend into the high bits.
uint32_t Read16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}
// Two 16-bit reads, the one at at + 2 shifted into the high half.
uint32_t Read32(const std::string& bytes, size_t at) {
  return Read16(bytes, at) | Read16(bytes, at + 2) << 16;
}

// Entry names in the order they were added, as the UTF-8 strings stored in the archive.
std::vector<std::string> Names(const BackupArchive& archive) {
  std::vector<std::string> names;
  for (const ZipEntry& entry : archive.entries()) names.push_back(entry.name);
  return names;
}

TEST(Crc32, MatchesTheZipCheckValue) {
  EXPECT_EQ(computeCrc32(""), 0u);
  // 0xCBF43926 is the standard CRC-32 check value of "123456789", and empty input gives 0.
  EXPECT_EQ(computeCrc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(computeCrc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  // In pieces as in one go.
  EXPECT_EQ(computeCrc32("6789", computeCrc32("12345")), 0xCBF43926u);
}

TEST(DosStamp, PacksLocalDateAndTime) {
  // DOS time packs hour << 11, minute << 5 and seconds / 2, so 8:00:00 is 8 * 2048 and 23:59:59
  // stores 29 for its odd second.
  EXPECT_EQ(dosTimeOf(MakeLocalDateTime(2025, 1, 6, 8, 0, 0)), 8 * 2048);
  EXPECT_EQ(dosTimeOf(MakeLocalDateTime(2025, 1, 6, 23, 59, 59)), 23 * 2048 + 59 * 32 + 29);
  // DOS date packs (year - 1980) << 9, month << 5 and day, so 2025 gives 45.
  EXPECT_EQ(dosDateOf(MakeLocalDateTime(2025, 1, 6)), 45 * 512 + 1 * 32 + 6);
  // A year before 1980 leaves the year field at 0 and keeps month and day.
  EXPECT_EQ(dosDateOf(MakeLocalDateTime(1979, 12, 31)), 12 * 32 + 31);
  // 2200 is 220 years past 1980, beyond the 7-bit field, and is held at its maximum of 127.
  EXPECT_EQ(dosDateOf(MakeLocalDateTime(2200, 3, 1)), 127 * 512 + 3 * 32 + 1);
}

TEST(BackupName, CarriesTheMomentZeroPadded) {
  EXPECT_EQ(backupFileName(MakeLocalDateTime(2025, 1, 6, 8, 5, 9)),
            u"Tollkeeper_Backup_2025-01-06_08-05-09.zip");
  // A three-digit year is zero-padded to four digits like the other fields.
  EXPECT_EQ(backupFileName(MakeLocalDateTime(987, 12, 31, 23, 59, 58)),
            u"Tollkeeper_Backup_0987-12-31_23-59-58.zip");
}

TEST(BackupArchive, SingleConfigFileLayout) {
  test::FakeClock clock(MakeLocalDateTime(2025, 3, 14, 15, 9, 26));
  BackupArchive archive(clock);
  const std::string content = "{\"language\":0}\r\n";
  // The backslash comes out as a forward slash in the stored name, as the expected name below
  // shows.
  archive.addFile(u"Tollkeeper\\config.json", content);
  const std::optional<std::string> bytes = archive.archiveBytes();
  ASSERT_TRUE(bytes);
  const std::string name = "Tollkeeper/config.json";
  ASSERT_EQ(name.size(), 22u);
  // A local header (30 bytes), a central record (46) and the end record (22) make 98 fixed bytes;
  // the name is stored in both headers and the content once, uncompressed: 98 + 44 + 16 = 158.
  ASSERT_EQ(bytes->size(), 98 + 2 * name.size() + content.size());

  const uint32_t crc = computeCrc32(content);
  // 15:09:26 packs to 15 * 2048 + 9 * 32 + 26 / 2, and 2025-03-14 packs as in DosStamp.
  const uint32_t time = 15 * 2048 + 9 * 32 + 13;
  const uint32_t date = 45 * 512 + 3 * 32 + 14;
  // Local header.
  EXPECT_EQ(Read32(*bytes, 0), 0x04034B50u);
  EXPECT_EQ(Read16(*bytes, 4), 20u);
  // Flag bit 11 marks the stored name as UTF-8.
  EXPECT_EQ(Read16(*bytes, 6), 0x0800u);
  // Method 0 means stored, which is why both sizes below equal the content size.
  EXPECT_EQ(Read16(*bytes, 8), 0u);
  EXPECT_EQ(Read16(*bytes, 10), time);
  EXPECT_EQ(Read16(*bytes, 12), date);
  EXPECT_EQ(Read32(*bytes, 14), crc);
  EXPECT_EQ(Read32(*bytes, 18), content.size());
  EXPECT_EQ(Read32(*bytes, 22), content.size());
  EXPECT_EQ(Read16(*bytes, 26), 22u);
  // No extra field, so the name starts at 30 and the data follows it directly.
  EXPECT_EQ(Read16(*bytes, 28), 0u);
  EXPECT_EQ(bytes->substr(30, 22), name);
  EXPECT_EQ(bytes->substr(52, content.size()), content);
  // Central record.
  const size_t central = 52 + content.size();
  EXPECT_EQ(Read32(*bytes, central), 0x02014B50u);
  // The central record starts right after the one entry's data; version made by and version needed
  // are both 2.0.
  EXPECT_EQ(Read16(*bytes, central + 4), 20u);
  EXPECT_EQ(Read16(*bytes, central + 6), 20u);
  EXPECT_EQ(Read16(*bytes, central + 8), 0x0800u);
  EXPECT_EQ(Read16(*bytes, central + 12), time);
  EXPECT_EQ(Read16(*bytes, central + 14), date);
  EXPECT_EQ(Read32(*bytes, central + 16), crc);
  EXPECT_EQ(Read32(*bytes, central + 20), content.size());
  EXPECT_EQ(Read32(*bytes, central + 24), content.size());
  EXPECT_EQ(Read16(*bytes, central + 28), 22u);
  // Extra length, comment length, disk number, both attribute fields and the local header offset
  // are all zero; the offset is 0 because this entry opens the file.
  EXPECT_EQ(bytes->substr(central + 30, 16), std::string(16, '\0'));
  EXPECT_EQ(bytes->substr(central + 46, 22), name);
  // End record.
  const size_t end = central + 46 + 22;
  EXPECT_EQ(Read32(*bytes, end), 0x06054B50u);
  // Both disk numbers are 0, since the whole archive is on one disk.
  EXPECT_EQ(Read32(*bytes, end + 4), 0u);
  EXPECT_EQ(Read16(*bytes, end + 8), 1u);
  EXPECT_EQ(Read16(*bytes, end + 10), 1u);
  // The directory size is the single 46 + 22 byte record, and its offset is where that record was
  // found.
  EXPECT_EQ(Read32(*bytes, end + 12), 46u + 22u);
  EXPECT_EQ(Read32(*bytes, end + 16), central);
  EXPECT_EQ(Read16(*bytes, end + 20), 0u);
}

TEST(BackupArchive, OffsetsOfLaterEntriesFollowTheEarlierOnes) {
  BackupArchive archive;
  archive.addFile(u"a", "12345");
  archive.addFile(u"\u00E9t\u00E9/empty", "");
  // 70000 bytes does not fit 16 bits, so the sizes and offsets have to go through the 32-bit
  // fields.
  archive.addFile(u"c", std::string(70000, 'x'));
  const std::string bytes = *archive.archiveBytes();
  // Each local entry takes 30 + name + data bytes, so the second starts at 30 + 1 + 5 = 36.
  const size_t second = 30 + 1 + 5;
  // The accented folder name is 11 bytes in UTF-8 (two 2-byte letters, t and /empty), so the third
  // entry starts at 36 + 41 = 77 and the directory at 77 + 30 + 1 + 70000 = 70108.
  const size_t third = second + 30 + 11;
  const size_t directory = third + 30 + 1 + 70000;
  EXPECT_EQ(Read32(bytes, second), 0x04034B50u);
  EXPECT_EQ(bytes.substr(second + 30, 11), "\xC3\xA9t\xC3\xA9/empty");
  EXPECT_EQ(Read32(bytes, second + 14), 0u);  // the CRC of nothing
  EXPECT_EQ(Read32(bytes, third), 0x04034B50u);
  // Offset 42 of a central record holds its entry's local header offset; each later record starts
  // 46 + its name length bytes further on.
  EXPECT_EQ(Read32(bytes, directory + 42), 0u);
  EXPECT_EQ(Read32(bytes, directory + 46 + 1 + 42), second);
  EXPECT_EQ(Read32(bytes, directory + 2 * 46 + 1 + 11 + 42), third);
  // The end record is the last 22 bytes: the directory offset sits 6 bytes from the end and the
  // total entry count 12 bytes from the end.
  EXPECT_EQ(Read32(bytes, bytes.size() - 6), directory);
  EXPECT_EQ(Read16(bytes, bytes.size() - 12), 3u);
}

TEST(BackupArchive, RefusesWhatTheFormatCannotHoldWithoutZip64) {
  BackupArchive archive;
  // A name of 65536 code units cannot fit the 16-bit name length field, whose maximum is 65535.
  archive.addFile(std::u16string(65536, u'n'), "x");
  EXPECT_FALSE(archive.archiveBytes());
  test::TempDataFolder folder;
  // writeTo fails the same way and creates no file.
  EXPECT_FALSE(archive.writeTo(folder.file("big.zip")));
  EXPECT_FALSE(fs::exists(folder.file("big.zip")));
}

TEST(CollectBackupFiles, WalksTheWholeFolderWithOneStamp) {
  test::TempDataFolder data;
  test::WriteFile(data.file("config.json"), "{}");
  test::WriteFile(data.file("service.log"), "line\r\n");
  test::WriteFile(data.file("empty.txt"), "");
  fs::create_directories(data.file("logs/\xC3\xA9t\xC3\xA9"));
  fs::create_directories(data.file("nothing/inside"));
  test::WriteFile(data.file("logs/old.log"), "old");
  test::WriteFile(data.file("logs/\xC3\xA9t\xC3\xA9/caf\xC3\xA9.log"), "caf\xC3\xA9");

  test::FakeClock clock(MakeLocalDateTime(2025, 1, 6, 8, 0, 0));
  BackupArchive archive(clock);
  // Five files are counted: the empty file gets an entry, the two empty folders get none.
  EXPECT_EQ(collectBackupFiles(data.path(), kBackupRootName, archive), 5);

  std::vector<std::string> names = Names(archive);
  // A folder's own files come before anything in its subfolders.
  const auto position = [&](const std::string& name) {
    // Index in archive order; a missing name would give names.size().
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_LT(position("Tollkeeper/config.json"), position("Tollkeeper/logs/old.log"));
  EXPECT_LT(position("Tollkeeper/logs/old.log"),
            position("Tollkeeper/logs/\xC3\xA9t\xC3\xA9/caf\xC3\xA9.log"));
  // Sorting then checks the full set of names without fixing the order of siblings within one
  // folder.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "Tollkeeper/config.json", "Tollkeeper/empty.txt", "Tollkeeper/logs/old.log",
                "Tollkeeper/logs/\xC3\xA9t\xC3\xA9/caf\xC3\xA9.log", "Tollkeeper/service.log"}));
  for (const ZipEntry& entry : archive.entries()) {
    SCOPED_TRACE(entry.name);
    // Every entry carries the same stamp, taken once from the clock.
    EXPECT_EQ(entry.dosTime, 8 * 2048);
    EXPECT_EQ(entry.dosDate, 45 * 512 + 32 + 6);
    EXPECT_EQ(entry.crc32, computeCrc32(entry.data));
  }

  BackupArchive bare(clock);
  // With an empty root name the stored names are relative to the walked folder, with no leading
  // slash.
  EXPECT_EQ(collectBackupFiles(data.file("logs"), u"", bare), 2);
  EXPECT_EQ(Names(bare)[0], "old.log");
}

#ifndef _WIN32  // named pipes and symbolic links
TEST(CollectBackupFiles, LeavesOutWhatCannotBeReadSafely) {
  test::TempDataFolder data;
  test::WriteFile(data.file("config.json"), "{}");
  // A pipe would block a plain read forever; a link back up the tree would never end.
  ASSERT_EQ(mkfifo(data.file("pipe").c_str(), 0600), 0);
  fs::create_directory_symlink(data.path(), data.file("loop"));
  fs::create_symlink(data.file("config.json"), data.file("config-link.json"));
  fs::create_symlink(data.file("gone"), data.file("dangling"));

  BackupArchive archive;
  // Only the regular file and the file link are read; the pipe, the folder link and the dangling
  // link are skipped.
  EXPECT_EQ(collectBackupFiles(data.path(), kBackupRootName, archive), 2);
  std::vector<std::string> names = Names(archive);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tollkeeper/config-link.json", "Tollkeeper/config.json"}));

  BackupArchive none;
  // A missing folder and an empty one both give 0 and add nothing.
  EXPECT_EQ(collectBackupFiles(data.file("missing"), kBackupRootName, none), 0);
  test::TempDataFolder empty;
  EXPECT_EQ(collectBackupFiles(empty.path(), kBackupRootName, none), 0);
  EXPECT_TRUE(none.entries().empty());
}
#endif

TEST(CollectBackupFiles, LeavesOutTheTemporaryFilesOfSaves) {
  test::TempDataFolder data;
  test::WriteFile(data.file("config.json"), "{}");
  // One a killed save left, one of a save in progress, one beside a file of a subfolder.
  test::WriteFile(data.file(".config.json.tmp-4242-917331"), "{\"half");
  test::WriteFile(data.file(".config.json.tmp-77-5"), "");
  fs::create_directory(data.file("logs"));
  // The pattern is matched in subfolders too, so logs contributes no entry.
  test::WriteFile(data.file("logs") / ".old.log.tmp-1-2", "x");
  // Names that merely look alike are the operator's files.
  test::WriteFile(data.file("notes.tmp-1-2"), "mine");

  BackupArchive archive;
  // notes.tmp-1-2 is kept because it lacks the leading dot that a save's temporary file has.
  EXPECT_EQ(collectBackupFiles(data.path(), kBackupRootName, archive), 2);
  std::vector<std::string> names = Names(archive);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Tollkeeper/config.json", "Tollkeeper/notes.tmp-1-2"}));
}

#ifndef _WIN32  // named pipes and symbolic links
TEST(BackupArchive, WritesThroughALinkToTheArchiveItNames) {
  test::TempDataFolder folder;
  fs::create_directory(folder.file("usb"));
  test::WriteFile(folder.file("usb") / "latest.zip", "last week");
  // A relative link, resolved against the folder that holds it.
  fs::create_symlink("usb/latest.zip", folder.file("latest.zip"));
  BackupArchive archive;
  archive.addFile(u"Tollkeeper/config.json", "{}");
  ASSERT_TRUE(archive.writeTo(folder.file("latest.zip")));
  // The link itself survives, and the archive bytes land in the file it points to.
  EXPECT_TRUE(fs::is_symlink(folder.file("latest.zip")));
  EXPECT_EQ(test::ReadFile(folder.file("usb") / "latest.zip"), *archive.archiveBytes());
}
#endif

TEST(BackupArchive, WritesUnderTheExactNameOrNotAtAll) {
  test::TempDataFolder folder;
  BackupArchive archive;
  archive.addFile(u"Tollkeeper/config.json", "{}");
  // No extension is appended; the file gets exactly the given name.
  ASSERT_TRUE(archive.writeTo(folder.file("backup-without-extension")));
  EXPECT_EQ(test::ReadFile(folder.file("backup-without-extension")), *archive.archiveBytes());

  fs::create_directory(folder.file("taken.zip"));
  // A folder already holding the name is not replaced.
  EXPECT_FALSE(archive.writeTo(folder.file("taken.zip")));
  EXPECT_FALSE(archive.writeTo(folder.file("no-such-folder/backup.zip")));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) ++entries;
  // Only the written file and the taken.zip folder remain, so the failed writes left nothing
  // behind.
  EXPECT_EQ(entries, 2u);
}

TEST(WriteBackup, NeedsAtLeastOneFile) {
  test::TempDataFolder data;
  test::TempDataFolder out;
  test::FakeClock clock(MakeLocalDateTime(2025, 1, 6, 8, 0, 0));
  // An empty data folder yields no entries, and writeBackup fails without creating the output.
  EXPECT_FALSE(writeBackup(data.path(), out.file("empty.zip"), clock));
  EXPECT_FALSE(fs::exists(out.file("empty.zip")));

  test::WriteFile(data.file("config.json"), "{}");
  ASSERT_TRUE(writeBackup(data.path(), out.file("one.zip"), clock));
  // The written bytes match an archive built by hand with the same clock and the one file under
  // the Tollkeeper root.
  BackupArchive expected(clock);
  expected.addFile(u"Tollkeeper/config.json", "{}");
  EXPECT_EQ(test::ReadFile(out.file("one.zip")), *expected.archiveBytes());
}

}  // namespace
}  // namespace tk
