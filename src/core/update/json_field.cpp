/*
 * Reads one string or boolean field from a compact JSON reply by searching for the quoted key
 * followed by a fixed suffix, then scanning or comparing the bytes that come right after it.
 * QuotedKeyPattern builds the search text that both readers use, and DecodeEscape maps the escapes
 * that JsonGetString decodes.
 */
#include "core/update/json_field.h"

namespace kestrelia {

namespace {

std::string QuotedKeyPattern(std::string_view key, std::string_view suffix) {
    std::string pattern;
    pattern.reserve(key.size() + 2 + suffix.size());
    pattern.push_back('"');
    pattern += key;
    pattern.push_back('"');
    pattern += suffix;
    return pattern;
}

char DecodeEscape(char escaped) {
    switch (escaped) {
        case '"':
            return '"';
        case '/':
            return '/';
        case '\\':
            return '\\';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return '\0';  // not decoded: kept with its backslash
    }
}

}  // namespace

std::string JsonGetString(std::string_view reply, std::string_view key) {
    const std::string pattern = QuotedKeyPattern(key, ":\"");
    const size_t found = reply.find(pattern);
    if (found == std::string_view::npos) {
        return {};
    }
    const size_t valueStart = found + pattern.size();

    // Each backslash is stepped over together with the byte after it, so an escaped quote does not
    // end the value; e.g. a\"b scans past \" to the quote after b.
    size_t scan = valueStart;
    while (scan < reply.size() && reply[scan] != '"') {
        scan += reply[scan] == '\\' ? 2 : 1;
    }
    // No closing quote before the end of the reply gives an empty string rather than a part of the
    // value.
    if (scan >= reply.size()) {
        return {};
    }
    const std::string_view raw = reply.substr(valueStart, scan - valueStart);

    std::string value;
    value.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char decoded = DecodeEscape(raw[i + 1]);
            if (decoded != '\0') {
                value.push_back(decoded);
            } else {
                value.append(raw.substr(i, 2));
            }
            ++i;
        } else {
            value.push_back(raw[i]);
        }
    }
    return value;
}

bool JsonGetBool(std::string_view reply, std::string_view key) {
    const std::string pattern = QuotedKeyPattern(key, ":");
    const size_t found = reply.find(pattern);
    if (found == std::string_view::npos) {
        return false;
    }
    // At most four bytes are compared, and fewer remain at the reply's end; a quoted "true" string
    // begins with a quote and so reads as false.
    return reply.substr(found + pattern.size(), 4) == "true";
}

}  // namespace kestrelia
