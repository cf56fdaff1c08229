/*
 * Routes schedule export and import to the SpreadsheetML or CSV functions by the path's
 * lower-cased extension, and gives an export path its extension. Reading and writing both decide
 * through isSpreadsheetPath, so a file written under a given name is read back in the same format.
 */
#include "interchange/schedule_files.h"

#include "interchange/csv_format.h"
#include "interchange/schedule_text.h"
#include "interchange/xml_format.h"
#include "model/text.h"

namespace tk {

bool isSpreadsheetPath(const std::filesystem::path& path) {
  const std::u16string extension = fileExtension(path);
  return extension == u".xls" || extension == u".xml";
}

std::filesystem::path withExportExtension(const std::filesystem::path& path,
                                          std::u16string_view extension) {
  std::u16string suffix = u".";
  suffix.append(extension);
  suffix = lowerCaseText(suffix);
  const std::u16string text = pathText(path);
  // Both sides are lower-cased, so "week.XLS" with u"xls" is kept as chosen, while an appended
  // suffix keeps the caller's case.
  if (lowerCaseText(text).ends_with(suffix)) return path;
  std::filesystem::path extended = path;
  extended += Utf16ToUtf8(u"." + std::u16string(extension));
  return extended;
}

bool writeScheduleFile(const std::filesystem::path& path, const std::vector<BellEvent>& events) {
  return isSpreadsheetPath(path) ? writeScheduleXml(path, events) : writeScheduleCsv(path, events);
}

bool readScheduleFile(const std::filesystem::path& path, std::vector<BellEvent>& events) {
  return isSpreadsheetPath(path) ? readScheduleXml(path, events) : readScheduleCsv(path, events);
}

}  // namespace tk
