/*
 * Builds and recognises the hidden names that a replacement recording uses beside its target file.
 * ReplacementNameBeside writes FOLDER/.NAME.starting-PID-ATTEMPT. ReplacementNameOwner reads a
 * folder entry back into its PID only when every part is spelled exactly as ReplacementNameBeside
 * would spell it. ReplacementFolder gives the folder to list for such entries, and all three split
 * the path at its last '/'.
 */
#include "core/capture/replacement_name.h"

#include <limits>

namespace kestrelia {
namespace {

constexpr std::string_view kMarker = ".starting-";

// Everything after the last '/', or the whole path when it has none; "a/" gives an empty name.
std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A decimal number as ReplacementNameBeside writes it, no larger than
// limit; nothing for an empty text, a sign, a leading zero or anything else.
std::optional<int64_t> PlainNumber(std::string_view text, int64_t limit) {
    // A leading zero is refused so that each number has only the one spelling std::to_string
    // writes; "0" on its own passes.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checked after every digit, so the value never grows past limit * 10 + 9 and cannot
        // overflow int64_t.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

}  // namespace

std::string ReplacementFolder(std::string_view targetPath) {
    const size_t slash = targetPath.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    // Example: "/clip.mp4" gives "/" rather than an empty folder, and "a/b/c.mp4" gives "a/b".
    return slash == 0 ? std::string("/") : std::string(targetPath.substr(0, slash));
}

std::string ReplacementNameBeside(std::string_view targetPath, int64_t processId, int attempt) {
    const std::string_view name = BaseName(targetPath);
    // Keeps the folder with its trailing '/', so "a/c.mp4" with PID 42 and attempt 3 gives
    // "a/.c.mp4.starting-42-3".
    std::string path(targetPath.substr(0, targetPath.size() - name.size()));
    path += '.';
    path += name;
    path += kMarker;
    path += std::to_string(processId);
    path += '-';
    path += std::to_string(attempt);
    return path;
}

std::optional<int64_t> ReplacementNameOwner(std::string_view targetPath,
                                            std::string_view entryName) {
    const std::string_view name = BaseName(targetPath);
    // The size test demands at least one character after the marker before the substr comparisons
    // run; an empty target name never matches.
    if (name.empty() || entryName.size() <= 1 + name.size() + kMarker.size() ||
        entryName[0] != '.' || entryName.substr(1, name.size()) != name ||
        entryName.substr(1 + name.size(), kMarker.size()) != kMarker) {
        return std::nullopt;
    }
    const std::string_view numbers = entryName.substr(1 + name.size() + kMarker.size());
    // The first dash splits the PID from the attempt; a second dash leaves non-digits in the
    // attempt, so the name is refused.
    const size_t dash = numbers.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<int64_t> owner =
        PlainNumber(numbers.substr(0, dash), std::numeric_limits<int32_t>::max());
    const std::optional<int64_t> attempt =
        PlainNumber(numbers.substr(dash + 1), kReplacementNameAttempts - 1);
    // PID 0 is refused here, although PlainNumber accepts "0".
    if (!owner || *owner == 0 || !attempt) {
        return std::nullopt;
    }
    return owner;
}

}  // namespace kestrelia
