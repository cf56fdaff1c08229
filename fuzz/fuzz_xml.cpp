// The SpreadsheetML reader on arbitrary bytes; whatever it accepts must survive a write and a
// re-read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "interchange/schedule_text.h"
#include "interchange/xml_format.h"
#include "model/model.h"

namespace {

bool SameExceptTrailingSpace(const tk::BellEvent& a, const tk::BellEvent& b) {
  // A description cut to 50 units may end in white space, which the next read trims.
  return a.day == b.day && a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
         a.deviceId == b.deviceId && tk::trimSpaces(a.description) == b.description &&
         a.durationMs == b.durationMs && a.bellNumber == b.bellNumber && a.enabled == b.enabled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<tk::BellEvent> events;
  tk::parseScheduleXml(bytes, events);
  for (const tk::BellEvent& e : events) {
    if (e.day < 0 || e.day > 6 || e.hour < 0 || e.hour > 23 || e.minute < 0 || e.minute > 59 ||
        e.second < 0 || e.second > 59 || e.durationMs < 1000 || e.bellNumber < 1 ||
        e.description.size() > tk::kMaxImportDescription) {
      std::abort();
    }
  }
  std::vector<tk::BellEvent> again;
  tk::parseScheduleXml(tk::formatScheduleXml(events), again);
  const std::vector<tk::BellEvent> sorted = tk::sortedForExport(events);
  if (again.size() != sorted.size()) std::abort();
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (!SameExceptTrailingSpace(sorted[i], again[i])) std::abort();
  }
  // The entity rules are each other's inverse.
  const std::u16string text = tk::decodeUtf8(bytes.substr(0, 256));
  if (tk::unescapeXml(tk::escapeXml(text)) != text) std::abort();
  return 0;
}
