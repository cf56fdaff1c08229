// Our files against the programs that read them in the field: LibreOffice opens and re-saves the
// spreadsheet, unzip and Python's zipfile check the backup archive. Each LibreOffice run costs
// seconds, so these tests are few and wide.
#include <gtest/gtest.h>

#include <filesystem>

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

// Converts `input` with a headless LibreOffice that uses a private profile, into `outdir`.
void ConvertWithOffice(const fs::path& work, const fs::path& input, const std::string& format) {
  const fs::path profile = work / "office-profile";
  const test::ProcessResult run = test::RunProcess(
      {"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore",
       "--convert-to", format, "--outdir", (work / "out").string(), input.string()},
      kOfficeTimeoutSeconds);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut) << run.output;
  ASSERT_EQ(run.exitCode, 0) << run.output;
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
  ConvertWithOffice(work_.path(), xls, "csv:Text - txt - csv (StarCalc):44,34,76,1");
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
  ConvertWithOffice(work_.path(), xls, "xml:MS Excel 2003 XML");
  const fs::path xml = work_.file("out/week.xml");
  ASSERT_TRUE(fs::exists(xml));
  // A real re-save, not a copy of our bytes.
  EXPECT_NE(test::ReadFile(xml), test::ReadFile(xls));
  std::vector<BellEvent> events;
  ASSERT_TRUE(readScheduleXml(xml, events));
  EXPECT_EQ(events, sortedForExport(SampleWeek())) << test::ReadFile(xml);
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
