// The Excel 2003 XML (SpreadsheetML) schedule file, saved as ".xls" so that a spreadsheet program
// opens it directly: one fixed document with a bold, shaded header row and one row per event in
// the same nine columns as the CSV file.
//
// The reader is no XML parser: it finds rows and cells by searching for the tag texts "<Row",
// "</Row>", "<Data" and "</Data>", which is enough for files of the writer and for simple
// re-saved copies, and applies the CSV row rules to the cells it finds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace tk {

// &, <, >, " and ' as their five entities; every other character unchanged.
std::u16string escapeXml(std::u16string_view text);

// Exactly the five entities of escapeXml, each replaced once ("&amp;lt;" gives "&lt;"); any
// other "&" stays as it is, numeric references included.
std::u16string unescapeXml(std::u16string_view text);

// The whole document as bytes: UTF-8 without a byte-order mark, CR LF line ends.
std::string formatScheduleXml(const std::vector<BellEvent>& events);

// Appends the events of the rows of `bytes` that pass the row rules. A first row whose first
// cell is not a day is taken for the header.
void parseScheduleXml(std::string_view bytes, std::vector<BellEvent>& events);

// Writes the document in one piece as WriteChosenFile does; false when it could not be written.
bool writeScheduleXml(const std::filesystem::path& path, const std::vector<BellEvent>& events);

// Appends the file's accepted events; false only when the file cannot be read.
bool readScheduleXml(const std::filesystem::path& path, std::vector<BellEvent>& events);

}  // namespace tk
