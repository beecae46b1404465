/*
 * Turns a download's byte counts into a bar range and position that fit in int32_t, counting in
 * 1024-byte units once the announced size is more than INT32_MAX bytes.
 */
#include "core/update/download_progress_bar.h"

#include <algorithm>
#include <limits>

namespace kestrelia {

std::optional<ProgressBarPosition> DownloadProgressBar(uint64_t receivedBytes,
                                                       uint64_t announcedBytes) {
    if (announcedBytes == 0) {
        // No announced size gives no position, so the caller keeps its idle bar.
        return std::nullopt;
    }
    constexpr auto kMaxBar = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    const uint64_t unitBytes = announcedBytes > kMaxBar ? 1024 : 1;
    auto clamped = [&](uint64_t bytes) {
        // Dividing first and then capping keeps even sizes above INT32_MAX KB inside int32_t.
        return static_cast<int32_t>(std::min(bytes / unitBytes, kMaxBar));
    };
    // Received bytes are capped at the announced size, so the position never passes the range;
    // e.g. announced 3221225472 bytes gives a range of 3145728 KB.
    return ProgressBarPosition{clamped(announcedBytes),
                               clamped(std::min(receivedBytes, announcedBytes))};
}

}  // namespace kestrelia
