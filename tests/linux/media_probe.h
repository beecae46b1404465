#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrelia::test_support {

// What ffprobe and ffmpeg, run as separate programs, make of a file: the
// writer's output is judged by the tools players are built on, not by the
// code that wrote it.

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output, and standard error when redirected
};
CommandResult RunCommand(const std::string& command);
std::string ShellQuote(const std::string& text);

// key=value pairs of the first video stream, e.g. "pix_fmt" -> "yuv420p".
std::map<std::string, std::string> ProbeVideoStream(const std::string& path);
// codec_type of every stream, in order.
std::vector<std::string> ProbeStreamTypes(const std::string& path);
double ProbeDurationSeconds(const std::string& path);

struct ProbedPacket {
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t size = 0;
    double ptsSeconds = 0;
    bool isKeyframe = false;
};
std::vector<ProbedPacket> ProbePackets(const std::string& path);

// The first packet after seeking to seconds, as a player seeking there.
ProbedPacket ProbeFirstPacketAfterSeek(const std::string& path, double seconds);

// Everything ffmpeg complains about while decoding the whole file: empty for a
// sound file.
std::string DecodeComplaints(const std::string& path);

// How many pictures GStreamer's qtdemux takes out of the file, as a second
// demuxer independent of FFmpeg's; -1 when it fails.
int64_t GStreamerDemuxedFrames(const std::string& path);

// One decoded picture as yuv420p planes back to back.
std::vector<uint8_t> DecodeFrameYuv420(const std::string& path, int frameIndex);

// The boxes at the top level of an MP4 file, read independently of the
// writer's own parser.
struct TopLevelBox {
    std::string type;
    uint64_t offset = 0;
    uint64_t size = 0;
};
std::vector<TopLevelBox> TopLevelBoxes(const std::string& path);
std::vector<std::string> TopLevelBoxTypes(const std::string& path);

}  // namespace kestrelia::test_support
