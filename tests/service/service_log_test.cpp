/*
 * Checks the service log writer through the files it leaves: the stamp and UTF-8 of each line, the
 * size at which service.log moves to service.log.1, whole lines under many threads, and silence
 * for a missing folder. Each test stamps from a FakeClock, so contents compare byte for byte, with
 * EOL as this OS's line end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "service/service_log.h"
#include "support/test_support.h"

namespace tk {
namespace {

// service.log's line end on this OS.
#ifdef _WIN32
#define EOL "\r\n"
#else
#define EOL "\n"
#endif

TEST(ServiceLog, LineFormatAndUtf8) {
  test::TempDataFolder dir;
  // The 999 milliseconds do not show: the stamp keeps whole seconds, so both lines read 08:15:00.
  test::FakeClock clock(MakeLocalDateTime(2025, 3, 7, 8, 15, 0, 999));
  WriteServiceLog(dir.path(), clock, u"Service started.");
  WriteServiceLog(dir.path(), clock, u"Salle des f\u00eates \u2013 \U0001F514");
  EXPECT_EQ(test::ReadFile(dir.file("service.log")),
            "[2025-03-07 08:15:00] Service started." EOL
            "[2025-03-07 08:15:00] Salle des f\xC3\xAAtes \xE2\x80\x93 \xF0\x9F\x94\x94" EOL);
}

TEST(ServiceLog, RotatesOnlyAboveOneMebibyte) {
  test::TempDataFolder dir;
  test::FakeClock clock;
  test::WriteFile(dir.file("service.log.1"), "older");
  test::WriteFile(dir.file("service.log"), std::string(kServiceLogRotateBytes, 'x'));
  // A file of exactly kServiceLogRotateBytes is not above the limit, so this line is appended and
  // service.log.1 keeps "older".
  WriteServiceLog(dir.path(), clock, u"at the limit");  // exactly 1 MiB: appended
  EXPECT_EQ(test::ReadFile(dir.file("service.log.1")), "older");
  const auto grown = std::filesystem::file_size(dir.file("service.log"));
  EXPECT_GT(grown, kServiceLogRotateBytes);

  WriteServiceLog(dir.path(), clock, u"fresh");  // above: moved aside first
  // The grown file took the place of the old service.log.1, so only one older file is kept.
  EXPECT_EQ(std::filesystem::file_size(dir.file("service.log.1")), grown);
  const std::string fresh = test::ReadFile(dir.file("service.log"));
  EXPECT_NE(fresh.find("] fresh" EOL), std::string::npos);
  EXPECT_EQ(fresh.find("at the limit"), std::string::npos);
}

TEST(ServiceLog, LinesFromManyThreadsStayWhole) {
  test::TempDataFolder dir;
  test::FakeClock clock;
  const std::u16string text(200, u'y');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) WriteServiceLog(dir.path(), clock, text);
    });
  }
  for (auto& t : threads) t.join();
  const std::string all = test::ReadFile(dir.file("service.log"));
  const std::string line = "[2025-01-06 08:00:00] " + std::string(200, 'y') + EOL;
  // 8 threads times 200 lines gives 1600 lines of equal length, so any interleaving shows up as a
  // mismatch at some multiple of the line length.
  ASSERT_EQ(all.size(), line.size() * 1600);
  for (size_t at = 0; at < all.size(); at += line.size()) {
    ASSERT_EQ(all.compare(at, line.size(), line), 0) << "torn line at " << at;
  }
}

TEST(ServiceLog, UnwritableFolderLosesTheLineQuietly) {
  test::TempDataFolder dir;
  test::FakeClock clock;
  WriteServiceLog(dir.file("missing"), clock, u"lost");
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
}  // namespace tk
