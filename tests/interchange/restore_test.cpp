/*
 * Tests how a backup archive is read back for a restore, which archives are refused and how a
 * refusal reads, and how the current configuration is copied aside before it is replaced.
 * RestoreTest fills a temporary data folder with a serialized configuration and two logs, then
 * writes its backup with writeBackup; most tests read that archive or a variant derived from it.
 * Variants that other archive programs would produce are made by Python's zipfile, with
 * kZipHelpers run ahead of a short script, and those tests skip when the interpreter is absent.
 * ExpectRefusals runs a table of cases against one archive path and rebuilds the file for each
 * case.
 */
#include "interchange/restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "event_helpers.h"
#include "catalog/catalog.h"
#include "interchange/backup.h"
#include "model/config_file.h"
#include "model/text.h"
#include "subprocess.h"
#include "support/test_support.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// An absolute path, checked by HavePython and run by RunZipScript, so the skip check and the run
// concern the same interpreter.
constexpr const char* kPython = "/usr/bin/python3";

// Helpers for the archives an archive program would make. rezip copies every entry deflated,
// renamed by `rename`, with an entry for each folder as archive programs add them.
// set_declared_size rewrites an entry's uncompressed size in its local header and in the
// central directory alike, so the two still agree.
constexpr const char* kZipHelpers = R"(
import struct, sys, zipfile

def rezip(src, dst, rename=lambda name: name):
    with zipfile.ZipFile(src) as old, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as new:
        folders = set()
        for info in old.infolist():
            name = rename(info.filename)
            parts = name.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                folder = "/".join(parts[:i]) + "/"
                if folder not in folders:
                    folders.add(folder)
                    new.writestr(folder, b"")
            new.writestr(name, old.read(info))
    with zipfile.ZipFile(dst) as check:
        assert any(i.compress_type == zipfile.ZIP_DEFLATED for i in check.infolist())

def set_declared_size(path, name, size):
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as z:
        struct.pack_into("<I", data, z.getinfo(name).header_offset + 22, size)
    at = struct.unpack_from("<I", data, len(data) - 22 + 16)[0]
    while data[at:at + 4] == b"PK\x01\x02":
        n, m, k = struct.unpack_from("<HHH", data, at + 28)
        if data[at + 46:at + 46 + n].decode() == name:
            struct.pack_into("<I", data, at + 24, size)
        at += 46 + n + m + k
    open(path, "wb").write(data)

CONFIG = "\ufeff{\n  \"language\": 1\n}\n".encode()

def zeros_with_declared_size(path, size):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("config.json", CONFIG)
        z.writestr("zeros", bytes(1 << 20))
    set_declared_size(path, "zeros", size)
)";

bool HavePython() {
  return test::HaveProgram(kPython);
}

// Runs kZipHelpers followed by `script`, which finds `args` in sys.argv[1:].
void RunZipScript(const std::string& script, std::vector<std::string> args) {
  // The helpers are prepended so the script can call rezip and the size setters. With -c, Python
  // puts "-c" in sys.argv[0], which is why the script's arguments start at sys.argv[1].
  std::vector<std::string> argv = {kPython, "-c", std::string(kZipHelpers) + script};
  for (std::string& arg : args) argv.push_back(std::move(arg));
  const test::ProcessResult run = test::RunProcess(argv, 60);
  // A failed script, including a failed assert inside rezip, fails here with Python's output. This
  // assertion only returns from the helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(run.exitCode, 0) << run.output;
}

// The two ids are the ones the sample events ring. The two devices fill different fields (address
// and port against mode and port), so a round trip that drops either kind of field shows up in the
// whole-vector comparison.
std::vector<Device> SampleDevices() {
  Device relay;
  relay.id = u"R1";
  relay.description = u"Relais du hall";
  relay.type = WaveshareRelay;
  relay.ip = u"192.168.1.20";
  relay.port = 502;
  Device host;
  host.id = u"0012";
  host.description = u"Bridge";
  host.type = SymcodBridgeIp;
  host.mode = Host;
  host.port = 4001;
  return {relay, host};
}

// Three events in the default schedule and two in the dated one make the five that
// ExpectSampleConfiguration expects from eventCount.
std::vector<Schedule> SampleSchedules() {
  Schedule normal = MakeDefaultSchedule();
  normal.events = {MakeEvent(1, 8, 0, 0, u"R1", u"Start of classes"),
                   MakeEvent(1, 10, 15, 0, u"R1", u"R\u00E9cr\u00E9ation", 5000, 2),
                   MakeEvent(5, 16, 30, 0, u"0012", u"End", 3000, 1, false)};
  // A Period schedule with a start and an end date, so status and dates must round-trip along with
  // the events.
  Schedule exams;
  exams.id = 2;
  exams.description = u"Exams";
  exams.status = Period;
  exams.startDate = {2025, 6, 2};
  exams.endDate = {2025, 6, 27};
  exams.events = {MakeEvent(2, 9, 0, 0, u"R1", u"Exam start"),
                  MakeEvent(2, 12, 0, 0, u"R1", u"Exam end")};
  return {normal, exams};
}

// A data folder as the program leaves it, with its backup made by writeBackup.
class RestoreTest : public ::testing::Test {
 protected:
  // The configuration bytes are kept so that a reading can be compared byte for byte. The two
  // logs, one at the top and one in a subfolder, give the backup entries besides config.json. The
  // ASSERT on writeBackup ends the test before any reading when the backup cannot be made.
  void SetUp() override {
    configBytes_ = SerializeConfig(1, SampleDevices(), SampleSchedules());
    test::WriteFile(data_.file("config.json"), configBytes_);
    // RefusesFilesThatAreNoReadableBackup asserts that this exact line appears in the backup's raw
    // bytes, then flips a bit inside it.
    test::WriteFile(data_.file("service.log"), "[2025-01-06 08:00:00] bell R1\n");
    fs::create_directory(data_.file("logs"));
    test::WriteFile(data_.file("logs") / "service.log.1", "[2025-01-05 08:00:00] bell R1\n");
    ASSERT_TRUE(writeBackup(data_.path(), backup(), clock_));
  }

  fs::path backup() const { return work_.file("backup.zip"); }
  fs::path work(std::string_view name) const { return work_.file(name); }

  // The problem is asserted first, so nothing else is compared for a refused reading, and its
  // message is printed with the failure. A good reading returns the raw configuration bytes
  // together with the parsed language, devices and schedules, and its problem text is empty.
  void ExpectSampleConfiguration(const BackupReading& reading) const {
    ASSERT_EQ(reading.problem, RestoreProblem::None)
        << test::Printable(restoreProblemText(reading));
    EXPECT_EQ(reading.configBytes, configBytes_);
    EXPECT_EQ(reading.language, 1);
    EXPECT_EQ(reading.devices, SampleDevices());
    EXPECT_EQ(reading.schedules, SampleSchedules());
    EXPECT_EQ(reading.eventCount(), 5);
    EXPECT_EQ(restoreProblemText(reading), u"");
  }

  // writeBackup receives this fixed time instead of the real clock.
  test::FakeClock clock_{MakeLocalDateTime(2025, 1, 6, 8, 0, 0)};
  test::TempDataFolder data_;
  test::TempDataFolder work_;
  std::string configBytes_;
};

TEST_F(RestoreTest, OwnBackupReadsBackExactly) {
  ExpectSampleConfiguration(readBackupArchive(backup()));
}

// Each case rewrites our backup the way another archive program might: deflated with an entry per
// folder, with the root folder prefix dropped so that entries sit at the top, or with backslash
// separators. The C++ literal '\\\\' reaches Python as '\\', which is a single backslash. Every
// case must read back the same configuration as our own archive.
TEST_F(RestoreTest, ArchiveProgramCopiesReadBackAlike) {
  if (!HavePython()) GTEST_SKIP() << kPython << " is not installed";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"deflated, with folder entries", "rezip(sys.argv[1], sys.argv[2])"},
      {"re-rooted at the top level",
       "rezip(sys.argv[1], sys.argv[2], lambda n: n.removeprefix('Tollkeeper/'))"},
      {"backslashes between folders",
       "rezip(sys.argv[1], sys.argv[2], lambda n: n.replace('/', '\\\\'))"},
      // A stray config.json at the top does not win over the backup's own.
      {"both names present",
       "rezip(sys.argv[1], sys.argv[2])\n"
       "with zipfile.ZipFile(sys.argv[2], 'a') as z: z.writestr('config.json', 'not json')"},
  };
  for (const auto& [what, script] : cases) {
    SCOPED_TRACE(what);
    const fs::path copy = work("copy.zip");
    // Each case starts without the copy written by the previous case.
    fs::remove(copy);
    // Stops the loop when the script failed, so a missing copy is not read as a refusal.
    ASSERT_NO_FATAL_FAILURE(RunZipScript(script, {backup().string(), copy.string()}));
    ExpectSampleConfiguration(readBackupArchive(copy));
  }
}

// One refusal case holds four things: a label for the trace, a function that builds the file at
// the given path, the expected problem, and the expected entry name. The entry name is empty when
// the problem concerns no single entry.
struct Refusal {
  const char* what;
  std::function<void(const fs::path& archive)> make;
  RestoreProblem problem;
  std::string entryName;
};

void ExpectRefusals(const std::vector<Refusal>& cases, const fs::path& archive) {
  for (const Refusal& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    std::error_code ec;
    // remove_all also clears the folder that one case creates. The error_code form keeps a failed
    // removal from throwing before the next case.
    fs::remove_all(archive, ec);
    ASSERT_NO_FATAL_FAILURE(refusal.make(archive));
    const BackupReading reading = readBackupArchive(archive);
    EXPECT_EQ(reading.problem, refusal.problem);
    EXPECT_EQ(reading.entryName, refusal.entryName);
    // A refusal hands nothing on that a caller could apply by mistake.
    EXPECT_TRUE(reading.configBytes.empty());
    EXPECT_TRUE(reading.devices.empty());
    EXPECT_TRUE(reading.schedules.empty());
    const std::u16string text = restoreProblemText(reading);
    EXPECT_FALSE(text.empty());
    // When an entry is named, the message must show it between curly quotation marks, converted
    // from the UTF-8 bytes of entryName.
    if (!refusal.entryName.empty()) {
      EXPECT_NE(text.find(u"\u201C" + Utf8ToUtf16(refusal.entryName) + u"\u201D"),
                std::u16string::npos)
          << test::Printable(text);
    }
  }
}

// Builds an archive with our own writer holding only the given entries, so content rules can be
// tested without other programs.
void WriteOwnArchive(const fs::path& path,
                     const std::vector<std::pair<std::u16string, std::string>>& entries) {
  BackupArchive archive;
  for (const auto& [name, bytes] : entries) archive.addFile(name, bytes);
  ASSERT_TRUE(archive.writeTo(path));
}

// A missing path and a folder both fail at opening. Dropping the last 30 bytes cuts into the
// end-of-central-directory record that closes a zip file, so that file, like text or an empty
// file, reads as no archive.
TEST_F(RestoreTest, RefusesFilesThatAreNoReadableBackup) {
  const std::string good = test::ReadFile(backup());
  const std::string log = "[2025-01-06 08:00:00] bell R1\n";
  // The CRC case edits the log text in place. That works only if the log is stored uncompressed
  // and therefore appears verbatim.
  ASSERT_NE(good.find(log), std::string::npos);
  ExpectRefusals(
      {
          {"missing", [](const fs::path&) {}, RestoreProblem::CannotOpen, ""},
          {"a folder", [](const fs::path& p) { fs::create_directory(p); },
           RestoreProblem::CannotOpen, ""},
          {"a text file", [](const fs::path& p) { test::WriteFile(p, "Not an archive.\n"); },
           RestoreProblem::NotAnArchive, ""},
          {"an empty file", [](const fs::path& p) { test::WriteFile(p, ""); },
           RestoreProblem::NotAnArchive, ""},
          {"cut short",
           [&](const fs::path& p) { test::WriteFile(p, good.substr(0, good.size() - 30)); },
           RestoreProblem::NotAnArchive, ""},
          {"no config.json",
           [](const fs::path& p) {
             // Only a log under the root folder, so there is no configuration at the root or at
             // the top level.
             WriteOwnArchive(p, {{u"Tollkeeper/service.log", "x"}});
           },
           RestoreProblem::NoConfig, ""},
          {"config.json elsewhere than at the root or the top",
           [](const fs::path& p) {
             // A configuration exists, but under a folder that is neither the backup's root nor
             // the top level.
             WriteOwnArchive(p, {{u"Other/config.json", "{}"}});
           },
           RestoreProblem::NoConfig, ""},
          {"config.json that is no configuration",
           [](const fs::path& p) {
             // Truncated JSON gives InvalidConfig rather than NoConfig, because the entry was
             // found but does not parse.
             WriteOwnArchive(p, {{u"Tollkeeper/config.json", "[1, 2"}});
           },
           RestoreProblem::InvalidConfig, ""},
          // The log is not needed for the restore, yet a backup with a damaged entry is refused.
          {"CRC mismatch in a stored entry",
           [&](const fs::path& p) {
             std::string bytes = good;
             // Flips the lowest bit of the byte five characters into the log line. Sizes and
             // headers stay intact, so only the CRC stored for the entry disagrees with its data.
             bytes[bytes.find(log) + 5] ^= 0x01;
             test::WriteFile(p, bytes);
           },
           RestoreProblem::DamagedEntry, "Tollkeeper/service.log"},
      },
      work("refused.zip"));
}

// Archives made by Python with unsafe names, a duplicate configuration, false declared sizes or
// broken deflate data, each refused with its own problem. The zeros entry holds 1 << 20 = 1048576
// zero bytes, so a declared size of 1000 is exceeded and a declared size of 1048577 is never
// reached.
TEST_F(RestoreTest, RefusesHostileAndDamagedArchivesFromOtherPrograms) {
  if (!HavePython()) GTEST_SKIP() << kPython << " is not installed";
  const auto script = [this](std::string body) {
    return [this, body](const fs::path& p) { RunZipScript(body, {backup().string(), p.string()}); };
  };
  // name is a Python literal, quotes included. It names an entry with content 'x' that is appended
  // after the rezip.
  const auto withEntry = [&](const std::string& name) {
    return script(
        "rezip(sys.argv[1], sys.argv[2])\n"
        "with zipfile.ZipFile(sys.argv[2], 'a') as z: z.writestr(" +
        name + ", 'x')");
  };
  // In the backslash case, '\\\\' in C++ is '\\' in Python, one backslash in the entry name, as
  // the expected name shows. A second config.json under the root is refused as NotAnArchive with
  // no entry named. The nine pieces are each declared 120 << 20 = 125829120 bytes, 1132462080
  // bytes together, and the refusal names no entry.
  ExpectRefusals(
      {
          {"climbs out", withEntry("'../escape.txt'"), RestoreProblem::UnsafePath, "../escape.txt"},
          {"absolute", withEntry("'/etc/x'"), RestoreProblem::UnsafePath, "/etc/x"},
          {"climbs out from inside", withEntry("'Tollkeeper/../../x'"), RestoreProblem::UnsafePath,
           "Tollkeeper/../../x"},
          {"climbs out with backslashes", withEntry("'Tollkeeper\\\\..\\\\x'"),
           RestoreProblem::UnsafePath, "Tollkeeper\\..\\x"},
          {"drive letter", withEntry("'C:x'"), RestoreProblem::UnsafePath, "C:x"},
          {"config.json twice", withEntry("'Tollkeeper/config.json'"), RestoreProblem::NotAnArchive,
           ""},
          // Declared sizes decide before anything is inflated; the data here is tiny.
          {"an entry over the limit",
           script("rezip(sys.argv[1], sys.argv[2])\n"
                  "set_declared_size(sys.argv[2], 'Tollkeeper/service.log', " +
                  std::to_string(kMaxRestoreEntryBytes + 1) + ")"),
           RestoreProblem::OversizedEntry, "Tollkeeper/service.log"},
          {"entries over the limit together",
           script("with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.writestr('config.json', CONFIG)\n"
                  "    for n in range(9): z.writestr(f'piece{n}', 'x')\n"
                  "for n in range(9): set_declared_size(sys.argv[2], f'piece{n}', 120 << 20)"),
           RestoreProblem::OversizedArchive, ""},
          // libzip checks the CRC but not the inflated length against the header: the reader
          // counts, and stops one byte past the declared size.
          {"more data than declared", script("zeros_with_declared_size(sys.argv[2], 1000)"),
           RestoreProblem::DamagedEntry, "zeros"},
          {"less data than declared",
           script("zeros_with_declared_size(sys.argv[2], (1 << 20) + 1)"),
           RestoreProblem::DamagedEntry, "zeros"},
          {"corrupt deflate data",
           script("with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.writestr('config.json', CONFIG)\n"
                  "    z.writestr('text', ' '.join(str(i) for i in range(5000)))\n"
                  "data = bytearray(open(sys.argv[2], 'rb').read())\n"
                  "with zipfile.ZipFile(sys.argv[2]) as z: info = z.getinfo('text')\n"
                  "data[info.header_offset + 30 + len('text') + 100] ^= 0x55\n"
                  "open(sys.argv[2], 'wb').write(data)"),
           RestoreProblem::DamagedEntry, "text"},
      },
      work("refused.zip"));
}

// The entry name holds UTF-8 accented letters and a newline. The message shows the letters and
// puts a question mark in place of the newline, first in English and then in French.
TEST(RestoreProblemText, QuotesTheEntryWithoutItsControlCharactersInTheLanguage) {
  BackupReading reading;
  reading.problem = RestoreProblem::UnsafePath;
  reading.entryName = "../\xC3\xA9t\xC3\xA9\n.txt";
  EXPECT_EQ(restoreProblemText(reading),
            u"The entry \u201C../\u00E9t\u00E9?.txt\u201D in the archive points outside its "
            u"folder, so the archive is not trusted.");
  setCurrentLanguage(French);
  EXPECT_EQ(restoreProblemText(reading),
            u"L'entrée « ../\u00E9t\u00E9?.txt » de l'archive pointe hors de son dossier : "
            u"l'archive n'est pas digne de confiance.");
  // The language is process-wide, so it is set back for the tests that follow. EXPECT_EQ does not
  // return on failure, so this line still runs after a failed comparison.
  setCurrentLanguage(English);
}

// With no config.json there is nothing to keep: the result is ok with no copy, and the folder
// stays empty. With a config.json, the copy is named from the date and time of `now` to the
// second, it holds the same bytes, and the original stays in place.
TEST(KeepReplacedConfig, CopiesTheCurrentConfigurationAside) {
  test::TempDataFolder data;
  const LocalDateTime now = MakeLocalDateTime(2025, 3, 14, 15, 9, 26);

  // Nothing to keep: no copy, and the restore may go on.
  ReplacedConfigCopy none = keepReplacedConfig(data.path(), now);
  EXPECT_TRUE(none.ok);
  EXPECT_FALSE(none.copy);
  EXPECT_TRUE(fs::is_empty(data.path()));

  // The copy must keep the byte-order mark at the start, byte for byte.
  const std::string current = "\xEF\xBB\xBF{\n  \"language\": 2\n}\n";
  test::WriteFile(data.file("config.json"), current);
  ReplacedConfigCopy first = keepReplacedConfig(data.path(), now);
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(first.copy);
  EXPECT_EQ(*first.copy, data.file("config.json.replaced-20250314-150926"));
  EXPECT_EQ(test::ReadFile(*first.copy), current);
  EXPECT_EQ(test::ReadFile(data.file("config.json")), current);

  // A second restore within the same second keeps the first copy.
  ReplacedConfigCopy second = keepReplacedConfig(data.path(), now);
  // A second copy made in the same second gets a -2 suffix and leaves the first copy as it was.
  ASSERT_TRUE(second.ok && second.copy);
  EXPECT_EQ(*second.copy, data.file("config.json.replaced-20250314-150926-2"));
  EXPECT_EQ(test::ReadFile(*first.copy), current);
}

// A folder named config.json exists but cannot be copied as a file, so the result is not ok and
// names no copy.
TEST(KeepReplacedConfig, ReportsACopyThatCannotBeMade) {
  test::TempDataFolder data;
  // Something is there under the name, yet it cannot be read as a file.
  fs::create_directory(data.file("config.json"));
  ReplacedConfigCopy copy = keepReplacedConfig(data.path(), MakeLocalDateTime(2025, 3, 14));
  EXPECT_FALSE(copy.ok);
  EXPECT_FALSE(copy.copy);
}

}  // namespace
}  // namespace tk
