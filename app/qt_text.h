// Conversions between the core's texts (UTF-16 strings, paths) and Qt's.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace tk {

inline QString toQString(std::u16string_view text) {
  if (text.empty()) return QString();
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString toQString(const std::u16string& text) {
  return toQString(std::u16string_view(text));
}

inline QString toQString(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// A path chosen in a Qt file dialog.
inline std::filesystem::path toPath(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(path.toStdString());
#endif
}

inline std::u16string toU16(const QString& text) {
  return text.toStdU16String();
}

}  // namespace tk
