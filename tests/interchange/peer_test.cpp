// Our files against the programs that read them in the field: LibreOffice opens and re-saves the
// spreadsheet, unzip and Python's zipfile check the backup archive. Each LibreOffice run costs
// seconds, so these tests are few and wide.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "event_helpers.h"
#include "interchange/backup.h"
#include "interchange/csv_format.h"
#include "interchange/schedule_text.h"
#include "interchange/xml_format.h"
#include "subprocess.h"
#include "support/test_support.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

constexpr int kOfficeTimeoutSeconds = 300;

std::vector<BellEvent> SampleWeek() {
  return {
      MakeEvent(1, 8, 0, 0, u"D1", u"Start of classes", 5000, 1),
      MakeEvent(5, 16, 30, 15, u"0012", u"R\u00E9cr\u00E9ation, \"fin\" & <sortie>", 3000, 2,
                false),
      MakeEvent(1, 7, 55, 30, u"Hall B", u"Tom's bell", 1000, 8),
      MakeEvent(0, 0, 0, 0, u"D1", u"Midnight \U0001F514", 60000, 99),
      MakeEvent(3, 12, 0, 0, u"\u00C9cole-2", u"\u65E5\u672C \u00BD", 2000, 3),
  };
}

// LibreOffice's launcher outlives the office process it starts and reports that process's death
// by a signal as 128 + the signal, the way a shell does.
int OfficeSignal(const test::ProcessResult& run) {
  if (run.termSignal != 0) return run.termSignal;
  return run.exitCode > 128 && run.exitCode < 128 + NSIG ? run.exitCode - 128 : 0;
}

// Runs a headless LibreOffice on the shared private profile and expects it to succeed. A run
// that LibreOffice does not survive is run once more: it has been seen to abort now and then
// while setting itself up on a machine where it was just installed. A second death fails, and so
// does a run that ends normally with a wrong result (the caller checks the result).
void RunOffice(const std::vector<std::string>& options, const std::string& what) {
  std::vector<std::string> argv = {"soffice",
                                   "-env:UserInstallation=file://" + std::string(TK_OFFICE_PROFILE),
                                   "--headless", "--norestore"};
  argv.insert(argv.end(), options.begin(), options.end());
  test::ProcessResult run = test::RunProcess(argv, kOfficeTimeoutSeconds);
  if (const int died = OfficeSignal(run); died != 0) {
    std::cout << "LibreOffice died by signal " << died << " (" << strsignal(died) << ") " << what
              << "; running it once more. Its output was:\n"
              << run.output << std::endl;
    run = test::RunProcess(argv, kOfficeTimeoutSeconds);
  }
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut) << what << ": " << run.output;
  ASSERT_EQ(OfficeSignal(run), 0) << "LibreOffice died by a signal again " << what << ": "
                                  << run.output;
  ASSERT_EQ(run.exitCode, 0) << what << ": " << run.output;
}

// LibreOffice fills a new profile on its first start (configuration, extension registries), the
// start most likely to go wrong. A launch that opens no document does it once; every conversion
// then finds the profile ready. Each ctest run removes the profile before its first test; a test
// binary run by hand reuses the last one.
void PrepareOfficeProfile() {
  const fs::path ready = fs::path(TK_OFFICE_PROFILE) / "initialised";
  if (fs::exists(ready)) return;
  ASSERT_NO_FATAL_FAILURE(RunOffice({"--terminate_after_init"}, "initialising its profile"));
  test::WriteFile(ready, "");
}

// Converts `input` into `work`/out.
void ConvertWithOffice(const fs::path& work, const fs::path& input, const std::string& format) {
  ASSERT_NO_FATAL_FAILURE(PrepareOfficeProfile());
  RunOffice({"--convert-to", format, "--outdir", (work / "out").string(), input.string()},
            "converting " + input.filename().string());
}

class OfficePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  }
  test::TempDataFolder work_;
};

TEST_F(OfficePeer, OpensOurSpreadsheetWithTheSameCells) {
  const fs::path xls = work_.file("week.xls");
  ASSERT_TRUE(writeScheduleXml(xls, SampleWeek()));
  // Comma-separated, double quotes, UTF-8, from the first row.
  ASSERT_NO_FATAL_FAILURE(
      ConvertWithOffice(work_.path(), xls, "csv:Text - txt - csv (StarCalc):44,34,76,1"));
  const fs::path csv = work_.file("out/week.csv");
  ASSERT_TRUE(fs::exists(csv));
  const std::string text = test::ReadFile(csv);
  // LibreOffice quotes every text cell; the fields are what counts.
  const std::u16string header = decodeUtf8(text.substr(0, text.find_first_of("\r\n")));
  EXPECT_EQ(splitCsvLine(header), splitCsvLine(kScheduleCsvHeader));
  std::vector<BellEvent> events;
  ASSERT_TRUE(readScheduleCsv(csv, events));
  EXPECT_EQ(events, sortedForExport(SampleWeek())) << text;
}

TEST_F(OfficePeer, CopyResavedAsExcel2003XmlReadsBack) {
  const fs::path xls = work_.file("week.xls");
  ASSERT_TRUE(writeScheduleXml(xls, SampleWeek()));
  ASSERT_NO_FATAL_FAILURE(ConvertWithOffice(work_.path(), xls, "xml:MS Excel 2003 XML"));
  const fs::path xml = work_.file("out/week.xml");
  ASSERT_TRUE(fs::exists(xml));
  // A real re-save, not a copy of our bytes.
  EXPECT_NE(test::ReadFile(xml), test::ReadFile(xls));
  std::vector<BellEvent> events;
  ASSERT_TRUE(readScheduleXml(xml, events));
  EXPECT_EQ(events, sortedForExport(SampleWeek())) << test::ReadFile(xml);
}

// The retry of a LibreOffice run rests on telling these three apart.
TEST(RunProcess, TellsAnExitFromADeathBySignalAndATimeout) {
  const test::ProcessResult exited =
      test::RunProcess({"sh", "-c", "echo out; echo err >&2; exit 3"}, 60);
  EXPECT_TRUE(exited.started);
  EXPECT_EQ(exited.exitCode, 3);
  EXPECT_EQ(exited.termSignal, 0);
  EXPECT_EQ(exited.output, "out\nerr\n");

  const test::ProcessResult killed = test::RunProcess({"sh", "-c", "kill -TERM $$"}, 60);
  EXPECT_EQ(killed.termSignal, SIGTERM);
  EXPECT_EQ(killed.exitCode, -1);
  EXPECT_FALSE(killed.timedOut);

  const test::ProcessResult slow = test::RunProcess({"sleep", "30"}, 1);
  EXPECT_TRUE(slow.timedOut);
  EXPECT_EQ(slow.termSignal, 0);
  EXPECT_EQ(slow.exitCode, -1);
}

TEST(ZipPeer, BackupPassesUnzipAndPythonZipfile) {
  if (!test::HaveProgram("unzip") || !test::HaveProgram("/usr/bin/python3")) {
    GTEST_SKIP() << "unzip or /usr/bin/python3 is not installed";
  }
  test::TempDataFolder data;
  test::WriteFile(data.file("config.json"), "{\"language\":1}\r\n");
  test::WriteFile(data.file("empty"), "");
  std::string log;
  for (int i = 0; log.size() < 300000; ++i)
    log += "[2025-01-06 08:00:00] line " + std::to_string(i) + "\n";
  test::WriteFile(data.file("service.log"), log);
  fs::create_directories(data.file("archives/\xC3\xA9t\xC3\xA9 2025"));
  test::WriteFile(data.file("archives/\xC3\xA9t\xC3\xA9 2025/r\xC3\xA9sum\xC3\xA9.txt"),
                  std::string("\0\x01\xFF binary", 10));

  BackupArchive archive;
  ASSERT_EQ(collectBackupFiles(data.path(), kBackupRootName, archive), 4);
  test::TempDataFolder out;
  const fs::path zip = out.file("backup.zip");
  ASSERT_TRUE(archive.writeTo(zip));

  const test::ProcessResult unzip = test::RunProcess({"unzip", "-t", zip.string()}, 60);
  ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
  EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

  // Every entry: intact, stored, UTF-8 name flag set, content equal to the file on disk.
  const char* script = R"(
import os, sys, zipfile
zip_path, root = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(zip_path) as z:
    bad = z.testzip()
    assert bad is None, bad
    infos = z.infolist()
    assert len(infos) == 4, [i.filename for i in infos]
    for info in infos:
        assert info.flag_bits & 0x800, info
        assert info.compress_type == zipfile.ZIP_STORED, info
        assert info.filename.startswith("Tollkeeper/"), info.filename
        with open(os.path.join(root, info.filename[len("Tollkeeper/"):]), "rb") as f:
            assert z.read(info) == f.read(), info.filename
    names = sorted(i.filename for i in infos)
    assert "Tollkeeper/archives/\u00e9t\u00e9 2025/r\u00e9sum\u00e9.txt" in names, names
print("zip ok")
)";
  const test::ProcessResult python =
      test::RunProcess({"/usr/bin/python3", "-c", script, zip.string(), data.path().string()}, 60);
  EXPECT_EQ(python.exitCode, 0) << python.output;
  EXPECT_NE(python.output.find("zip ok"), std::string::npos) << python.output;
}

}  // namespace
}  // namespace tk
