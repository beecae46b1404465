/*
 * Builds recording file names from a start time and a copy number, recognises names of that form
 * so that recovery touches only them, and joins a folder to a file name in the platform's path
 * style. IsRecordingFileName reads the name from left to right with TakeText and TakeDigits, each
 * of which shortens the view only when it succeeds.
 */
#include "core/app/output_path.h"

#include "core/app/text_format.h"

namespace kestrelia {

std::u16string RecordingFileName(const LocalTime& time, int copyNumber) {
    std::u16string name = u"Kestrelia_";
    AppendDecimal(name, time.year, 4);
    AppendDecimal(name, time.month, 2);
    AppendDecimal(name, time.day, 2);
    name.push_back(u'_');
    AppendDecimal(name, time.hour, 2);
    AppendDecimal(name, time.minute, 2);
    AppendDecimal(name, time.second, 2);
    // Copy 1 keeps the plain name, which is why IsRecordingFileName accepts only suffixes of 2 and
    // up; copy 12 appends "_12".
    if (copyNumber > 1) {
        name.push_back(u'_');
        AppendDecimal(name, copyNumber, 1);
    }
    name += u".mp4";
    return name;
}

namespace {

// Takes count decimal digits from the front of name.
bool TakeDigits(std::u16string_view& name, size_t count) {
    // Returns false without consuming anything when fewer than count characters remain or any of
    // them is not a digit.
    if (name.size() < count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (name[i] < u'0' || name[i] > u'9') {
            return false;
        }
    }
    name.remove_prefix(count);
    return true;
}

bool TakeText(std::u16string_view& name, std::u16string_view text) {
    if (!name.starts_with(text)) {
        return false;
    }
    name.remove_prefix(text.size());
    return true;
}

}  // namespace

bool IsRecordingFileName(std::u16string_view name) {
    if (!TakeText(name, u"Kestrelia_") || !TakeDigits(name, 8) || !TakeText(name, u"_") ||
        !TakeDigits(name, 6)) {
        return false;
    }
    if (TakeText(name, u"_")) {
        // A copy number as AppendDecimal writes it: 2 and up, no leading zero.
        size_t digits = 0;
        while (digits < name.size() && name[digits] >= u'0' && name[digits] <= u'9') {
            ++digits;
        }
        // Accepts at most ten digits, with no leading zero and not a lone 1: "_02" and "_1" are
        // rejected, while "_2" and "_10" are accepted.
        const bool copy =
            digits > 0 && digits <= 10 && name[0] != u'0' && !(digits == 1 && name[0] == u'1');
        if (!copy) {
            return false;
        }
        name.remove_prefix(digits);
    }
    return name == u".mp4";
}

std::u16string JoinOutputPath(std::u16string_view folder, std::u16string_view fileName,
                              PathStyle style) {
    std::u16string path(folder);
    // Windows adds a backslash every time, even after an empty folder. Posix adds a slash only
    // after a non-empty folder that lacks one: "/a/" with "x.mp4" gives "/a/x.mp4", and "" gives
    // "x.mp4".
    if (style == PathStyle::Windows) {
        path.push_back(u'\\');
    } else if (!path.empty() && path.back() != u'/') {
        path.push_back(u'/');
    }
    path += fileName;
    return path;
}

}  // namespace kestrelia
