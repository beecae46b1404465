/*
 * Decides whether an offered installer may be fetched, and under which file name it is saved.
 */
#include "core/update/download_plan.h"

#include "core/update/ascii_prefix.h"

namespace kestrelia {

namespace {

bool IsPlainFileNameUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u'_';
}

}  // namespace

DownloadPlan PlanDownload(const UpdateInfo& info) {
    if (info.downloadUrl.empty()) {
        return {DownloadPlanKind::NoUrl, std::nullopt};
    }
    const bool secure = StartsWithNoCase(info.downloadUrl, u"https://");
    if (!secure && !StartsWithNoCase(info.downloadUrl, u"http://")) {
        return {DownloadPlanKind::InvalidUrl, std::nullopt};
    }
    if (info.sha256Hex.empty()) {
        // With no checksum, an https download proceeds, but a plain http one is refused as
        // unverifiable.
        return {secure ? DownloadPlanKind::Download : DownloadPlanKind::Unverifiable, std::nullopt};
    }
    // A checksum that is there but unreadable could never be met.
    const std::optional<Sha256Digest> expected = ParseSha256Hex(info.sha256Hex);
    if (!expected) {
        return {DownloadPlanKind::Unverifiable, std::nullopt};
    }
    return {DownloadPlanKind::Download, expected};
}

std::u16string InstallerFileNameFromUrl(std::u16string_view url) {
    constexpr size_t kMaxNameUnits = 128;
    const size_t schemeEnd = url.find(u"://");
    std::u16string_view rest =
        schemeEnd == std::u16string_view::npos ? url : url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of(u"?#"));
    const size_t pathStart = rest.find(u'/');
    std::u16string_view name;
    if (pathStart != std::u16string_view::npos) {
        name = rest.substr(rest.rfind(u'/') + 1);
    }
    // The name must be non-empty, at most 128 units long and must not start with a dot. The loop
    // below then allows only letters, digits, '.', '-' and '_', so a name with '%' or '\\' falls
    // back to the default.
    bool plain = !name.empty() && name.size() <= kMaxNameUnits && name.front() != u'.';
    for (const char16_t c : name) {
        plain = plain && IsPlainFileNameUnit(c);
    }
    return plain ? std::u16string(name) : std::u16string(u"Kestrelia-Setup");
}

}  // namespace kestrelia
