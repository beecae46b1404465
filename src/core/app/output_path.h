#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// Local wall-clock time, as the platform reports it.
struct LocalTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// "Kestrelia_YYYYMMDD_hhmmss.mp4" for the moment a recording starts. Names
// have one-second resolution, so a later recording of the same second (or of
// the hour that repeats when daylight saving ends) takes the next number:
// copy 1 is the plain name, copy 2 "Kestrelia_YYYYMMDD_hhmmss_2.mp4", and so on.
std::u16string RecordingFileName(const LocalTime& time, int copyNumber = 1);

// Whether name has the form RecordingFileName gives, for any time and copy
// number: recovery touches no other file.
bool IsRecordingFileName(std::u16string_view name);

enum class PathStyle {
    // Folder, '\', name, joined as they are: a folder that already ends in a
    // backslash gets a second one, which Windows path parsing tolerates.
    Windows,
    // Folder, '/', name; a folder that already ends in '/' gets no second one,
    // and an empty folder leaves the name relative rather than at the root.
    Posix,
};

std::u16string JoinOutputPath(std::u16string_view folder, std::u16string_view fileName,
                              PathStyle style);

}  // namespace kestrelia
