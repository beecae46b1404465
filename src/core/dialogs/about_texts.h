#pragma once

#include <string>
#include <string_view>

namespace kestrelia {

// The About window's five centred lines, top to bottom.
struct AboutTexts {
    std::u16string productName;
    std::u16string version;      // "Version 1.0.0"
    std::u16string description;  // names the platform
    std::u16string site;         // host name only
    std::u16string notice;       // "© <year> Kestrelia. All rights reserved."
};

// The texts for a window opened in `year` (the local clock's, read at the
// moment of opening) on the platform that `description` names.
AboutTexts MakeAboutTexts(int year, std::u16string_view description);

}  // namespace kestrelia
