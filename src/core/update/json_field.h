#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// Field readers for the service's compact JSON replies. They match the raw
// bytes without building a tree: a field is found by the first occurrence of
// its quoted key followed directly by a colon (no white space), nesting is
// ignored, and missing or malformed input gives an empty string or false.

// The decoded value of the first string field named key. Escapes \" \/ \\ \n
// \r \t are decoded; every other escape (\u among them) is kept as it stands.
// A value that is never closed gives an empty string, never a part.
std::string JsonGetString(std::string_view reply, std::string_view key);

// True only when the four bytes right after the first "key": are "true".
bool JsonGetBool(std::string_view reply, std::string_view key);

}  // namespace kestrelia
