// A recording's file moved, its folder renamed or the file deleted while it
// is recorded: the real writer finishes it through its descriptor wherever
// it is now, says that its path no longer holds it, and never touches
// whatever else has taken that name meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "../core/capture_fakes.h"
#include "core/capture/capture_engine.h"
#include "core/capture/steady_time_source.h"
#include "engine_waits.h"
#include "linux_writer.h"
#include "media_probe.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finished means an ordinary MP4 with its index, whose frames FFmpeg reads.
void ExpectFinished(const fs::path& path, const std::string& width, size_t leastFrames) {
    SCOPED_TRACE(path.string());
    const std::vector<std::string> boxes = TopLevelBoxTypes(path.string());
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "moov");
    EXPECT_EQ(ProbeVideoStream(path.string())["width"], width);
    EXPECT_GE(ProbePackets(path.string()).size(), leastFrames);
}

class MovedRecording : public ::testing::Test {
  protected:
    std::unique_ptr<CaptureEngine> newEngine() {
        return std::make_unique<CaptureEngine>(
            std::make_unique<testing::FakeGrabber>(),
            std::make_unique<RecordingWriter>(LinuxEncoders(), LinuxFiles()), time_);
    }

    ScratchDirectory directory_;
    SteadyTimeSource time_;
};

TEST_F(MovedRecording, AMovedFileOrFolderIsFinishedWhereItIsNowAndSaidToBeMoved) {
    struct Case {
        const char* name;
        fs::path recordedAt;  // relative to the scratch directory
        fs::path moveFrom;
        fs::path moveTo;
        fs::path finishedAt;
    };
    const Case cases[] = {
        {"file renamed", "a/take.mp4", "a/take.mp4", "a/renamed.mp4", "a/renamed.mp4"},
        {"folder renamed", "b/sub/take.mp4", "b/sub", "b/other", "b/other/take.mp4"},
        {"not moved", "c/take.mp4", "", "", "c/take.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = directory_.path();
        fs::create_directories((root / c.recordedAt).parent_path());
        auto engine = newEngine();
        ASSERT_EQ(engine->start({0, 0, 320, 240}, (root / c.recordedAt).u16string()),
                  CaptureError::Ok);
        ASSERT_TRUE(WaitForFrames(*engine, 3));
        if (!c.moveFrom.empty()) {
            fs::rename(root / c.moveFrom, root / c.moveTo);
        }
        ASSERT_TRUE(WaitForFrames(*engine, 6));
        engine->stop();
        EXPECT_EQ(engine->failure(), CaptureError::Ok);
        EXPECT_EQ(engine->outputMoved(), !c.moveFrom.empty());
        ExpectFinished(root / c.finishedAt, "320", 6);
    }
}

// Recording A's file is deleted and recording B takes its name: A's stop
// finishes A's own (deleted) file, and B goes on and finishes intact.
TEST_F(MovedRecording, ADeletedFileLeavesItsNameToTheNextRecordingUntouched) {
    const fs::path path = directory_.path() / "take.mp4";
    auto first = newEngine();
    ASSERT_EQ(first->start({0, 0, 320, 240}, path.u16string()), CaptureError::Ok);
    ASSERT_TRUE(WaitForFrames(*first, 3));
    fs::remove(path);

    auto second = newEngine();
    ASSERT_EQ(second->start({0, 0, 256, 128}, path.u16string()), CaptureError::Ok);
    ASSERT_TRUE(WaitForFrames(*second, 3));
    first->stop();
    EXPECT_TRUE(first->outputMoved());
    EXPECT_EQ(first->failure(), CaptureError::Ok);
    const int64_t framesAtFirstStop = second->framesCaptured();
    ASSERT_TRUE(WaitForFrames(*second, framesAtFirstStop + 6));
    second->stop();
    EXPECT_FALSE(second->outputMoved());
    EXPECT_EQ(second->failure(), CaptureError::Ok);
    ExpectFinished(path, "256", static_cast<size_t>(framesAtFirstStop + 6));
}

// A recording that is discarded deletes its file by name only while the
// name is still its file's.
TEST_F(MovedRecording, DiscardingLeavesAnotherFileOfTheSameNameAlone) {
    const fs::path path = directory_.path() / "take.mp4";
    const fs::path renamed = directory_.path() / "renamed.mp4";
    struct Case {
        const char* name;
        bool renameFirst;  // else deleted
    };
    for (const Case c : {Case{"deleted", false}, Case{"renamed", true}}) {
        SCOPED_TRACE(c.name);
        RecordingWriter writer(LinuxEncoders(), LinuxFiles());
        ASSERT_EQ(writer.open(path.u16string(), 320, 240), CaptureError::Ok);
        if (c.renameFirst) {
            fs::rename(path, renamed);
        } else {
            fs::remove(path);
        }
        std::ofstream(path) << "another program's file";
        writer.discard();
        EXPECT_EQ(Contents(path), "another program's file");
        fs::remove(path);
        fs::remove(renamed);
    }
    // Still there: deleted.
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    ASSERT_EQ(writer.open(path.u16string(), 320, 240), CaptureError::Ok);
    writer.discard();
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace kestrelia
