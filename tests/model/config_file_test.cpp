/*
 * Tests the JSON configuration file. It covers the exact saved layout, parsing with defaults for
 * missing or mistyped keys, the failure ending and broken copies kept aside for unreadable files,
 * creation of the data folder, and saves that survive links, named pipes and killed processes. It
 * also covers ConfigWatch's two-second change polling on a fake clock and the removal of old
 * temporary files left by interrupted saves. Parse and Load wrap the output parameters of
 * ParseConfig and LoadConfig into a Loaded. Each test works in a fresh TempDataFolder, where the
 * save and load functions use config.json.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "model/config_file.h"
#ifndef _WIN32
#include "platform/pipe_watchdog.h"
#endif
#include "support/test_support.h"

namespace tk {
namespace {

// Saved files begin with this UTF-8 byte-order mark.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// These are the exact bytes after the mark for no devices and the default schedule: two-space
// indents, LF endings, empty arrays closed on their own line, and a final newline.
constexpr std::string_view kDefaultFile = R"({
  "language": 0,
  "devices": [
  ],
  "schedules": [
    {
      "id": 1,
      "description": "",
      "status": "Active",
      "startDate": {
        "year": 0,
        "month": 0,
        "day": 0
      },
      "endDate": {
        "year": 0,
        "month": 0,
        "day": 0
      },
      "events": [
      ]
    }
  ]
}
)";

// OneDeviceConfig must serialize to exactly these bytes. Fields it never sets show their defaults
// here: minute 0, 3000 ms, bell 1, enabled.
constexpr std::string_view kOneDeviceFile = R"({
  "language": 0,
  "devices": [
    {
      "id": "R1",
      "description": "",
      "type": 2,
      "mode": 0,
      "ip": "192.168.1.50",
      "port": 502,
      "command": ""
    }
  ],
  "schedules": [
    {
      "id": 1,
      "description": "",
      "status": "Active",
      "startDate": {
        "year": 0,
        "month": 0,
        "day": 0
      },
      "endDate": {
        "year": 0,
        "month": 0,
        "day": 0
      },
      "events": [
        {
          "day": 1,
          "hour": 8,
          "minute": 0,
          "second": 0,
          "description": "Start",
          "deviceId": "R1",
          "durationMs": 3000,
          "bellNumber": 1,
          "enabled": true
        }
      ]
    }
  ]
}
)";

struct Loaded {
  bool ok = false;
  AppConfig config;
};

// ParseConfig fills the three AppConfig fields through output parameters. Its bool result goes
// into ok.
Loaded Parse(std::string_view bytes) {
  Loaded l;
  l.ok = ParseConfig(bytes, l.config.devices, l.config.schedules, l.config.language);
  return l;
}

Loaded Load() {
  Loaded l;
  l.ok = LoadConfig(l.config.devices, l.config.schedules, l.config.language);
  return l;
}

// This builds in code the configuration that kOneDeviceFile holds. The duration, bell number and
// enabled flag rely on BellEvent's defaults.
AppConfig OneDeviceConfig() {
  AppConfig c;
  Device d;
  d.id = u"R1";
  d.type = WaveshareRelay;
  d.ip = u"192.168.1.50";
  d.port = 502;
  c.devices.push_back(d);
  Schedule s = MakeDefaultSchedule();
  BellEvent e;
  e.day = 1;
  e.hour = 8;
  e.description = u"Start";
  e.deviceId = u"R1";
  s.events.push_back(e);
  c.schedules.push_back(s);
  return c;
}

// A failed load must return false and reset the outputs to no devices, language 0 and exactly one
// default schedule, whatever they held before.
bool IsFailureEnding(const Loaded& l) {
  return !l.ok && l.config.devices.empty() && l.config.language == 0 &&
         l.config.schedules == std::vector<Schedule>{MakeDefaultSchedule()};
}

// rfind with position 0 is a starts-with test on the file name.
std::vector<std::string> BrokenCopies(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("config.json.broken-", 0) == 0) names.push_back(n);
  }
  return names;
}

TEST(ConfigFile, SavedBytesMatchTheLayoutExactly) {
  test::TempDataFolder dir;
  ASSERT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  EXPECT_EQ(test::ReadFile(dir.file("config.json")), std::string(kBom) + std::string(kDefaultFile));

  const AppConfig c = OneDeviceConfig();
  ASSERT_TRUE(SaveConfig(c.language, c.devices, c.schedules));
  EXPECT_EQ(test::ReadFile(dir.file("config.json")),
            std::string(kBom) + std::string(kOneDeviceFile));
}

TEST(ConfigFile, SeveralObjectsAndStatusesAreLaidOutAsWritten) {
  AppConfig c = OneDeviceConfig();
  c.devices.push_back(c.devices[0]);
  c.schedules[0].status = 7;  // unknown statuses are written as Active
  c.schedules.push_back(c.schedules[0]);
  c.schedules[1].status = Period;
  c.schedules[1].id = 2;
  const std::string text = SerializeConfig(2, c.devices, c.schedules);
  // Consecutive devices are separated by "},\n    {" with no blank line between them.
  EXPECT_NE(text.find("      \"command\": \"\"\n    },\n    {\n      \"id\": \"R1\""),
            std::string::npos);
  EXPECT_NE(text.find("\"status\": \"Active\""), std::string::npos);
  EXPECT_NE(text.find("\"status\": \"Period\""), std::string::npos);
  EXPECT_NE(text.find("  \"language\": 2,\n"), std::string::npos);
  // Lines end in LF only.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const Loaded back = Parse(text);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.config.schedules[0].status, Active);
  EXPECT_EQ(back.config.schedules[1].status, Period);
}

TEST(ConfigFile, RoundTripKeepsEveryFieldAndAwkwardText) {
  test::TempDataFolder dir;
  AppConfig c = OneDeviceConfig();
  c.language = 1;
  // The description mixes quotes, a newline, a tab, non-ASCII and non-BMP characters and a
  // backslash. Together with the control characters, negative duration and INT32_MIN below, the
  // test checks that every value comes back unchanged.
  c.devices[0].description = u"Hall \"A\"\nline\t\u00e9\u20ac\U0001F514\\";
  c.devices[0].mode = Host;
  c.devices[0].port = 65535;
  c.devices[0].command = u"FF:01";
  c.schedules[0].description = u"\u0001\u001f/";
  c.schedules[0].startDate = {2024, 9, 1};
  c.schedules[0].endDate = {2025, 6, 30};
  c.schedules[0].status = Period;
  c.schedules[0].events[0].enabled = false;
  c.schedules[0].events[0].durationMs = -5;
  c.schedules[0].events[0].bellNumber = INT32_MIN;
  Schedule other;
  other.id = 9;
  other.status = Inactive;
  c.schedules.push_back(other);
  ASSERT_TRUE(SaveConfig(c.language, c.devices, c.schedules));
  const Loaded back = Load();
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.config, c);
  // Special characters are written as JSON escapes, not raw.
  EXPECT_NE(test::ReadFile(dir.file("config.json")).find(R"(Hall \"A\"\nline\t)"),
            std::string::npos);
}

TEST(ConfigFile, MissingKeysTakeTheirDefaults) {
  // Every key here is missing or mistyped. The port 70000 is out of range and the port "502" is a
  // string. The item 5 is not an object, the status is lowercase and startDate is a number. The
  // event "x" is not an object, enabled is the number 1 and durationMs is 1.9.
  const Loaded l = Parse(R"({"devices": [{"port": 70000}, {"port": "502"}, 5, {"type": 1}],
    "schedules": [{"id": 3, "status": "period", "startDate": 4,
                   "events": [{"day": 2}, "x", {"hour": 7, "enabled": 1, "durationMs": 1.9}]}],
    "language": 4294967298})");
  ASSERT_TRUE(l.ok);
  // 4294967298 is 2^32 + 2.
  EXPECT_EQ(l.config.language, 2);  // low 32 bits
  ASSERT_EQ(l.config.devices.size(), 3u);  // the non-object item is skipped
  // 70000 - 65536 = 4464, the low 16 bits.
  EXPECT_EQ(l.config.devices[0].port, 4464);
  EXPECT_EQ(l.config.devices[1].port, 0);
  EXPECT_EQ(l.config.devices[2].type, SymcodBridgeIp);
  EXPECT_EQ(l.config.devices[2].id, u"");
  ASSERT_EQ(l.config.schedules.size(), 1u);  // no default schedule is added by the loader
  const Schedule& s = l.config.schedules[0];
  EXPECT_EQ(s.id, 3);
  EXPECT_EQ(s.status, Active);  // statuses compare case-sensitively
  EXPECT_EQ(s.startDate, Date{});
  ASSERT_EQ(s.events.size(), 2u);
  const BellEvent& e = s.events[0];
  EXPECT_EQ(e.day, 2);
  EXPECT_EQ(e.hour, 0);
  EXPECT_EQ(e.minute, 0);
  EXPECT_EQ(e.durationMs, 3000);
  EXPECT_EQ(e.bellNumber, 1);
  EXPECT_TRUE(e.enabled);
  EXPECT_EQ(s.events[1].hour, 7);
  EXPECT_TRUE(s.events[1].enabled);  // the number 1 is not a boolean
  // 1.9 is truncated to 1.
  EXPECT_EQ(s.events[1].durationMs, 1);
}

TEST(ConfigFile, AFileWithoutSchedulesGetsTheDefaultOne) {
  // An empty array, a non-array and a missing key all get the default schedule, and the parse
  // still succeeds.
  for (std::string_view text : {R"({"schedules": []})", R"({"schedules": 3})", "{}"}) {
    const Loaded l = Parse(text);
    EXPECT_TRUE(l.ok) << text;
    EXPECT_EQ(l.config.schedules, std::vector<Schedule>{MakeDefaultSchedule()}) << text;
  }
}

TEST(ConfigFile, ByteOrderMarkIsOptional) {
  const std::string text(kOneDeviceFile);
  EXPECT_EQ(Parse(text).config, Parse(std::string(kBom) + text).config);
  EXPECT_EQ(Parse(text).config, OneDeviceConfig());
}

TEST(ConfigFile, UnreadableFilesTakeTheFailureEndingAndAreKeptAside) {
  const struct {
    const char* what;
    std::string bytes;
    bool keptAside;
  } cases[] = {
      {"empty", "", false},
      {"only a byte-order mark", std::string(kBom), false},
      {"array root", "[{\"language\": 1}]", true},
      {"truncated", std::string(kOneDeviceFile.substr(0, 300)), true},
      {"not UTF-8", "\xFF\xFE{\x00\"\x00", true},
      {"hostile nesting", std::string(100000, '['), true},
      {"trailing comma", "{\"language\": 1,}", true},
  };
  for (const auto& c : cases) {
    test::TempDataFolder dir;
    test::WriteFile(dir.file("config.json"), c.bytes);
    // The outputs start out non-default, so the failure ending must overwrite them.
    std::vector<Device> devices(3);
    std::vector<Schedule> schedules(4);
    int32_t language = 2;
    const bool ok = LoadConfig(devices, schedules, language);
    EXPECT_TRUE(IsFailureEnding({ok, {language, devices, schedules}})) << c.what;
    const auto copies = BrokenCopies(dir.path());
    ASSERT_EQ(copies.size(), c.keptAside ? 1u : 0u) << c.what;
    if (c.keptAside) {
      EXPECT_EQ(test::ReadFile(dir.file(copies[0])), c.bytes) << c.what;
      // Loading the same broken file again does not pile up copies.
      LoadConfig(devices, schedules, language);
      EXPECT_EQ(BrokenCopies(dir.path()).size(), 1u) << c.what;
      // The next save replaces config.json; the operator's text survives beside it.
      ASSERT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
      EXPECT_EQ(test::ReadFile(dir.file(copies[0])), c.bytes) << c.what;
    }
  }
}

TEST(ConfigFile, MissingFileOrFolder) {
  test::TempDataFolder dir;
  EXPECT_TRUE(IsFailureEnding(Load()));
  // With no file there is no write time to report.
  EXPECT_FALSE(QueryConfigWriteTime().has_value());
  // The data folder is created on demand, nested levels included.
  test::ScopedEnv nested("TOLLKEEPER_DATA_DIR", (dir.path() / "a" / "b").string().c_str());
  EXPECT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a" / "b" / "config.json"));
}

TEST(ConfigFile, UnusableDataFolder) {
  test::TempDataFolder dir;
  test::WriteFile(dir.file("plain-file"), "x");
  // No folder can be created beneath a regular file, so the save fails and the load takes the
  // failure ending.
  test::ScopedEnv underAFile("TOLLKEEPER_DATA_DIR",
                             (dir.path() / "plain-file" / "sub").string().c_str());
  EXPECT_FALSE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  EXPECT_TRUE(IsFailureEnding(Load()));
  EXPECT_FALSE(QueryConfigWriteTime().has_value());
}

TEST(ConfigFile, FailedSaveLeavesThePreviousFile) {
  test::TempDataFolder dir;
  // A non-empty folder named config.json cannot be replaced by a file.
  std::filesystem::create_directory(dir.file("config.json"));
  test::WriteFile(dir.file("config.json") / "keep", "data");
  EXPECT_FALSE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  EXPECT_EQ(test::ReadFile(dir.file("config.json") / "keep"), "data");
  EXPECT_TRUE(IsFailureEnding(Load()));
}

#ifndef _WIN32  // named pipes, symbolic links, fork and POSIX environment
TEST(ConfigFile, ANamedPipeInPlaceOfTheFileIsAFailedLoad) {
  test::TempDataFolder dir;
  // A load must not block waiting for a writer on the pipe, and a pipe is not copied aside as
  // broken.
  ASSERT_EQ(::mkfifo(dir.file("config.json").c_str(), 0600), 0);
  Loaded loaded;
  ASSERT_TRUE(test::ReturnsWithoutWaitingOn(dir.file("config.json"), [&] { loaded = Load(); }))
      << "loading waited for a writer";
  EXPECT_TRUE(IsFailureEnding(loaded));
  EXPECT_TRUE(BrokenCopies(dir.path()).empty());
  // The next save puts a file in its place.
  ASSERT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  EXPECT_TRUE(Load().ok);
}
#endif

#ifndef _WIN32  // named pipes, symbolic links, fork and POSIX environment
// The data folder is writable by every operator of the group: a link planted under the name
// must not let a save overwrite whatever it points at.
TEST(ConfigFile, SaveReplacesALinkInsteadOfWritingThroughIt) {
  test::TempDataFolder dir;
  test::TempDataFolder elsewhere;
  test::WriteFile(elsewhere.file("profile"), "someone's file");
  // The link points into another folder. After the save, config.json must be a regular file and
  // the link's target must be unchanged.
  std::filesystem::create_symlink(elsewhere.file("profile"), dir.file("config.json"));
  setenv("TOLLKEEPER_DATA_DIR", dir.path().c_str(), 1);
  ASSERT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  EXPECT_EQ(test::ReadFile(elsewhere.file("profile")), "someone's file");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("config.json")));
  EXPECT_TRUE(Load().ok);
}
#endif

TEST(ConfigWatch, SeesOtherWritersButNotItsOwnAndChecksEveryTwoSeconds) {
  test::TempDataFolder dir;
  test::FakeClock clock;
  ConfigWatch watch;
  // The first check finds no file and reports no change.
  EXPECT_FALSE(watch.CheckChanged(clock));  // no file: nothing to report

  FileStamp own;
  ASSERT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}, &own));
  // Remembering the stamp of its own save keeps the next check from reporting it.
  watch.Remember(own);
  clock.AdvanceMonotonic(2001);
  EXPECT_FALSE(watch.CheckChanged(clock));

  // Another process rewrites the file: seen at the next check, and only once.
  ASSERT_TRUE(WriteFileAtomically(dir.file("config.json"), "{}"));
  // Only 2000 ms have passed since the last check, so the file is not looked at yet. One more
  // millisecond lets it look.
  clock.AdvanceMonotonic(2000);
  EXPECT_FALSE(watch.CheckChanged(clock)) << "checked again before 2000 ms had passed";
  clock.AdvanceMonotonic(1);
  EXPECT_TRUE(watch.CheckChanged(clock));
  clock.AdvanceMonotonic(2001);
  EXPECT_FALSE(watch.CheckChanged(clock));

  // A modification time set back counts as a change too.
  const auto path = dir.file("config.json");
  // Setting the modification time back 24 hours must still differ from the remembered stamp.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                             std::chrono::hours(24));
  clock.AdvanceMonotonic(2001);
  EXPECT_TRUE(watch.CheckChanged(clock));

  // A deleted file is not a change; the engine keeps what it has.
  std::filesystem::remove(path);
  clock.AdvanceMonotonic(2001);
  EXPECT_FALSE(watch.CheckChanged(clock));
}

TEST(ConfigWatch, CounterWrapAround) {
  test::TempDataFolder dir;
  test::FakeClock clock;
  // The counter starts 500 ms below the 32-bit limit.
  clock.AdvanceMonotonic(UINT32_MAX - 500);
  ConfigWatch watch;
  ASSERT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  EXPECT_TRUE(watch.CheckChanged(clock));  // the first check always looks
  ASSERT_TRUE(WriteFileAtomically(dir.file("config.json"), "{ }"));
  // The counter crosses zero, but the test expects the elapsed time to count as 1000 ms, under the
  // 2000 ms interval. Adding 1001 more makes 2001.
  clock.AdvanceMonotonic(1000);  // wraps past zero
  EXPECT_FALSE(watch.CheckChanged(clock));
  clock.AdvanceMonotonic(1001);
  EXPECT_TRUE(watch.CheckChanged(clock));
}

#ifndef _WIN32  // named pipes, symbolic links, fork and POSIX environment
// A process killed at any moment while saving must leave a config.json that loads: either the
// previous version or the new one, never a torn file.
TEST(ConfigFile, KillingASaverNeverLeavesATornFile) {
  test::TempDataFolder dir;
  // A fixed seed makes the kill delays repeat from run to run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child runs the program named by TK_SAVE_LOOP_EXE. It reaches _exit(127) only if exec
      // fails.
      execl(TK_SAVE_LOOP_EXE, TK_SAVE_LOOP_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    // Each kill comes after 2 to about 32 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!std::filesystem::exists(dir.file("config.json"))) continue;  // killed before the first
    const Loaded l = Load();
    ASSERT_TRUE(l.ok) << "round " << round;
    // A non-empty device list shows the file was loaded, not replaced by the failure ending.
    ASSERT_FALSE(l.config.devices.empty()) << "round " << round;
  }
  // No load ever found a torn file, so nothing was copied aside as broken.
  EXPECT_TRUE(BrokenCopies(dir.path()).empty());
}

std::vector<std::filesystem::path> TemporaryFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(".config.json.tmp-")) found.push_back(e.path());
  }
  return found;
}

// The time is set to now minus age, so a negative age dates the file in the future.
void SetAge(const std::filesystem::path& path, std::chrono::minutes age) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

// The leftovers of real saves killed before their rename are recognised, but only removed once
// they are old: until then they may belong to a save in progress in the other process.
TEST(StaleTemporaryFiles, KilledSavesLeftoversGoOnceOld) {
  test::TempDataFolder dir;
  // The loop stops at the first round that leaves a leftover, or after 20 rounds.
  for (int round = 0; round < 20 && TemporaryFiles(dir.path()).empty(); ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl(TK_SAVE_LOOP_EXE, TK_SAVE_LOOP_EXE, static_cast<char*>(nullptr));
      _exit(127);
    }
    // Killed the moment a save is seen under way, however slowly this build starts.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop spins until a temporary file appears, so the kill lands during a save.
    while (TemporaryFiles(dir.path()).empty() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::yield();
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  const std::vector<std::filesystem::path> leftovers = TemporaryFiles(dir.path());
  ASSERT_FALSE(leftovers.empty()) << "no save was ever killed before its rename";
  const bool hadConfig = std::filesystem::exists(dir.file("config.json"));

  // Fresh leftovers may belong to a save still in progress, so none are removed.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 0);
  EXPECT_EQ(TemporaryFiles(dir.path()).size(), leftovers.size());
  // Aging each leftover one minute past the threshold makes it removable.
  for (const auto& path : leftovers) SetAge(path, std::chrono::minutes(kStaleTemporaryMinutes + 1));
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), static_cast<int32_t>(leftovers.size()));
  EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  EXPECT_EQ(std::filesystem::exists(dir.file("config.json")), hadConfig);
}
#endif

#ifndef _WIN32  // named pipes, symbolic links, fork and POSIX environment
TEST(StaleTemporaryFiles, OnlyOldTemporaryFilesOfSavesAreRemoved) {
  enum Kind { File, Folder, Link };
  struct Case {
    const char* name;
    int ageMinutes;  // negative: dated in the future
    Kind kind;
    bool removed;
  };
  // Only the first two cases, regular files older than the threshold named with a .tmp- suffix of
  // two numeric parts, are removed. The others differ in age, leading dot, name part, trailing
  // text, file type or folder.
  const Case cases[] = {
      {".config.json.tmp-12-34", kStaleTemporaryMinutes + 1, File, true},
      {".config.json.broken-20250106-080000.tmp-12-34", 60 * 24, File, true},
      {".config.json.tmp-12-35", kStaleTemporaryMinutes - 1, File, false},
      {".config.json.tmp-12-36", -60, File, false},
      {"config.json", 60 * 24, File, false},
      {"config.json.tmp-12-37", 60 * 24, File, false},
      {".tmp-12-38", 60 * 24, File, false},
      {".config.json.tmp-12-", 60 * 24, File, false},
      {".config.json.tmp-x-39", 60 * 24, File, false},
      {".config.json.tmp-12-40.bak", 60 * 24, File, false},
      {".config.json.tmp-12-41", 60 * 24, Folder, false},
      {".config.json.tmp-12-42", 60 * 24, Link, false},
      {"logs/.service.log.tmp-12-43", 60 * 24, File, false},  // subfolders are not looked into
  };
  test::TempDataFolder dir;
  std::filesystem::create_directory(dir.file("logs"));
  test::WriteFile(dir.file("link-target"), "x");
  // The link target is aged too, so only the link's own kind decides its case.
  SetAge(dir.file("link-target"), std::chrono::minutes(60 * 24));
  for (const Case& c : cases) {
    const std::filesystem::path path = dir.file(c.name);
    if (c.kind == File) test::WriteFile(path, "x");
    if (c.kind == Folder) std::filesystem::create_directory(path);
    if (c.kind == Link) std::filesystem::create_symlink("link-target", path);
    // last_write_time follows links, so links are not aged through it.
    if (c.kind != Link) SetAge(path, std::chrono::minutes(c.ageMinutes));
  }
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 2);
  for (const Case& c : cases) {
    // symlink_status does not follow the link, so a kept link counts as existing even if its
    // target changes.
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(dir.file(c.name))),
              c.removed)
        << c.name;
  }
  // A missing folder removes nothing and returns 0.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.file("missing")), 0);
}
#endif

}  // namespace
}  // namespace tk
