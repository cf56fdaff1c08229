// The CSV schedule file: UTF-8 with a byte-order mark, CR LF line ends, a header line and one
// line per bell event in nine columns (Day, Hour, Minute, Second, DeviceID, Description,
// DurationSec, BellNumber, Enabled).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace tk {

inline constexpr std::u16string_view kScheduleCsvHeader =
    u"Day,Hour,Minute,Second,DeviceID,Description,DurationSec,BellNumber,Enabled";

// The text between double quotes, inner quotes doubled, when it holds a comma, a double quote,
// a CR or an LF; otherwise the text unchanged.
std::u16string quoteCsvField(std::u16string_view text);

// Fields of one line. A double quote outside quotes opens a quoted stretch anywhere in a field;
// inside, "" is one literal quote and a single quote closes it; an open quote runs to the end.
// Always at least one field.
std::vector<std::u16string> splitCsvLine(std::u16string_view line);

// The whole file as bytes: BOM, header, and the events sorted by day and time. Rows have no
// length limit.
std::string formatScheduleCsv(const std::vector<BellEvent>& events);

// Appends the events of the rows of `bytes` that pass the row rules; malformed rows are skipped
// without a trace. A first line whose first field is a day is read as data (no header).
void parseScheduleCsv(std::string_view bytes, std::vector<BellEvent>& events);

// Writes the file in one piece as WriteChosenFile does (through a temporary file, so a failure
// leaves any earlier file under that name untouched; through a symbolic link; in place when the
// folder takes no new file). False when the file could not be written.
bool writeScheduleCsv(const std::filesystem::path& path, const std::vector<BellEvent>& events);

// Appends the file's accepted events to `events`. False only when the file cannot be read; a
// file that yields no row is a success with nothing appended.
bool readScheduleCsv(const std::filesystem::path& path, std::vector<BellEvent>& events);

}  // namespace tk
