// libx264 reports its settings and statistics for every recording; in test
// output that buries the failures. Warnings and errors still show.
extern "C" {
#include <libavutil/log.h>
}

namespace {

const bool kFfmpegLogsQuieted = [] {
    av_log_set_level(AV_LOG_WARNING);
    return true;
}();

}  // namespace
