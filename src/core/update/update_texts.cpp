/*
 * Builds the address of the update check, and the prompt and progress texts from the offer and the
 * byte counts.
 */
#include "core/update/update_texts.h"

#include "core/app/text_format.h"
#include "core/update/changelog_excerpt.h"

namespace kestrelia {

std::u16string UpdateCheckUrl(std::u16string_view baseOverride) {
    std::u16string url(baseOverride.empty() ? kServiceBaseUrl : baseOverride);
    // A base written with a slash at its end must not give "//api".
    while (!url.empty() && url.back() == u'/') {
        url.pop_back();
    }
    url += kVersionEndpointPath;
    return url;
}

std::u16string UpdatePromptText(const UpdateInfo& info) {
    std::u16string text = u"A new version is available: ";
    text += info.version;
    text += u"\n\n";
    // Without release notes the "What's new" section is left out.
    if (!info.changelog.empty()) {
        text += u"What's new:\n";
        text += ChangelogExcerpt(info.changelog);
        text += u"\n\n";
    }
    text += u"Click OK to download and install, or Cancel to skip.";
    return text;
}

std::u16string DownloadProgressText(uint64_t receivedBytes, uint64_t announcedBytes) {
    constexpr uint64_t kBytesPerKb = 1024;
    std::u16string text = u"Downloading... ";
    // Whole KB by truncating division: 1536 received of 2048 gives "Downloading... 1 / 2 KB".
    AppendDecimal(text, static_cast<int64_t>(receivedBytes / kBytesPerKb));
    if (announcedBytes != 0) {
        text += u" / ";
        AppendDecimal(text, static_cast<int64_t>(announcedBytes / kBytesPerKb));
    }
    text += u" KB";
    return text;
}

}  // namespace kestrelia
