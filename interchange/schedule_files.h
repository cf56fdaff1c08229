// Choosing between the two schedule file formats, for the export and import commands: the
// extension alone decides, ".xls" and ".xml" meaning SpreadsheetML and anything else CSV.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace tk {

// True when the path's fileExtension is ".xls" or ".xml".
bool isSpreadsheetPath(const std::filesystem::path& path);

// The path as chosen, with "." and `extension` (such as u"xls") appended unless it already ends
// with them, compared without regard to case: "week.XLS" stays, "week.xml" becomes
// "week.xml.csv" for "csv".
std::filesystem::path withExportExtension(const std::filesystem::path& path,
                                          std::u16string_view extension);

// Writes the events in the format the path's extension selects; false when the write failed.
bool writeScheduleFile(const std::filesystem::path& path, const std::vector<BellEvent>& events);

// Appends the file's events read in the format its extension selects; false only when the file
// could not be read.
bool readScheduleFile(const std::filesystem::path& path, std::vector<BellEvent>& events);

}  // namespace tk
