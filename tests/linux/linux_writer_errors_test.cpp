// Failures: nothing is left behind when a recording cannot start or is
// thrown away, and a full disk ends a recording with what it had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "bgrx_picture.h"
#include "linux_writer.h"
#include "media_probe.h"
#include "scratch_directory.h"
#include "tmpfs_mount.h"

namespace kestrelia {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

// Converts the narrow path through std::filesystem::path into the UTF-16 form that the writer's
// open takes.
std::u16string Utf16(const std::string& path) {
    return fs::path(path).u16string();
}

// Threads of this process: libx264's and the writer's must all be gone.
int ThreadCount() {
    // Reads the line such as "Threads:\t5"; substr(8) leaves the tab, which stoi skips, giving 5.
    // The result is -1 when no such line is found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

// The listing is recursive and relative, so both a folder and its contents appear. It is sorted so
// that comparisons do not depend on directory order.
std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        names.push_back(entry.path().lexically_relative(directory).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Frame i is stamped i * kSampleDuration100ns. The ASSERT returns only from this helper, so a
// caller goes on after a failed write unless it checks.
void WriteFrames(RecordingWriter& writer, int32_t width, int32_t height, int count) {
    BgrxPicture picture(width, height);
    for (int i = 0; i < count; ++i) {
        picture.drawMovingBars(i);
        ASSERT_EQ(writer.write(picture.view(), i * kSampleDuration100ns), CaptureError::Ok);
    }
}

// Every case must fail with its expected error, leave only plain-file behind, start no lasting
// thread, and leave the writer refusing writes. The same writer must then open a good file.
TEST(LinuxWriterOpen, FailsCleanlyAndCanBeRetried) {
    ScratchDirectory directory;
    // A regular file in place of a folder makes plain-file/clip.mp4 impossible to create.
    std::ofstream(directory.file("plain-file")) << "not a folder";
    struct Case {
        const char* what;
        std::string path;
        int32_t width;
        int32_t height;
        std::string preset;
        CaptureError expected;
    };
    const Case cases[] = {
        {"missing folder", directory.file("missing/clip.mp4"), 320, 240, "veryfast",
         CaptureError::OutputUnwritable},
        {"folder is a file", directory.file("plain-file/clip.mp4"), 320, 240, "veryfast",
         CaptureError::OutputUnwritable},
        {"odd width", directory.file("clip.mp4"), 321, 240, "veryfast",
         CaptureError::EncoderUnavailable},
        {"too small", directory.file("clip.mp4"), 8, 8, "veryfast",
         CaptureError::EncoderUnavailable},
        {"unknown preset", directory.file("clip.mp4"), 320, 240, "warp-speed",
         CaptureError::EncoderUnavailable},
    };
    // The count is taken once before all cases, so a thread left behind by any failed open still
    // shows in a later case's check.
    const int threadsBefore = ThreadCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinuxRecordingEncoders encoders({.x264Preset = c.preset});
        RecordingWriter writer(encoders, LinuxFiles());
        EXPECT_EQ(writer.open(Utf16(c.path), c.width, c.height), c.expected);
        EXPECT_EQ(Entries(directory.path()), std::vector<std::string>{"plain-file"});
        EXPECT_EQ(ThreadCount(), threadsBefore);
        // A writer whose open failed refuses write with WriteFailed.
        EXPECT_EQ(writer.write(BgrxPicture(320, 240).view(), 0), CaptureError::WriteFailed);

        // Nothing of the failed attempt is in the way of a good one.
        if (c.preset == "veryfast") {
            ASSERT_EQ(writer.open(Utf16(directory.file("retry.mp4")), 320, 240), CaptureError::Ok);
            // Discarding removes retry.mp4, so the next case's listing again holds only
            // plain-file.
            writer.discard();
        }
    }
}

// Both an existing file and a dangling symlink count as taken. Opening them must change nothing
// and leave the writer refusing writes.
TEST(LinuxWriterOpen, NeverWritesOverWhatIsAlreadyThere) {
    ScratchDirectory directory;
    std::ofstream(directory.file("earlier.mp4")) << "an earlier recording";
    // link.mp4 points to elsewhere.mp4, which does not exist, so only following the link could
    // create a file.
    fs::create_symlink(directory.file("elsewhere.mp4"), directory.file("link.mp4"));
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    for (const char* name : {"earlier.mp4", "link.mp4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writer.open(Utf16(directory.file(name)), 320, 240), CaptureError::OutputExists);
    }
    // elsewhere.mp4 is not listed, showing that open did not create the link's target.
    EXPECT_EQ(Entries(directory.path()), (std::vector<std::string>{"earlier.mp4", "link.mp4"}));
    std::ifstream earlier(directory.file("earlier.mp4"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier recording");
    EXPECT_EQ(writer.write(BgrxPicture(320, 240).view(), 0), CaptureError::WriteFailed);
}

TEST(LinuxWriterOpen, ReadOnlyFolderIsUnwritable) {
    ScratchDirectory directory;
    // Mount yields nothing when it cannot mount, and the test is skipped.
    const auto mount = TmpfsMount::Mount(directory.file("ro"), "1m", TmpfsMount::Access::ReadOnly);
    if (!mount) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    EXPECT_EQ(writer.open(Utf16(mount->directory() + "/clip.mp4"), 320, 240),
              CaptureError::OutputUnwritable);
}

// Both an explicit discard and destroying an open writer must leave no file and no extra thread.
TEST(LinuxWriterDiscard, LeavesNoFileAndNoThread) {
    ScratchDirectory directory;
    const int threadsBefore = ThreadCount();
    {
        RecordingWriter writer(LinuxEncoders(), LinuxFiles());
        ASSERT_EQ(writer.open(Utf16(directory.file("a.mp4")), 320, 240), CaptureError::Ok);
        WriteFrames(writer, 320, 240, 45);
        writer.discard();
        EXPECT_TRUE(fs::is_empty(directory.path()));
        EXPECT_EQ(ThreadCount(), threadsBefore);
        EXPECT_EQ(writer.write(BgrxPicture(320, 240).view(), 0), CaptureError::WriteFailed);
        // After discard, both write and finish report WriteFailed, and a second discard does
        // nothing.
        EXPECT_EQ(writer.finish(), CaptureError::WriteFailed);
        writer.discard();  // harmless when closed

        // Dropped while recording: thrown away as by discard.
        ASSERT_EQ(writer.open(Utf16(directory.file("b.mp4")), 320, 240), CaptureError::Ok);
        // The writer goes out of scope while still recording b.mp4.
        WriteFrames(writer, 320, 240, 45);
    }
    // The destructor removed b.mp4, just as discard removed a.mp4.
    EXPECT_TRUE(fs::is_empty(directory.path()));
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// A recording finished with no frames still has its one video stream and its index last, but no
// packets.
TEST(LinuxWriterFinish, WithoutFramesGivesAnEmptyButSoundFile) {
    ScratchDirectory directory;
    const std::string path = directory.file("empty.mp4");
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    ASSERT_EQ(writer.open(Utf16(path), 320, 240), CaptureError::Ok);
    EXPECT_EQ(writer.finish(), CaptureError::Ok);
    EXPECT_EQ(ProbeStreamTypes(path), std::vector<std::string>{"video"});
    EXPECT_TRUE(ProbePackets(path).empty());
    EXPECT_EQ(TopLevelBoxTypes(path).back(), "moov");
}

TEST(LinuxWriterWrite, AFrameOfAnotherSizeEndsTheRecordingButKeepsIt) {
    ScratchDirectory directory;
    const std::string path = directory.file("clip.mp4");
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    ASSERT_EQ(writer.open(Utf16(path), 320, 240), CaptureError::Ok);
    WriteFrames(writer, 320, 240, 40);
    // A frame of another size is refused, and from then on the recording stays closed to writes of
    // the right size too. finish reports the failure, but the 40 frames already written are kept
    // and decode cleanly.
    EXPECT_EQ(writer.write(BgrxPicture(640, 480).view(), 40 * kSampleDuration100ns),
              CaptureError::WriteFailed);
    EXPECT_EQ(writer.write(BgrxPicture(320, 240).view(), 41 * kSampleDuration100ns),
              CaptureError::WriteFailed);
    EXPECT_EQ(writer.finish(), CaptureError::WriteFailed);

    EXPECT_EQ(ProbePackets(path).size(), 40u);
    EXPECT_EQ(DecodeComplaints(path), "");
}

TEST(LinuxWriterWrite, FullDiskEndsTheRecordingAndKeepsWhatFit) {
    ScratchDirectory directory;
    // A 1m tmpfs is small enough to fill quickly.
    const auto mount = TmpfsMount::Mount(directory.file("small"), "1m");
    if (!mount) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string path = mount->directory() + "/clip.mp4";
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    ASSERT_EQ(writer.open(Utf16(path), 320, 240), CaptureError::Ok);

    // Noise at 4 Mbit/s fills a megabyte in about two seconds of video.
    BgrxPicture picture(320, 240);
    CaptureError error = CaptureError::Ok;
    int written = 0;
    // ++written runs after each write, so when write k fails the loop leaves written at k+1, one
    // past the failing frame.
    for (; written < 600 && error == CaptureError::Ok; ++written) {
        picture.drawNoise(static_cast<uint32_t>(written));
        error = writer.write(picture.view(), written * kSampleDuration100ns);
    }
    ASSERT_EQ(error, CaptureError::DiskFull) << "after " << written << " frames";
    // Refused at once from now on, without waiting for room.
    EXPECT_EQ(writer.write(picture.view(), written * kSampleDuration100ns), CaptureError::DiskFull);
    EXPECT_EQ(writer.finish(), CaptureError::DiskFull);

    // The fragments that fit make an ordinary, sound file.
    const std::vector<ProbedPacket> packets = ProbePackets(path);
    // At least 30 of the frames that fit must be readable.
    EXPECT_GE(packets.size(), 30u);
    EXPECT_EQ(DecodeComplaints(path), "");
    const std::vector<std::string> boxes = TopLevelBoxTypes(path);
    // No moof box is left at the top level, and the index comes last, as in a normally finished
    // file.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
    EXPECT_EQ(boxes.back(), "moov");
}

}  // namespace
}  // namespace kestrelia
