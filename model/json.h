// The JSON dialect of config.json: a value tree, a parser that never throws, and the writer
// primitives with which the configuration writer lays out its text by hand.
//
// The dialect is part of the file format and deliberately not standard JSON: numbers are 64-bit
// integers (a fraction is dropped, an exponent is an error), text after the root value is
// ignored, raw control characters are accepted inside strings, an unknown escape yields the
// escaped character, and an object keeps duplicate keys (lookups take the first).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

enum class JsonKind : int32_t { Object = 0, Array = 1, String = 2, Number = 3, Bool = 4, Null = 5 };

struct JsonMember;

struct JsonValue {
  JsonKind kind = JsonKind::Null;
  std::u16string string;
  int64_t number = 0;
  bool boolean = false;
  std::vector<JsonMember> members;  // Object, input order, duplicates kept
  std::vector<JsonValue> items;     // Array
};

struct JsonMember {
  std::u16string key;
  JsonValue value;
};

struct JsonParseResult {
  JsonValue root;
  bool ok = false;
};

// Deeper nesting than this is a parse failure, so hostile input cannot exhaust the stack.
inline constexpr int kJsonMaxDepth = 64;

JsonParseResult ParseJson(std::u16string_view text);

// The first member named `key` (exact comparison), or null; null for a value that is not an object.
const JsonValue* FindMember(const JsonValue& value, std::u16string_view key);

// The member's value when it exists with the right kind, otherwise `fallback`: a quoted digit
// string is not a number, and 0 and 1 are not booleans.
std::u16string GetString(const JsonValue& object, std::u16string_view key,
                         std::u16string_view fallback);
int64_t GetInt(const JsonValue& object, std::u16string_view key, int64_t fallback);
bool GetBool(const JsonValue& object, std::u16string_view key, bool fallback);

// Writer primitives, appending to `out`.
void AppendIndent(std::u16string& out, int level);            // two spaces a level
void AppendKey(std::u16string& out, std::u16string_view name);  // "name": (verbatim name)
void AppendJsonString(std::u16string& out, std::u16string_view text);
void AppendJsonNumber(std::u16string& out, int64_t value);
void AppendJsonBool(std::u16string& out, bool value);

}  // namespace tk
