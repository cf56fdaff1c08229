/*
 * Turns the configuration (language, devices, schedules) into config.json text and back, and
 * manages the file around it. Saving builds the JSON as UTF-16 through ObjectWriter,
 * AppendObjectArray and the Write helpers, then puts the byte-order mark in front and converts the
 * text to UTF-8. Loading strips the mark, parses with ParseJson and reads each member through the
 * Read helpers, whose fallbacks fill anything missing or of the wrong kind. A failed load leaves
 * the failure defaults and copies a non-blank unreadable file aside under a timestamped name.
 * ConfigWatch polls the file's stamp to notice rewrites by another process.
 */
#include "model/config_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "model/json.h"
#include "model/text.h"

namespace tk {
namespace {

// SerializeConfig writes this before the JSON text, and ParseConfig and LoadConfig skip it when
// present, so files with or without it read alike.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The minimum gap between two stamp queries in ConfigWatch::CheckChanged; a call within this many
// milliseconds of the last check returns false without touching the file.
constexpr uint32_t kCheckIntervalMs = 2000;
// SetAside treats only names with this prefix as earlier copies; it must match what ConfigCopyPath
// builds for the kind "broken".
constexpr std::string_view kBrokenPrefix = "config.json.broken-";

// Writes `key` as a nested object of year, month and day, one level deeper than the key itself,
// closing with "}," when `comma` is set so that further members can follow.
void AppendDate(std::u16string& out, int level, std::u16string_view key, const Date& d,
                bool comma) {
  AppendIndent(out, level);
  AppendKey(out, key);
  out += u"{\n";
  AppendIndent(out, level + 1);
  AppendKey(out, u"year");
  AppendJsonNumber(out, d.year);
  out += u",\n";
  AppendIndent(out, level + 1);
  AppendKey(out, u"month");
  AppendJsonNumber(out, d.month);
  out += u",\n";
  AppendIndent(out, level + 1);
  AppendKey(out, u"day");
  AppendJsonNumber(out, d.day);
  out += u"\n";
  AppendIndent(out, level);
  out += comma ? u"},\n" : u"}\n";
}

// One "key": value line at `level`, followed by a comma unless it is the object's last member.
class ObjectWriter {
 public:
  ObjectWriter(std::u16string& out, int level) : out_(out), level_(level) {}
  void Text(std::u16string_view key, std::u16string_view value, bool last = false) {
    Begin(key);
    AppendJsonString(out_, value);
    End(last);
  }
  void Number(std::u16string_view key, int64_t value, bool last = false) {
    Begin(key);
    AppendJsonNumber(out_, value);
    End(last);
  }
  void Bool(std::u16string_view key, bool value, bool last = false) {
    Begin(key);
    AppendJsonBool(out_, value);
    End(last);
  }

 private:
  void Begin(std::u16string_view key) {
    AppendIndent(out_, level_);
    AppendKey(out_, key);
  }
  // Every member except the object's last must pass last = false, or the JSON gets a trailing
  // comma or loses a needed one; callers mark only the final member.
  void End(bool last) { out_ += last ? u"\n" : u",\n"; }
  std::u16string& out_;
  int level_;
};

// An array of objects under `key`: each item written by `writeItem` at level + 2.
template <typename T, typename F>
void AppendObjectArray(std::u16string& out, int level, std::u16string_view key,
                       const std::vector<T>& items, bool comma, F writeItem) {
  AppendIndent(out, level);
  AppendKey(out, key);
  out += u"[\n";
  // Commas go only between items: with two items the first closes with "},\n" and the second with
  // "}\n". An empty vector gives "[" and "]" on consecutive lines.
  for (size_t i = 0; i < items.size(); ++i) {
    AppendIndent(out, level + 1);
    out += u"{\n";
    writeItem(out, level + 2, items[i]);
    AppendIndent(out, level + 1);
    out += i + 1 < items.size() ? u"},\n" : u"}\n";
  }
  AppendIndent(out, level);
  out += comma ? u"],\n" : u"]\n";
}

// Any status other than Inactive or Period is written as "Active", and ReadSchedule reads unknown
// text as Active, so odd values settle on Active after one save.
std::u16string_view StatusText(int32_t status) {
  switch (status) {
    case Inactive:
      return u"Inactive";
    case Period:
      return u"Period";
    default:
      return u"Active";
  }
}

// The member order here is the file's layout; command is last and so carries no comma.
void WriteDevice(std::u16string& out, int level, const Device& d) {
  ObjectWriter w(out, level);
  w.Text(u"id", d.id);
  w.Text(u"description", d.description);
  w.Number(u"type", d.type);
  w.Number(u"mode", d.mode);
  w.Text(u"ip", d.ip);
  w.Number(u"port", d.port);
  w.Text(u"command", d.command, true);
}

void WriteEvent(std::u16string& out, int level, const BellEvent& e) {
  ObjectWriter w(out, level);
  w.Number(u"day", e.day);
  w.Number(u"hour", e.hour);
  w.Number(u"minute", e.minute);
  w.Number(u"second", e.second);
  w.Text(u"description", e.description);
  w.Text(u"deviceId", e.deviceId);
  w.Number(u"durationMs", e.durationMs);
  w.Number(u"bellNumber", e.bellNumber);
  w.Bool(u"enabled", e.enabled, true);
}

// status is not passed as last because the two dates and the events array follow it: the dates
// close with a comma, and the events array closes without one.
void WriteSchedule(std::u16string& out, int level, const Schedule& s) {
  ObjectWriter w(out, level);
  w.Number(u"id", s.id);
  w.Text(u"description", s.description);
  w.Text(u"status", StatusText(s.status));
  AppendDate(out, level, u"startDate", s.startDate, true);
  AppendDate(out, level, u"endDate", s.endDate, true);
  AppendObjectArray(out, level, u"events", s.events, false, WriteEvent);
}

// The low 32 bits, as the file format takes them.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A missing date, or one that is not an object, leaves d at Date's default value; inside the
// object, each part that is missing or not a number reads as 0.
Date ReadDate(const JsonValue& schedule, std::u16string_view key) {
  Date d;
  const JsonValue* v = FindMember(schedule, key);
  if (v && v->kind == JsonKind::Object) {
    d.year = Low32(GetInt(*v, u"year", 0));
    d.month = Low32(GetInt(*v, u"month", 0));
    d.day = Low32(GetInt(*v, u"day", 0));
  }
  return d;
}

// Members that are missing or of the wrong kind take the fallbacks: a duration of 3000 ms, bell 1,
// enabled true, and 0 or empty for everything else. Low32 keeps only the low 32 bits, so a stored
// 4294967301 reads back as 5.
BellEvent ReadEvent(const JsonValue& o) {
  BellEvent e;
  e.day = Low32(GetInt(o, u"day", 0));
  e.hour = Low32(GetInt(o, u"hour", 0));
  e.minute = Low32(GetInt(o, u"minute", 0));
  e.second = Low32(GetInt(o, u"second", 0));
  e.description = GetString(o, u"description", u"");
  e.deviceId = GetString(o, u"deviceId", u"");
  e.durationMs = Low32(GetInt(o, u"durationMs", 3000));
  e.bellNumber = Low32(GetInt(o, u"bellNumber", 1));
  e.enabled = GetBool(o, u"enabled", true);
  return e;
}

Schedule ReadSchedule(const JsonValue& o) {
  Schedule s;
  s.id = Low32(GetInt(o, u"id", 0));
  s.description = GetString(o, u"description", u"");
  const std::u16string status = GetString(o, u"status", u"Active");
  // Status travels as text; anything other than "Inactive" or "Period", a missing member included,
  // becomes Active.
  s.status = status == u"Inactive" ? Inactive : status == u"Period" ? Period : Active;
  s.startDate = ReadDate(o, u"startDate");
  s.endDate = ReadDate(o, u"endDate");
  if (const JsonValue* events = FindMember(o, u"events");
      events && events->kind == JsonKind::Array) {
    for (const JsonValue& item : events->items) {
      // Entries that are not objects are skipped rather than read as all-default events.
      if (item.kind == JsonKind::Object) s.events.push_back(ReadEvent(item));
    }
  }
  return s;
}

Device ReadDevice(const JsonValue& o) {
  Device d;
  d.id = GetString(o, u"id", u"");
  d.description = GetString(o, u"description", u"");
  d.type = Low32(GetInt(o, u"type", 0));
  d.mode = Low32(GetInt(o, u"mode", 0));
  d.ip = GetString(o, u"ip", u"");
  // The port keeps only its low 16 bits: 65616 reads as 80 and -1 as 65535.
  d.port = static_cast<uint16_t>(static_cast<uint64_t>(GetInt(o, u"port", 0)) & 0xFFFF);
  d.command = GetString(o, u"command", u"");
  return d;
}

// The state every failed load leaves: no devices, exactly one default schedule, language 0.
void SetFailureDefaults(std::vector<Device>& devices, std::vector<Schedule>& schedules,
                        int32_t& language) {
  devices.clear();
  schedules.assign(1, MakeDefaultSchedule());
  language = 0;
}

// Keeps a copy of an unreadable configuration beside it, so the operator's data survives the
// next save. Nothing is written when an identical copy is already there (a file that stays
// broken is loaded again at every start and every change).
void SetAside(const std::filesystem::path& folder, std::string_view bytes) {
  // If the folder cannot be listed, the loop does not run and a new copy is written.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kBrokenPrefix, 0) != 0) continue;
    // Comparing sizes first means that only candidates of the same size are read in full.
    if (entry.file_size(ec) != bytes.size()) continue;
    if (auto existing = ReadWholeFile(entry.path()); existing && *existing == bytes) return;
  }
  // The name carries the local time; a copy already taken in the same second gets a "-2", "-3"...
  // suffix from ConfigCopyPath.
  WriteFileAtomically(ConfigCopyPath(folder, "broken", SystemClock().LocalNow()), bytes);
}

}  // namespace

std::filesystem::path ConfigCopyPath(const std::filesystem::path& folder, std::string_view kind,
                                     const LocalDateTime& when) {
  // The fields are zero-padded to fixed widths, so the names of copies sort by time.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  const std::string base = "config.json." + std::string(kind) + "-" + stamp;
  std::error_code ec;
  std::filesystem::path target = folder / base;
  // Suffixes start at -2 because the bare name counts as the first. At n = 99 the loop stops and
  // "-99" is returned even if it is taken. A failing exists() check counts the name as free.
  for (int n = 2; std::filesystem::exists(target, ec) && n < 100; ++n) {
    target = folder / (base + "-" + std::to_string(n));
  }
  return target;
}

std::filesystem::path DataFolder() {
  // A variable that is set but empty counts as unset.
  const char* overridden = std::getenv("TOLLKEEPER_DATA_DIR");
  if (overridden != nullptr && *overridden != '\0') {
    std::filesystem::path folder(overridden);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
  }
  const std::filesystem::path folder = MachineDataFolder();
  // The vendor level is handled before the product level beneath it.
  EnsureFolder(folder.parent_path());
  EnsureFolder(folder);
  return folder;
}

std::filesystem::path MachineDataFolder() {
  // Named as each system's own folders are: capitalised in ProgramData, lower case in /var/lib.
#ifdef _WIN32
  return MachineDataRoot() / "Velmora" / "Tollkeeper";
#else
  return MachineDataRoot() / "velmora" / "tollkeeper";
#endif
}

std::filesystem::path ConfigFilePath() { return DataFolder() / "config.json"; }

std::string SerializeConfig(int32_t language, const std::vector<Device>& devices,
                            const std::vector<Schedule>& schedules) {
  std::u16string text;
  // The capacity is only an estimate; text that grows past it just reallocates.
  text.reserve(1024 + devices.size() * 200 + schedules.size() * 400);
  text += u"{\n";
  // language is never the last member because the two arrays follow it; devices closes with a
  // comma, and schedules, the last member, closes without one.
  ObjectWriter(text, 1).Number(u"language", language);
  AppendObjectArray(text, 1, u"devices", devices, true, WriteDevice);
  AppendObjectArray(text, 1, u"schedules", schedules, false, WriteSchedule);
  text += u"}\n";
  // The mark comes first, followed by the text converted from UTF-16 to UTF-8.
  std::string bytes(kBom);
  bytes += Utf16ToUtf8(text);
  return bytes;
}

bool SaveConfig(int32_t language, const std::vector<Device>& devices,
                const std::vector<Schedule>& schedules, FileStamp* written) {
  return WriteFileAtomically(ConfigFilePath(), SerializeConfig(language, devices, schedules),
                             written);
}

bool ParseConfig(std::string_view bytes, std::vector<Device>& devices,
                 std::vector<Schedule>& schedules, int32_t& language) {
  // The outputs are cleared first, so nothing of the caller's previous contents survives, even
  // when parsing succeeds.
  devices.clear();
  schedules.clear();
  language = 0;
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  const JsonParseResult parsed = ParseJson(Utf8ToUtf16(bytes));
  // A top-level array or a bare value is rejected in the same way as broken text.
  if (!parsed.ok || parsed.root.kind != JsonKind::Object) {
    SetFailureDefaults(devices, schedules, language);
    return false;
  }
  const JsonValue& root = parsed.root;
  language = Low32(GetInt(root, u"language", 0));
  if (const JsonValue* list = FindMember(root, u"devices"); list && list->kind == JsonKind::Array) {
    for (const JsonValue& item : list->items) {
      if (item.kind == JsonKind::Object) devices.push_back(ReadDevice(item));
    }
  }
  if (const JsonValue* list = FindMember(root, u"schedules");
      list && list->kind == JsonKind::Array) {
    for (const JsonValue& item : list->items) {
      if (item.kind == JsonKind::Object) schedules.push_back(ReadSchedule(item));
    }
  }
  // Together with SetFailureDefaults this leaves at least one schedule after every call, whether
  // it succeeds or fails.
  if (schedules.empty()) schedules.push_back(MakeDefaultSchedule());
  return true;
}

bool LoadConfig(std::vector<Device>& devices, std::vector<Schedule>& schedules,
                int32_t& language) {
  const std::filesystem::path path = ConfigFilePath();
  const std::optional<std::string> bytes = ReadWholeFile(path);
  // A missing or unreadable file is not set aside, since there are no bytes to keep.
  if (!bytes) {
    SetFailureDefaults(devices, schedules, language);
    return false;
  }
  if (ParseConfig(*bytes, devices, schedules, language)) return true;
  // An empty file (or one of only a mark and white space) holds nothing worth keeping.
  std::string_view content(*bytes);
  // The mark is stripped only for this blankness test; the copy keeps the bytes as they were read.
  if (content.substr(0, kBom.size()) == kBom) content.remove_prefix(kBom.size());
  if (content.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    SetAside(path.parent_path(), *bytes);
  }
  return false;
}

int32_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::file_time_type staleBefore =
      fs::file_time_type::clock::now() - std::chrono::minutes(kStaleTemporaryMinutes);
  int32_t removed = 0;
  std::error_code ec;
  // An iteration error ends the scan quietly, and the count reached so far is returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsAtomicWriteTemporaryName(it->path().filename().string())) continue;
    // Our saves only ever create regular files under these names.
    std::error_code entryError;
    // symlink_status judges a link under such a name as a link rather than by its target, so the
    // link is skipped.
    if (!fs::is_regular_file(it->symlink_status(entryError)) || entryError) continue;
    const fs::file_time_type modified = fs::last_write_time(it->path(), entryError);
    // The cutoff is taken once, before the scan; a time at or after it, a future time included,
    // keeps the file.
    if (entryError || modified >= staleBefore) continue;
    // Only successful removals are counted, so a file that disappeared in the meantime is not
    // counted.
    if (fs::remove(it->path(), entryError)) ++removed;
  }
  return removed;
}

std::optional<FileStamp> QueryConfigWriteTime() { return QueryFileStamp(ConfigFilePath()); }

void ConfigWatch::Remember() {
  // A failed query keeps the stamp remembered before.
  if (auto stamp = QueryConfigWriteTime()) stamp_ = *stamp;
}

bool ConfigWatch::CheckChanged(const Clock& clock) {
  const uint32_t now = clock.MonotonicMs();
  // Unsigned subtraction survives wraparound of the millisecond counter: a last check at
  // 4294967000 and now = 1000 give 1296, which is still within the interval. A gap of exactly 2000
  // ms still skips the check.
  if (checkedOnce_ && static_cast<uint32_t>(now - lastCheckMs_) <= kCheckIntervalMs) return false;
  checkedOnce_ = true;
  lastCheckMs_ = now;
  const std::optional<FileStamp> stamp = QueryConfigWriteTime();
  // stamp_ starts empty, so the first readable stamp counts as a change unless Remember ran
  // before. An older stamp counts as a change too, since only equality is tested.
  if (!stamp || stamp == stamp_) return false;
  stamp_ = stamp;
  return true;
}

}  // namespace tk
