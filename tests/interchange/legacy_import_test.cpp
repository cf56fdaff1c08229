/*
 * Tests the import of legacy CLOCHE schedule files. parseClocheBytes reads one file: a title line,
 * a count N, then blocks of N times, terminals, bells and durations, appending an event per usable
 * record for the day it is given. scanLegacyFolder runs over the numbered files of a folder and
 * collects the events, the terminal ids no existing device holds, and the name of a file that
 * failed. The rest covers byte-wise line reading, placeholder devices for new terminals, and the
 * folders searched for a legacy install, including those inside Wine prefixes.
 */
#include "interchange/legacy_import.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "event_helpers.h"
#ifndef _WIN32
#include "platform/pipe_watchdog.h"
#endif
#include "support/test_support.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// The sample install in the fixture folder; its CLOCHE.9 cannot be opened.
fs::path SiteFixture() {
  return FixtureDir() / "cloche_site";
}

// A CLOCHE file: a title line, then the given lines, CR LF after each.
std::string Cloche(std::initializer_list<std::string_view> lines) {
  std::string out = "Programme\r\n";
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

// A Monday event as the legacy import makes it.
BellEvent Legacy(int32_t hour, int32_t minute, int32_t second, std::u16string terminal,
                 int32_t bell, int32_t durationMs) {
  // Day 1 and an empty description, since each case parses with day 1 and every expected event has
  // no description.
  return MakeEvent(1, hour, minute, second, std::move(terminal), u"", durationMs, bell);
}

// In each block only the first N - 1 lines form records, so N = 4 gives three events. Times are
// six or five digits, read as HHMMSS or HMMSS; terminals under four digits are zero-padded, and
// durations are seconds times 1000.
TEST(ClocheFile, BlockLayoutAndRecordRules) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<BellEvent> events;
  };
  // With N = 3 and four blank lines, the fourth becomes the first terminal: terminals blank, 1, 2,
  // bells 3, 1, 2, durations 3, 5, 6. Record one has no terminal and is dropped, record two gives
  // 9:00, 0001, bell 1, 5000 ms. A blank bell likewise drops its record.
  const Case cases[] = {
      {"the N-th line of every block is read and not used",
       Cloche({"4", "080000", "090000", "100000", "110000", "1", "2", "3", "4", "1", "1", "1", "1",
               "5", "5", "5", "5"}),
       {Legacy(8, 0, 0, u"0001", 1, 5000), Legacy(9, 0, 0, u"0002", 1, 5000),
        Legacy(10, 0, 0, u"0003", 1, 5000)}},
      {"six and five digit times; other forms and out-of-range times skip their record",
       Cloche({"9",      "073000", "73000", "0730", "1234567", "245900", "07:30:00", "006000",
               "000060", "0",      "1",     "1",    "1",       "1",      "1",        "1",
               "1",      "1",      "0",     "1",    "1",       "1",      "1",        "1",
               "1",      "1",      "1",     "0",    "1",       "1",      "1",        "1",
               "1",      "1",      "1",     "1",    "0"}),
       {Legacy(7, 30, 0, u"0001", 1, 1000), Legacy(7, 30, 0, u"0001", 1, 1000)}},
      {"up to N blank lines between times and terminals are skipped",
       Cloche({"3", "080000", "090000", "100000", "", "  ", "\t", "1", "2", "3", "1", "2", "3", "5",
               "6", "7"}),
       {Legacy(8, 0, 0, u"0001", 1, 5000), Legacy(9, 0, 0, u"0002", 2, 6000)}},
      {"a blank line beyond N becomes the first terminal and shifts the later blocks",
       Cloche({"3", "080000", "090000", "100000", "", "", "", "", "1", "2", "3", "1", "2", "3", "5",
               "6", "7"}),
       {Legacy(9, 0, 0, u"0001", 1, 5000)}},
      {"a blank line between terminals and bells is an entry and shifts bells and durations",
       Cloche({"3", "080000", "090000", "100000", "1", "2", "3", "", "1", "2", "3", "5", "6", "7"}),
       {Legacy(9, 0, 0, u"0002", 1, 5000)}},
      {"terminal padding, fall-backs and the duration cap",
       Cloche({"7",           "080000",  "080001",  "080002", "080003", "080004", "080005", "0",
               "7",           "12",      "0012",    "12345",  "000001", "5x",     "0",      "0",
               "99999999999", "2",       "1",       "1",      "1",      "0",      "1",      "0",
               "99999999999", "3000000", "2147483", "1",      "0"}),
       {Legacy(8, 0, 0, u"0007", 1, 1000), Legacy(8, 0, 1, u"0012", 1, 1000),
        Legacy(8, 0, 2, u"0012", 2, 1000), Legacy(8, 0, 3, u"12345", 1, 2147483000),
        Legacy(8, 0, 4, u"000001", 1, 2147483000)}},
      {"the last block may lack its unused line",
       Cloche({"2", "080000", "090000", "1", "1", "1", "1", "5"}),
       {Legacy(8, 0, 0, u"0001", 1, 5000)}},
  };
  // In the fall-back case, bells 0 and 99999999999 become 1, durations 0 and 99999999999 become
  // 1000 ms, 3000000 and 2147483 s are capped at 2147483000 ms, 12345 and 000001 keep their
  // digits, and the terminal 5x drops its record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BellEvent> events;
    std::vector<std::u16string> ids;
    EXPECT_TRUE(parseClocheBytes(c.file, 1, events, ids));
    EXPECT_EQ(events, c.events);
  }
}

TEST(ClocheFile, FailingFileContributesNothing) {
  // Counts of 1 and 33 are refused, and with N = 4 the duration block here has two lines, one
  // short of N - 1.
  const std::pair<const char*, std::string> cases[] = {
      {"count 1", Cloche({"1", "080000", "1", "1", "5"})},
      {"count 33", Cloche({"33", "080000", "1", "1", "5"})},
      {"count not a number", Cloche({"four", "080000", "1", "1", "5"})},
      {"count missing", Cloche({"", "080000", "1", "1", "5"})},
      {"fewer than four lines", Cloche({"2", "080000"})},
      {"durations shorter than N - 1", Cloche({"4", "080000", "090000", "100000", "0", "1", "2",
                                               "3", "0", "1", "1", "1", "1", "5", "5"})},
      {"the file ends among the blank lines", Cloche({"2", "080000", "090000", "", ""})},
      {"empty file", ""},
  };
  for (const auto& [what, file] : cases) {
    SCOPED_TRACE(what);
    std::vector<BellEvent> events = {MakeEvent(0, 1, 2, 3, u"kept", u"")};
    std::vector<std::u16string> ids = {u"0001"};
    // A failing file leaves the events and ids already in the lists as they were.
    EXPECT_FALSE(parseClocheBytes(file, 1, events, ids));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(ids, std::vector<std::u16string>{u"0001"});
  }
  std::vector<BellEvent> events;
  std::vector<std::u16string> ids;
  // A file that cannot be opened fails as well.
  EXPECT_FALSE(parseClocheFile(SiteFixture() / "CLOCHE.9", 0, events, ids));
}

TEST(ClocheFile, EveryRecordSkippedIsStillASuccess) {
  std::vector<BellEvent> events;
  std::vector<std::u16string> ids;
  // The only record has the unreadable time 07:30, so nothing is added, yet the parse succeeds.
  EXPECT_TRUE(parseClocheBytes(Cloche({"2", "07:30", "", "1", "", "1", "", "5"}), 3, events, ids));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(ids.empty());
}

TEST(ClocheFile, LinesAreBytesTrimmedAndCutLikeScheduleFiles) {
  const ByteLines file = readByteLines(SiteFixture() / "CLOCHE.2");
  ASSERT_TRUE(file.opened);
  ASSERT_EQ(file.lines.size(), 20u);
  EXPECT_EQ(file.lines[0], u"Horaire lundi - \u00E9cole St-Andr\u00E9");
  // Lines are trimmed and split at CRLF or LF, and each byte becomes the code unit of the same
  // value, so \xFF gives U+00FF; the trailing tab trims to one empty line.
  EXPECT_EQ(splitByteLines(" 3 \r\n\r\n\xFF\n\t"),
            (std::vector<std::u16string>{u"3", u"", u"\u00FF", u""}));
  EXPECT_FALSE(readByteLines(SiteFixture() / "CLOCHE.9").opened);
}

TEST(LegacyScan, ReadsTheSevenFilesOfAFolder) {
  const std::vector<Device> existing = {makePlaceholderDevice(u"0012")};
  const LegacyScanResult result = scanLegacyFolder(SiteFixture(), existing);
  // filesFound counts CLOCHE.4 even though it fails and adds no events.
  EXPECT_EQ(result.filesFound, 3);
  const std::vector<BellEvent> expected = {
      MakeEvent(1, 8, 0, 0, u"0012", u"", 5000, 1),
      MakeEvent(1, 10, 15, 0, u"0007", u"", 3000, 2),
      MakeEvent(1, 7, 30, 0, u"0012", u"", 10000, 1),
      MakeEvent(2, 12, 0, 0, u"12345", u"", 4000, 1),
  };
  EXPECT_EQ(result.events, expected);
  // Terminal 12 appears on two records but is carried by an existing device.
  EXPECT_EQ(result.newTerminalIds, (std::vector<std::u16string>{u"0007", u"12345"}));
  EXPECT_EQ(result.failedFile, u"CLOCHE.4");

  const LegacyScanResult none = scanLegacyFolder(SiteFixture(), {});
  // With no devices every terminal is new, listed once each in the order first met.
  EXPECT_EQ(none.newTerminalIds, (std::vector<std::u16string>{u"0012", u"0007", u"12345"}));
}

TEST(LegacyScan, FoldersAndOtherNamesCountAsMissing) {
  test::TempDataFolder folder;
  // A folder under a CLOCHE name is not a file.
  fs::create_directory(folder.file("CLOCHE.1"));
  // Only regular files count, so a folder under the name is ignored.
  EXPECT_FALSE(hasClocheFiles(folder.path()));
  EXPECT_EQ(scanLegacyFolder(folder.path(), {}), LegacyScanResult{});

  // A copy from Windows may carry the names in lower case.
  fs::copy_file(SiteFixture() / "CLOCHE.2", folder.file("cloche.7"));
  EXPECT_TRUE(hasClocheFiles(folder.path()));
  const LegacyScanResult result = scanLegacyFolder(folder.path(), {});
  EXPECT_EQ(result.filesFound, 1);
  ASSERT_EQ(result.events.size(), 3u);
  // The copy of CLOCHE.2 now yields day 6, so a file's number less one sets the day of its events.
  EXPECT_EQ(result.events[0].day, 6);
  EXPECT_EQ(result.failedFile, u"");

  // A missing folder gives the empty default result.
  EXPECT_EQ(scanLegacyFolder(folder.file("no-such-folder"), {}), LegacyScanResult{});
}

#ifndef _WIN32  // named pipes
TEST(LegacyScan, ANamedPipeFailsAsAnUnreadableFileWithoutHoldingTheScan) {
  test::TempDataFolder folder;
  ASSERT_EQ(::mkfifo(folder.file("CLOCHE.1").c_str(), 0600), 0);
  fs::copy_file(SiteFixture() / "CLOCHE.2", folder.file("CLOCHE.2"));
  LegacyScanResult result;
  // The helper must report that the scan never waited on the pipe for a writer.
  ASSERT_TRUE(test::ReturnsWithoutWaitingOn(folder.file("CLOCHE.1"), [&] {
    result = scanLegacyFolder(folder.path(), {});
  })) << "the scan waited for a writer";
  // The pipe counts as found and failed, while CLOCHE.2 still adds its three events.
  EXPECT_EQ(result.filesFound, 2);
  EXPECT_EQ(result.events.size(), 3u);
  EXPECT_EQ(result.failedFile, u"CLOCHE.1");
}
#endif

TEST(LegacyScan, OnlyFailedFilesGiveNoEvents) {
  test::TempDataFolder folder;
  fs::copy_file(SiteFixture() / "CLOCHE.4", folder.file("CLOCHE.5"));
  const LegacyScanResult result = scanLegacyFolder(folder.path(), {});
  EXPECT_EQ(result.filesFound, 1);
  // A folder whose only file fails still reports it as found and names it.
  EXPECT_TRUE(result.events.empty());
  EXPECT_EQ(result.failedFile, u"CLOCHE.5");
}

TEST(PlaceholderDevices, OnePerNewTerminal) {
  const Device device = makePlaceholderDevice(u"0012");
  EXPECT_EQ(device.id, u"0012");
  EXPECT_EQ(device.description, u"Terminal 0012 (Symcod import)");
  EXPECT_EQ(device.type, SymcodBridgeIp);
  EXPECT_EQ(device.mode, Client);
  EXPECT_EQ(device.ip, u"192.168.1.100");
  EXPECT_EQ(device.port, 1024);
  EXPECT_EQ(device.command, u"");

  Device existing;
  existing.id = u"0007";
  std::vector<Device> devices = {existing};
  // Duplicates within the list and ids already present, here 0007, are skipped; the count is the
  // number appended after the existing devices, in list order.
  EXPECT_EQ(appendPlaceholderDevices(devices, {u"0012", u"0007", u"0012", u"12345"}), 2);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0], existing);
  EXPECT_EQ(devices[1].id, u"0012");
  EXPECT_EQ(devices[2].id, u"12345");
}

TEST(LegacyCandidates, WindowsFoldersKeptAsData) {
  EXPECT_EQ(kWindowsLegacyFolders[0], u"C:\\symcod.cfg\\TCP_LIB_IP");
  EXPECT_EQ(kWindowsLegacyFolders[1], u"C:\\Program Files (x86)\\velmora\\Quillmere");
}

TEST(LegacyCandidates, TheWindowsFoldersInsideEachWinePrefix) {
  using Folders = std::vector<std::filesystem::path>;
  const Folders home = {"/home/ann/.wine/drive_c/symcod.cfg/TCP_LIB_IP",
                        "/home/ann/.wine/drive_c/Program Files (x86)/velmora/Quillmere"};
  // A missing or empty prefix variable falls back to the .wine folder under the home folder.
  EXPECT_EQ(wineLegacyCandidateFolders(nullptr, "/home/ann"), home);
  EXPECT_EQ(wineLegacyCandidateFolders("", "/home/ann"), home);
  Folders both = {"/srv/school/drive_c/symcod.cfg/TCP_LIB_IP",
                  "/srv/school/drive_c/Program Files (x86)/velmora/Quillmere"};
  both.insert(both.end(), home.begin(), home.end());
  // A set prefix is searched first, then the default one, and its trailing slash does not double
  // the separator.
  EXPECT_EQ(wineLegacyCandidateFolders("/srv/school/", "/home/ann"), both);
  // $WINEPREFIX naming the default prefix is searched once.
  EXPECT_EQ(wineLegacyCandidateFolders("/home/ann/.wine", "/home/ann"), home);
  // With neither a prefix nor a home folder there is nowhere to look.
  EXPECT_TRUE(wineLegacyCandidateFolders(nullptr, nullptr).empty());
}

}  // namespace
}  // namespace tk
