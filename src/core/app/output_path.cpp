#include "app/output_path.h"

#include "app/text_format.h"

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
    if (copyNumber > 1) {
        name.push_back(u'_');
        AppendDecimal(name, copyNumber, 1);
    }
    name += u".mp4";
    return name;
}

std::u16string JoinOutputPath(std::u16string_view folder, std::u16string_view fileName,
                              PathStyle style) {
    std::u16string path(folder);
    if (style == PathStyle::Windows) {
        path.push_back(u'\\');
    } else if (!path.empty() && path.back() != u'/') {
        path.push_back(u'/');
    }
    path += fileName;
    return path;
}

}  // namespace kestrelia
