/*
 * Test helpers that run ffprobe, ffmpeg and gst-launch-1.0 through popen and turn their text
 * output into maps, lists, packet records and raw frames; a separate reader walks an MP4's
 * top-level box headers directly from the file. Every path is passed through ShellQuote before it
 * reaches the shell. Most failures come back as empty results or -1 values, never as exceptions
 * thrown here.
 */
#include "media_probe.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kestrelia::test_support {

// Only the command's standard output is collected; callers append 2>&1 when they want the error
// messages. The exit code is taken only for a normal exit, and is -1 when the process ended
// another way.
CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[65536];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, count);
    }
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The text is wrapped in single quotes, and each embedded quote is closed, escaped and reopened:
// it's becomes 'it'\''s'. Nothing inside single quotes is expanded by the shell.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Each output line is split at its first '=', so a value that itself contains '=' stays whole.
// -count_frames makes ffprobe decode the stream so that nb_read_frames is filled in.
std::map<std::string, std::string> ProbeVideoStream(const std::string& path) {
    const std::string output =
        RunCommand(
            "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream "
            "-of default=noprint_wrappers=1 " +
            ShellQuote(path))
            .output;
    std::map<std::string, std::string> fields;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

// One codec_type per line, in the file's stream order, for example video then audio.
std::vector<std::string> ProbeStreamTypes(const std::string& path) {
    const std::string output =
        RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                   ShellQuote(path))
            .output;
    std::vector<std::string> types;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        types.push_back(line);
    }
    return types;
}

// stod reads the leading number and ignores the trailing newline; -1 stands for no output at all.
double ProbeDurationSeconds(const std::string& path) {
    const std::string output =
        RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + ShellQuote(path))
            .output;
    return output.empty() ? -1 : std::stod(output);
}

namespace {

// Lines that do not yield all five fields are skipped. For example, 512,0.033333,0,1234,K_ gives a
// keyframe. %7s fits flags with its terminating byte.
std::vector<ProbedPacket> ParsePackets(const std::string& output) {
    std::vector<ProbedPacket> packets;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        ProbedPacket packet;
        char flags[8] = {};
        // ffprobe prints the fields in its own order, whatever the request.
        if (std::sscanf(line.c_str(), "%ld,%lf,%ld,%ld,%7s", &packet.pts, &packet.ptsSeconds,
                        &packet.dts, &packet.size, flags) == 5) {
            packet.isKeyframe = flags[0] == 'K';
            packets.push_back(packet);
        }
    }
    return packets;
}

// The leading and trailing spaces let this be pasted between the other arguments.
const char kPacketFields[] = " -show_entries packet=pts,dts,pts_time,size,flags -of csv=p=0 ";

}  // namespace

std::vector<ProbedPacket> ProbePackets(const std::string& path) {
    return ParsePackets(RunCommand("ffprobe -v error -select_streams v:0" +
                                   std::string(kPacketFields) + ShellQuote(path))
                            .output);
}

// -read_intervals "5.500000%+#1" tells ffprobe to seek to that time and read one packet; to_string
// always prints six decimals. A record of -1 values stands for no packet.
ProbedPacket ProbeFirstPacketAfterSeek(const std::string& path, double seconds) {
    const std::vector<ProbedPacket> packets =
        ParsePackets(RunCommand("ffprobe -v error -select_streams v:0 -read_intervals " +
                                std::to_string(seconds) + "%+#1" + kPacketFields + ShellQuote(path))
                         .output);
    return packets.empty() ? ProbedPacket{-1, -1, -1, -1, false} : packets.front();
}

// -f null decodes every frame and throws the pictures away, and 2>&1 brings the error messages
// into the output, so an empty string means the decoder had nothing to say.
std::string DecodeComplaints(const std::string& path) {
    return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -f null - 2>&1").output;
}

// Any nonzero exit gives -1. Otherwise the count is the number of "last-message = chain" reports
// that the sink printed.
int64_t GStreamerDemuxedFrames(const std::string& path) {
    // gst-launch-1.0 parses its arguments as one description, so the name
    // goes in double quotes there; the sink reports each buffer it is given.
    const CommandResult demuxed =
        RunCommand("gst-launch-1.0 filesrc " + ShellQuote("location=\"" + path + "\"") +
                   " ! qtdemux ! fakesink silent=false -v 2>&1");
    if (demuxed.exitCode != 0) {
        return -1;
    }
    int64_t frames = 0;
    for (size_t at = demuxed.output.find("last-message = chain"); at != std::string::npos;
         at = demuxed.output.find("last-message = chain", at + 1)) {
        ++frames;
    }
    return frames;
}

// The comma in the select expression is escaped so the filter parser keeps eq(n,i) whole. The
// result holds one raw yuv420p frame: for 320x240 that is 320*240*3/2 = 115200 bytes. It is empty
// when the frame cannot be produced.
std::vector<uint8_t> DecodeFrameYuv420(const std::string& path, int frameIndex) {
    const std::string output =
        RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -vf " +
                   ShellQuote("select=eq(n\\," + std::to_string(frameIndex) + ")") +
                   " -frames:v 1 -f rawvideo -pix_fmt yuv420p -")
            .output;
    return std::vector<uint8_t>(output.begin(), output.end());
}

// Each box header is a 4-byte big-endian size followed by a 4-byte type. A size of 1 means the
// real size is the 64-bit value in bytes 8 to 15, and a size of 0 means the box runs to the end of
// the file. Size bytes 00 00 00 20 mean 32, so the next box starts 32 bytes on.
std::vector<TopLevelBox> TopLevelBoxes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<TopLevelBox> boxes;
    file.seekg(0, std::ios::end);
    const uint64_t fileSize = static_cast<uint64_t>(file.tellg());
    uint64_t offset = 0;
    while (offset + 8 <= fileSize) {
        unsigned char header[16] = {};
        file.seekg(static_cast<std::streamoff>(offset));
        // Only 8 bytes are read when fewer than 16 remain, so a short box at the very end is still
        // listed.
        file.read(reinterpret_cast<char*>(header), fileSize - offset >= 16 ? 16 : 8);
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size = size << 8 | header[i];
        }
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = size << 8 | header[i];
            }
        } else if (size == 0) {
            size = fileSize - offset;
        }
        boxes.push_back({std::string(reinterpret_cast<const char*>(header + 4), 4), offset, size});
        // A size below 8 would never move past its own header, so the walk ends after listing that
        // box.
        if (size < 8) {
            break;
        }
        offset += size;
    }
    return boxes;
}

// Only the types are kept, in file order, which is what the tests compare, for example by checking
// that moov is last.
std::vector<std::string> TopLevelBoxTypes(const std::string& path) {
    std::vector<std::string> types;
    for (const TopLevelBox& box : TopLevelBoxes(path)) {
        types.push_back(box.type);
    }
    return types;
}

}  // namespace kestrelia::test_support
