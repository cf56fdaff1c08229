// Times of the schedule files and the backup at sizes beyond any real site: a 10,000-event
// schedule through both formats (in memory and through a file), and the backup of a 20 MB data
// folder. Targets: each schedule export and import under 50 ms, the backup under 1 s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "interchange/backup.h"
#include "interchange/csv_format.h"
#include "interchange/xml_format.h"
#include "model/model.h"

namespace {

namespace fs = std::filesystem;

// Best of a few runs, in milliseconds.
double TimeMs(const std::function<void()>& work, int runs = 5) {
  // Starting from a huge value means the first run always replaces it. Keeping the smallest time
  // rather than the mean reports the run least disturbed by other work: runs of 12, 9 and 30 ms
  // report 9 ms.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// The fixed seed makes every run build the same schedule, so file sizes and times compare between
// runs.
std::vector<tk::BellEvent> MakeSchedule(size_t count) {
  std::mt19937 rng(42);
  std::vector<tk::BellEvent> events;
  events.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    tk::BellEvent e;
    e.day = static_cast<int32_t>(rng() % 7);
    e.hour = static_cast<int32_t>(rng() % 24);
    e.minute = static_cast<int32_t>(rng() % 60);
    e.second = static_cast<int32_t>(rng() % 60);
    e.deviceId = u"Bell-" + std::u16string(1, static_cast<char16_t>(u'A' + rng() % 26));
    // Every description holds accented letters, double quotes, angle brackets and an ampersand, so
    // both formats must quote or escape text on every one of the 10,000 rows.
    e.description = u"R\u00E9cr\u00E9ation, \"b\u00E2timent\" <" +
                    std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"> & fin";
    // Durations are whole seconds from 1 to 30, given in milliseconds. Bells run from 1 to 8, and
    // about one event in five is disabled.
    e.durationMs = static_cast<int32_t>(1000 * (1 + rng() % 30));
    e.bellNumber = static_cast<int32_t>(1 + rng() % 8);
    e.enabled = rng() % 5 != 0;
    events.push_back(std::move(e));
  }
  return events;
}

// A time equal to the limit is already flagged OVER, because the target is strictly below the
// limit.
void Report(const char* what, double ms, double limitMs) {
  std::printf("%-44s %9.2f ms  (target < %.0f ms)%s\n", what, ms, limitMs,
              ms < limitMs ? "" : "  OVER");
}

}  // namespace

int main() {
  // mkdtemp replaces the six X's in place, so afterwards pattern holds the name of the folder it
  // created. Every file of the run goes under it, and the folder is removed at the end.
  char pattern[] = "/tmp/tollkeeper-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path work = pattern;

  const std::vector<tk::BellEvent> events = MakeSchedule(10000);
  std::printf("10,000-event schedule\n");

  // Formatted once outside the timing, so the size can be printed and the parse runs have an
  // input.
  const std::string csv = tk::formatScheduleCsv(events);
  std::printf("  CSV file %.2f MB\n", static_cast<double>(csv.size()) / 1e6);
  Report("  CSV format (memory)", TimeMs([&] { (void)tk::formatScheduleCsv(events); }), 50);
  Report("  CSV parse (memory)", TimeMs([&] {
           std::vector<tk::BellEvent> read;
           tk::parseScheduleCsv(csv, read);
           // Aborts if the row count differs, so a parse that dropped rows cannot pass as a fast
           // one.
           if (read.size() != events.size()) std::abort();
         }),
         50);
  // Each export run overwrites week.csv, and the import timing below reads the file the last
  // export left.
  Report("  CSV export to file", TimeMs([&] { tk::writeScheduleCsv(work / "week.csv", events); }),
         50);
  Report("  CSV import from file", TimeMs([&] {
           std::vector<tk::BellEvent> read;
           tk::readScheduleCsv(work / "week.csv", read);
         }),
         50);

  const std::string xml = tk::formatScheduleXml(events);
  std::printf("  SpreadsheetML file %.2f MB\n", static_cast<double>(xml.size()) / 1e6);
  Report("  XML format (memory)", TimeMs([&] { (void)tk::formatScheduleXml(events); }), 50);
  Report("  XML parse (memory)", TimeMs([&] {
           std::vector<tk::BellEvent> read;
           tk::parseScheduleXml(xml, read);
           if (read.size() != events.size()) std::abort();
         }),
         50);
  Report("  XML export to file", TimeMs([&] { tk::writeScheduleXml(work / "week.xls", events); }),
         50);
  Report("  XML import from file", TimeMs([&] {
           std::vector<tk::BellEvent> read;
           tk::readScheduleXml(work / "week.xls", read);
         }),
         50);

  // A data folder of 20 MB: the configuration, a rotated log pair, and some smaller files.
  const fs::path data = work / "data";
  fs::create_directories(data / "archive");
  std::mt19937 rng(7);
  // Each file is filled with random printable characters from space up to 'y', so its content does
  // not repeat. The function returns the size so the caller can keep a running total.
  const auto writeFile = [&](const fs::path& path, size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(' ' + rng() % 90);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return size;
  };
  size_t total = writeFile(data / "config.json", 2'000'000);
  total += writeFile(data / "service.log", 1'048'000);
  total += writeFile(data / "service.log.1", 1'048'576);
  // Adds 1 MB parts until the total reaches 20,000,000 bytes. The first three files make 4,096,576
  // bytes, so 16 parts bring the total to 20,096,576.
  for (int i = 0; total < 20'000'000; ++i) {
    total += writeFile(data / "archive" / ("part" + std::to_string(i) + ".log"), 1'000'000);
  }
  std::printf("Backup of a %.1f MB data folder\n", static_cast<double>(total) / 1e6);
  Report("  collect", TimeMs([&] {
           tk::BackupArchive archive;
           tk::collectBackupFiles(data, tk::kBackupRootName, archive);
         }),
         1000);
  // Timed next to collection alone, so the difference between the two lines is the cost of writing
  // the archive.
  Report("  collect and write the archive", TimeMs([&] {
           tk::BackupArchive archive;
           tk::collectBackupFiles(data, tk::kBackupRootName, archive);
           if (!archive.writeTo(work / "backup.zip")) std::abort();
         }),
         1000);
  const std::string block(20'000'000, 'x');
  uint32_t crc = 0;
  // XOR-ing each run's CRC into a value that is printed keeps the result in use. After the five
  // default runs the printed value equals one CRC, because an odd number of equal XORs leaves it
  // unchanged.
  Report("  CRC-32 of 20 MB", TimeMs([&] { crc ^= tk::computeCrc32(block); }), 1000);
  std::printf("  (checksum %08x)\n", crc);

  // The error_code overload reports a failed removal in ec instead of throwing.
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
