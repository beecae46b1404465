#pragma once

#include <cstdint>
#include <optional>

namespace kestrelia {

// The bar's range while the server has announced no size: it stays at 0.
inline constexpr int32_t kUnknownSizeBarRange = 100;

struct ProgressBarPosition {
    int32_t range;
    int32_t position;
};

// Where the download's bar stands. It counts bytes; past what a bar's int
// holds it counts KB. Nothing when no size was announced: the bar then stays
// at rest on 0 .. kUnknownSizeBarRange.
std::optional<ProgressBarPosition> DownloadProgressBar(uint64_t receivedBytes,
                                                       uint64_t announcedBytes);

}  // namespace kestrelia
