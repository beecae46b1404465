#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/update/update_decision.h"

namespace kestrelia {

inline constexpr std::u16string_view kServiceBaseUrl = u"https://kestrelia.app";
inline constexpr std::string_view kUpdaterUserAgent = "Kestrelia-Updater/1.0";
// The Windows installer's name in the user's temporary folder.
inline constexpr std::u16string_view kInstallerFileName = u"Kestrelia-Setup.exe";

inline constexpr std::u16string_view kUpdatePromptCaption = u"Kestrelia Update Available";
inline constexpr std::u16string_view kUpdateErrorCaption = u"Update Error";
inline constexpr std::u16string_view kUpdateFailedCaption = u"Update Failed";
inline constexpr std::u16string_view kNoDownloadUrlText =
    u"No download URL available. Please contact support.";
inline constexpr std::u16string_view kUnverifiableUpdateText =
    u"This update cannot be verified and was not downloaded.";

inline constexpr std::u16string_view kProgressWindowTitle = u"Downloading Update...";
inline constexpr std::u16string_view kConnectingText = u"Connecting...";
inline constexpr std::u16string_view kCancelDownloadText = u"Cancel";

// The address of the version check: the service's base, or the one that
// replaces it for tests and staging servers, followed by the endpoint.
std::u16string UpdateCheckUrl(std::u16string_view baseOverride);

// "A new version is available: <version>", the release notes when there
// are any (shortened to ChangelogExcerpt), and the question.
std::u16string UpdatePromptText(const UpdateInfo& info);

// The progress line: received and announced size in whole KB, or only the
// received KB when the server announced no size.
std::u16string DownloadProgressText(uint64_t receivedBytes, uint64_t announcedBytes);

}  // namespace kestrelia
