#include "service/service_log_follower.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/text.h"
#include "service/service_log.h"
#include "support/test_support.h"

namespace tk {
namespace {

// "time|text" for each line, or "skipped" for the line that stands for dropped ones.
std::vector<std::string> Shown(const std::vector<ServiceLogLine>& lines) {
  std::vector<std::string> shown;
  for (const ServiceLogLine& line : lines) {
    shown.push_back(line.skipped ? "skipped"
                                 : Utf16ToUtf8(line.time) + "|" + Utf16ToUtf8(line.text));
  }
  return shown;
}

using Lines = std::vector<std::string>;

TEST(ServiceLogLineParse, StampAndText) {
  struct Case {
    std::u16string_view line;
    std::u16string_view time;
    std::u16string_view text;
  };
  const Case cases[] = {
      {u"[2025-03-07 08:15:00] Bell rung.", u"08:15:00", u"Bell rung."},
      {u"[2025-03-07 08:15:00]  two spaces", u"08:15:00", u" two spaces"},
      {u"[2025-03-07 08:15:00]", u"08:15:00", u""},
      {u"[2025-03-07 08:15:00] ", u"08:15:00", u""},
      {u"no stamp at all", u"", u"no stamp at all"},
      {u"", u"", u""},
      {u"[2025-03-07 08:15:0] short", u"", u"[2025-03-07 08:15:0] short"},
      {u"[2025-03-07T08:15:00] T", u"", u"[2025-03-07T08:15:00] T"},
      {u"[2025-03-07 08:15:00]glued", u"", u"[2025-03-07 08:15:00]glued"},
      {u"[2025-03-07 08:1x:00] letter", u"", u"[2025-03-07 08:1x:00] letter"},
  };
  for (const Case& c : cases) {
    const ServiceLogLine parsed = parseServiceLogLine(c.line);
    EXPECT_EQ(parsed.time, c.time) << test::Printable(c.line);
    EXPECT_EQ(parsed.text, c.text) << test::Printable(c.line);
    EXPECT_FALSE(parsed.skipped);
  }
}

TEST(ServiceLogFollower, SkipsWhatIsThereAndGivesEachNewLineOnce) {
  test::TempDataFolder dir;
  test::FakeClock clock(MakeLocalDateTime(2025, 3, 7, 8, 15, 0));
  WriteServiceLog(dir.path(), clock, u"Service started.");
  WriteServiceLog(dir.path(), clock, u"Old ring.");

  ServiceLogFollower follower(dir.path());
  follower.skipExisting();
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{});

  clock.Advance(1000);
  WriteServiceLog(dir.path(), clock, u"Salle des f\u00eates \u2013 \U0001F514");
  clock.Advance(1000);
  WriteServiceLog(dir.path(), clock, u"Second ring.");
  EXPECT_EQ(Shown(follower.readNewLines()),
            (Lines{"08:15:01|Salle des f\xC3\xAAtes \xE2\x80\x93 \xF0\x9F\x94\x94",
                   "08:15:02|Second ring."}));
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{});

  // Without skipping, a follower starts at the beginning.
  ServiceLogFollower fresh(dir.path());
  EXPECT_EQ(fresh.readNewLines().size(), 4u);
}

TEST(ServiceLogFollower, HoldsBackAnUnfinishedLineAndTakesCrLf) {
  test::TempDataFolder dir;
  const auto log = dir.file("service.log");
  ServiceLogFollower follower(dir.path());
  follower.skipExisting();

  // Cut inside a two-byte character, and between CR and LF.
  AppendToFile(log, "[2025-03-07 08:15:00] first\r\n[2025-03-07 08:15:01] f\xC3");
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{"08:15:00|first"});
  AppendToFile(log, "\xAAte\r");
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{});
  AppendToFile(log, "\n\n[2025-03-07 08:15:02] third\n");
  EXPECT_EQ(Shown(follower.readNewLines()), (Lines{"08:15:01|f\xC3\xAAte", "08:15:02|third"}));
}

TEST(ServiceLogFollower, SkippingKeepsTheStartOfALineBeingWritten) {
  test::TempDataFolder dir;
  const auto log = dir.file("service.log");
  AppendToFile(log, "\xEF\xBB\xBF[2025-03-07 08:15:00] old\n[2025-03-07 08:15:01] ne");
  ServiceLogFollower follower(dir.path());
  follower.skipExisting();
  AppendToFile(log, "w\n");
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{"08:15:01|new"});

  // A byte-order mark at the very start is not part of the first line.
  ServiceLogFollower fromStart(dir.path());
  EXPECT_EQ(Shown(fromStart.readNewLines()), (Lines{"08:15:00|old", "08:15:01|new"}));
}

TEST(ServiceLogFollower, MissingFileIsNoErrorAndALaterOneIsReadFromItsStart) {
  test::TempDataFolder dir;
  ServiceLogFollower nowhere(dir.file("no such folder"));
  nowhere.skipExisting();
  EXPECT_EQ(Shown(nowhere.readNewLines()), Lines{});

  test::FakeClock clock;
  ServiceLogFollower follower(dir.path());
  follower.skipExisting();
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{});
  WriteServiceLog(dir.path(), clock, u"Service started.");
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{"08:00:00|Service started."});

  // Deleted while followed, then written again.
  std::filesystem::remove(dir.file("service.log"));
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{});
  WriteServiceLog(dir.path(), clock, u"Service started again.");
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{"08:00:00|Service started again."});
}

// The writer's rotation between two reads: the lines the old file got after the last read come
// from service.log.1, then the new file's, each once and in order.
TEST(ServiceLogFollower, RotationLosesAndRepeatsNothing) {
  test::TempDataFolder dir;
  test::FakeClock clock;
  const auto log = dir.file("service.log");
  ServiceLogFollower follower(dir.path());
  follower.skipExisting();

  const std::string padding(4000, 'p');
  int written = 0;
  const auto write = [&] {
    WriteServiceLog(dir.path(), clock, U16(std::to_string(written++) + " " + padding));
  };
  std::vector<std::string> seen;
  const auto read = [&] {
    for (const ServiceLogLine& line : follower.readNewLines()) {
      ASSERT_FALSE(line.skipped);
      const std::string text = Utf16ToUtf8(line.text);
      seen.push_back(text.substr(0, text.find(' ')));
    }
  };

  // Read along to close below the limit, then let several lines cross it unread.
  do {
    write();
    read();
  } while (std::filesystem::file_size(log) < kServiceLogRotateBytes - 3 * padding.size());
  const int unreadInOld = written;
  while (!std::filesystem::exists(dir.file("service.log.1"))) write();
  ASSERT_GT(written - unreadInOld, 2);  // at least two unread in the old file, one in the new
  write();
  read();
  write();
  read();

  std::vector<std::string> expected;
  for (int i = 0; i < written; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(seen, expected);
}

TEST(ServiceLogFollower, ReplacedOrShortenedFileIsReadFromItsStart) {
  struct Case {
    const char* name;
    bool removeFirst;
    std::string newContent;
    size_t lines;
  };
  const std::string longer =
      "[2025-03-07 09:00:00] three, a longer line\n[2025-03-07 09:00:01] four\n";
  // Neither identity nor size tells these from an appended file: a deleted file's inode number
  // is often given to the next one, and a rewrite keeps it.
  const Case cases[] = {
      {"deleted, recreated longer", true, longer, 2},
      {"rewritten in place, longer", false, longer, 2},
      {"rewritten in place, shorter", false, "[2025-03-07 09:00:00] 3\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDataFolder dir;
    const auto log = dir.file("service.log");
    test::WriteFile(log, "[2025-03-07 08:00:00] one\n[2025-03-07 08:00:01] two\n");
    ServiceLogFollower follower(dir.path());
    EXPECT_EQ(follower.readNewLines().size(), 2u);

    if (c.removeFirst) std::filesystem::remove(log);
    test::WriteFile(log, c.newContent);
    const std::vector<ServiceLogLine> lines = follower.readNewLines();
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.front().time, u"09:00:00");
    EXPECT_EQ(Shown(follower.readNewLines()), Lines{});
  }
}

TEST(ServiceLogFollower, FloodKeepsOnlyTheNewestPartAndSaysSo) {
  test::TempDataFolder dir;
  const auto log = dir.file("service.log");
  AppendToFile(log, "[2025-03-07 08:00:00] before\n");
  ServiceLogFollower follower(dir.path());
  follower.skipExisting();

  // 3 MiB of numbered lines of 100 bytes each, in one go.
  const int count = 3 * (1 << 20) / 100;
  std::string flood;
  for (int i = 0; i < count; ++i) {
    std::string line = "[2025-03-07 08:00:01] " + std::to_string(i) + " ";
    line.resize(99, 'f');
    flood += line + "\n";
  }
  AppendToFile(log, flood);

  const std::vector<ServiceLogLine> lines = follower.readNewLines();
  ASSERT_GT(lines.size(), 2u);
  EXPECT_TRUE(lines.front().skipped);
  // Then only whole lines, the newest ones, ending with the last.
  const int64_t kept = static_cast<int64_t>(lines.size()) - 1;
  EXPECT_LE(kept * 100, kServiceLogFollowBytes);
  EXPECT_GE(kept * 100, kServiceLogFollowBytes - 100);
  for (int64_t i = 1; i <= kept; ++i) {
    const std::u16string number = U16(std::to_string(count - kept - 1 + i) + " ");
    ASSERT_TRUE(lines[static_cast<size_t>(i)].text.starts_with(number)) << i;
  }

  AppendToFile(log, "[2025-03-07 08:00:02] after\n");
  EXPECT_EQ(Shown(follower.readNewLines()), Lines{"08:00:02|after"});
}

}  // namespace
}  // namespace tk
