#include "core/capture/capture_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "capture_fakes.h"
#include "core/capture/frame_pacer.h"
#include "core/capture/steady_time_source.h"

namespace kestrelia {
namespace {

using testing::FakeGrabber;
using testing::FakeWriter;
using testing::ScriptedTime;

constexpr int64_t kT0 = 1'000'000;  // scripted clock at the start, ms
constexpr CaptureRegion kRegion{10, 20, 64, 48};

// Runs the capture loop on the test's own thread under scripted time: the
// engine's thread starter hands the loop over instead of starting a thread,
// and scripted actions pause, resume and stop the engine at given moments.
class EngineLoopTest : public ::testing::Test {
  protected:
    EngineLoopTest() {
        auto grabberOwned = std::make_unique<FakeGrabber>();
        auto writerOwned = std::make_unique<FakeWriter>();
        grabber = grabberOwned.get();
        writer = writerOwned.get();
        engine = std::make_unique<CaptureEngine>(std::move(grabberOwned), std::move(writerOwned),
                                                 time, [this](std::function<void()> body) {
                                                     loop = std::move(body);
                                                     return std::thread();
                                                 });
    }

    // Scripted moments are milliseconds after the start.
    void at(int64_t ms, std::function<void()> action) { time.at(kT0 + ms, std::move(action)); }

    // The loop completes the file once it has ended, before it returns.
    void recordUntil(int64_t stopMs) {
        at(stopMs, [this] { engine->requestStop(); });
        ASSERT_EQ(engine->start(kRegion, u"clip.mp4"), CaptureError::Ok);
        ASSERT_TRUE(loop);
        loop();
        EXPECT_FALSE(writer->misuse);
        EXPECT_TRUE(engine->completeStop(0));
    }

    ScriptedTime time{kT0};
    FakeGrabber* grabber;
    FakeWriter* writer;
    std::function<void()> loop;
    std::unique_ptr<CaptureEngine> engine;
};

TEST_F(EngineLoopTest, FramesFallOnThe33MsGridStartingAtZero) {
    recordUntil(1'000);
    const std::vector<int64_t> times = writer->sampleTimesMs();
    ASSERT_EQ(times.size(), 31u);  // 0, 33, ..., 990
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i], static_cast<int64_t>(i) * 33);
    }
    EXPECT_TRUE(writer->finished);
    EXPECT_EQ(engine->state(), RecordingState::Idle);
}

TEST_F(EngineLoopTest, AStalledGrabIsCaughtUpWithoutSkippingOrRepeating) {
    grabber->onGrab = [this](int64_t index) {
        if (index == 3) {
            time.advanceUs(50'000);  // the grab at 99 ms takes 50 ms
        }
    };
    recordUntil(240);
    EXPECT_EQ(writer->sampleTimesMs(), (std::vector<int64_t>{0, 33, 66, 99, 150, 165, 198, 231}));
}

// The frame after the stall starts 18 ms behind its slot at 132 ms: the gap
// in the file shows as lateness, put down to the grab before it.
TEST_F(EngineLoopTest, StageTimingsPutAStallOnTheGrab) {
    StageTimings timings(time);
    engine->setStageTimings(&timings);
    grabber->onGrab = [this](int64_t index) { time.advanceUs(index == 3 ? 50'000 : 2'000); };
    recordUntil(240);
    const StageSummary grab = timings.summary(Stage::Grab);
    EXPECT_EQ(grab.count, 8);
    EXPECT_NEAR(grab.medianUs, 2'000, 40);
    EXPECT_EQ(grab.maxUs, 50'000);
    const StageSummary late = timings.summary(Stage::Late);
    EXPECT_EQ(late.count, 8);
    EXPECT_EQ(late.medianUs, 0);
    EXPECT_EQ(late.maxUs, 18'000);
    EXPECT_EQ(timings.summary(Stage::Encode).count, 0);  // the writer's own stages
}

// The grab at 33 ms stalls: a loop up to three slots behind grabs them back to
// back; further behind, it moves on to the current slot and the file has a gap.
struct GrabStall {
    int64_t stallMs;
    std::vector<int64_t> sampleTimesMs;
};
class EngineGrabStallTest : public EngineLoopTest,
                            public ::testing::WithParamInterface<GrabStall> {};

TEST_P(EngineGrabStallTest, FewSlotsBehindAreCaughtUpMoreAreSkipped) {
    grabber->onGrab = [this](int64_t index) {
        if (index == 1) {
            time.advanceUs(GetParam().stallMs * 1000);
        }
    };
    recordUntil(400);
    EXPECT_EQ(writer->sampleTimesMs(), GetParam().sampleTimesMs);
}

INSTANTIATE_TEST_SUITE_P(StallLengths, EngineGrabStallTest,
                         ::testing::Values(GrabStall{100,
                                                     {0, 33, 134, 135, 136, 165, 198, 231, 264, 297,
                                                      330, 363, 396}},
                                           GrabStall{200, {0, 33, 234, 264, 297, 330, 363, 396}}));

// The process stopped for 20 s (SIGSTOP) between two frames, with grabs that
// cost nothing and with grabs that take nearly a whole slot (an encoder that
// only keeps pace with the grid). Either way the loop moves on to the current
// slot: the file shows one gap of the stall's length on the recording clock,
// and the frames after it keep the grid's rate, neither a burst of repeated
// frames nor a loop that stays 20 s late.
class EngineProcessStallTest : public EngineLoopTest,
                               public ::testing::WithParamInterface<int64_t> {};

TEST_P(EngineProcessStallTest, TheLoopMovesOnToTheCurrentSlotAndTheFileShowsAGap) {
    const int64_t grabUs = GetParam();
    grabber->onGrab = [this, grabUs](int64_t) { time.workUs(grabUs); };
    StageTimings timings(time);
    engine->setStageTimings(&timings);
    at(1'000, [this] { time.advanceUs(20'000'000); });
    recordUntil(31'000);

    const std::vector<int64_t> times = writer->sampleTimesMs();
    std::vector<int64_t> gaps;
    size_t gapEnd = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        ASSERT_GT(times[i], times[i - 1]);
        if (times[i] - times[i - 1] > 100) {
            gaps.push_back(times[i] - times[i - 1]);
            gapEnd = i;
        }
    }
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_NEAR(gaps[0], 20'000, 70);
    // Ten seconds after the stall hold ten seconds of frames.
    const auto after = std::count_if(times.begin() + gapEnd, times.end(),
                                     [&](int64_t t) { return t < times[gapEnd] + 10'000; });
    EXPECT_NEAR(static_cast<double>(after), 10'000 / 33.0, 2);
    EXPECT_NEAR(times.back(), 31'000, 40);  // the recording clock's, stall included

    const StageSummary late = timings.summary(Stage::Late);
    EXPECT_LT(late.medianUs, 33'000);
    EXPECT_GE(late.maxUs, 19'900'000);  // the stall still shows once
}

INSTANTIATE_TEST_SUITE_P(GrabCosts, EngineProcessStallTest, ::testing::Values(0, 30'000));

TEST_F(EngineLoopTest, PausedTimeIsLeftOutOfTheSampleTimes) {
    at(5'700, [this] { engine->pause(); });
    at(15'700, [this] { engine->resume(); });
    recordUntil(17'000);

    const std::vector<int64_t> times = writer->sampleTimesMs();
    size_t gapAt = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]);
        if (times[i] - times[i - 1] > times[gapAt] - times[gapAt > 0 ? gapAt - 1 : 0]) {
            gapAt = i;
        }
    }
    ASSERT_GT(gapAt, 0u);
    // Across the 10-second pause the times differ by tens of milliseconds.
    EXPECT_LT(times[gapAt] - times[gapAt - 1], 100);
    // 5.7 s before and 1.3 s after the pause: about 7 s of recording.
    EXPECT_NEAR(times.back(), 7'000, 60);
    EXPECT_NEAR(static_cast<double>(times.size()), 7'000 / 33.0, 3);
}

// A writer that also records sound must leave out exactly the spans the
// pictures leave out: the clock it is told of is the pacer's own.
TEST_F(EngineLoopTest, TheWriterHearsTheRecordingClockThePicturesAreTimedBy) {
    at(5'700, [this] { engine->pause(); });
    at(15'700, [this] { engine->resume(); });
    at(16'000, [this] { engine->pause(); });
    at(16'500, [this] { engine->resume(); });
    recordUntil(17'000);

    const auto& events = writer->clockEvents;
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], std::make_pair('s', kT0));
    int64_t pausedMs = 0;
    for (size_t i = 1; i + 1 < events.size(); i += 2) {
        EXPECT_EQ(events[i].first, 'p');
        EXPECT_EQ(events[i + 1].first, 'r');
        pausedMs += events[i + 1].second - events[i].second;
    }
    EXPECT_NEAR(pausedMs, 10'500, 2 * FramePacer::kIdleSleepMs);
    // The last picture's time is the clock's reading less exactly those pauses.
    const int64_t lastMs = writer->sampleTimesMs().back();
    EXPECT_LE(lastMs, 17'000 - pausedMs);
    EXPECT_GE(lastMs, 17'000 - pausedMs - FramePacer::kFrameIntervalMs - 2);
}

TEST_F(EngineLoopTest, PauseAndResumeBetweenTwoPassesLoseNothing) {
    // Pause and resume within one sleep: the loop never sees the pause.
    at(500, [this] {
        engine->pause();
        engine->resume();
    });
    // Resume and pause again within one sleep: one long pause, counted once.
    at(1'000, [this] { engine->pause(); });
    at(2'000, [this] {
        engine->resume();
        engine->pause();
    });
    at(3'000, [this] { engine->resume(); });
    recordUntil(4'000);
    EXPECT_NEAR(writer->sampleTimesMs().back(), 2'000, 40);
}

TEST_F(EngineLoopTest, StopWhilePausedEndsTheFileAtThePause) {
    at(1'000, [this] { engine->pause(); });
    recordUntil(3'000);
    EXPECT_TRUE(writer->finished);
    EXPECT_LE(writer->sampleTimesMs().back(), 1'000);
    EXPECT_GE(writer->sampleTimesMs().back(), 960);
    EXPECT_EQ(grabber->closes, 1);
}

TEST_F(EngineLoopTest, RegionSidesAreMadeEvenAndAtLeast16) {
    ASSERT_EQ(engine->start({100, 100, 15, 9}, u"small.mp4"), CaptureError::Ok);
    EXPECT_EQ(grabber->openedRegion, (CaptureRegion{100, 100, 16, 16}));
    EXPECT_EQ(writer->openedWidth, 16);
    EXPECT_EQ(writer->openedHeight, 16);
    EXPECT_EQ(writer->openedPath, u"small.mp4");
    engine->requestStop();
    loop();
    EXPECT_TRUE(engine->completeStop(0));
}

TEST_F(EngineLoopTest, AFailedGrabCountsAndTheGridGoesOn) {
    grabber->failingGrabs = {2, 3};
    recordUntil(200);
    EXPECT_EQ(writer->sampleTimesMs(), (std::vector<int64_t>{0, 33, 132, 165, 198}));
    EXPECT_EQ(engine->framesCaptured(), 7);
}

TEST_F(EngineLoopTest, AWriterThatCanTakeNoMoreEndsTheRecordingWithWhatItHas) {
    writer->failAtWrite = 5;
    ASSERT_EQ(engine->start(kRegion, u"clip.mp4"), CaptureError::Ok);
    loop();  // returns by itself after the failed write, the file complete
    EXPECT_EQ(engine->failure(), CaptureError::DiskFull);
    EXPECT_EQ(writer->sampleTimes.size(), 5u);
    EXPECT_TRUE(writer->finished);
    EXPECT_EQ(engine->state(), RecordingState::Recording) << "until the controller hears of it";
    EXPECT_TRUE(engine->completeStop(0));
    EXPECT_FALSE(writer->misuse);
    EXPECT_EQ(engine->state(), RecordingState::Idle);
    EXPECT_EQ(grabber->closes, 1);
}

// A grabber may lend the stream's own memory: it must stay lent through the
// write and be given back after it, a failed write's included, so that the
// stream is not held up until the next grab.
TEST_F(EngineLoopTest, EachFrameIsDoneWithRightAfterItsWrite) {
    writer->failAtWrite = 3;
    int writesOfALentFrame = 0;
    writer->onWrite = [&] { writesOfALentFrame += grabber->frameInUse ? 1 : 0; };
    grabber->onGrab = [this](int64_t) { EXPECT_FALSE(grabber->frameInUse); };
    ASSERT_EQ(engine->start(kRegion, u"clip.mp4"), CaptureError::Ok);
    loop();  // returns by itself after the failed write
    EXPECT_EQ(writesOfALentFrame, 4);
    EXPECT_FALSE(grabber->frameInUse);
    engine->stop();
}

TEST_F(EngineLoopTest, AStreamThatEndsEndsTheRecordingWithWhatItHas) {
    grabber->failingGrabs = {1};  // a lost frame before the end stays a gap
    grabber->endingGrab = 4;
    ASSERT_EQ(engine->start(kRegion, u"clip.mp4"), CaptureError::Ok);
    loop();  // returns by itself at the grab that finds the stream gone
    EXPECT_EQ(engine->failure(), CaptureError::StreamEnded);
    EXPECT_EQ(writer->sampleTimesMs(), (std::vector<int64_t>{0, 66, 99}));
    EXPECT_TRUE(writer->finished);
    engine->stop();
    EXPECT_EQ(engine->failure(), CaptureError::StreamEnded);
    EXPECT_EQ(engine->state(), RecordingState::Idle);
}

TEST_F(EngineLoopTest, MemoryRunningOutWhileRecordingEndsTheRecordingWithWhatItHas) {
    grabber->onGrab = [](int64_t index) {
        if (index == 3) {
            throw std::bad_alloc();
        }
    };
    ASSERT_EQ(engine->start(kRegion, u"clip.mp4"), CaptureError::Ok);
    loop();  // returns by itself instead of letting the exception end the program
    EXPECT_EQ(engine->failure(), CaptureError::RegionTooLarge);
    EXPECT_EQ(writer->sampleTimes.size(), 3u);
    engine->stop();
    EXPECT_TRUE(writer->finished);
}

// A file that is to replace another takes its place only once it holds
// pictures: while recording when they came in time, else at the stop, and
// never when it shows nothing or could not move, which deletes it instead.
TEST(CaptureEngineReplacing, TheFileTakesItsTargetsPlaceOnlyHoldingPictures) {
    struct Case {
        const char* name;
        std::optional<int64_t> picturesAtMs;  // when the file first holds pictures
        bool finishedHoldsPictures;           // what finishing leaves in it
        std::optional<int64_t> moveAtMs;      // when the controller asks for the move
        CaptureError moveAnswer;              // which that returns
        CaptureError moveResult;              // of the writer's move
        std::vector<char> moves;
        Replacement outcome;
    };
    const Case cases[] = {
        {"moved while recording",
         100,
         true,
         150,
         CaptureError::Ok,
         CaptureError::Ok,
         {'r'},
         Replacement::Done},
        {"a move before pictures is refused; the stop moves",
         100,
         true,
         50,
         CaptureError::WriteFailed,
         CaptureError::Ok,
         {'f'},
         Replacement::Done},
        {"pictures only once finished",
         {},
         true,
         {},
         CaptureError::Ok,
         CaptureError::Ok,
         {'f'},
         Replacement::Done},
        {"no pictures at all",
         {},
         false,
         150,
         CaptureError::WriteFailed,
         CaptureError::Ok,
         {},
         Replacement::NothingRecorded},
        {"the move fails while recording",
         100,
         true,
         150,
         CaptureError::OutputUnwritable,
         CaptureError::OutputUnwritable,
         {'r'},
         Replacement::Failed},
        {"the move fails at the stop",
         {},
         true,
         {},
         CaptureError::Ok,
         CaptureError::OutputUnwritable,
         {'f'},
         Replacement::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTime time{kT0};
        auto grabber = std::make_unique<FakeGrabber>();
        auto writerOwned = std::make_unique<FakeWriter>();
        FakeWriter& writer = *writerOwned;
        std::function<void()> loop;
        CaptureEngine engine(std::move(grabber), std::move(writerOwned), time,
                             [&loop](std::function<void()> body) {
                                 loop = std::move(body);
                                 return std::thread();
                             });
        writer.moveResult = c.moveResult;
        writer.onFinish = [&] { writer.pictures = c.finishedHoldsPictures; };
        if (c.picturesAtMs) {
            time.at(kT0 + *c.picturesAtMs, [&] { writer.pictures = true; });
        }
        if (c.moveAtMs) {
            time.at(kT0 + *c.moveAtMs, [&] { EXPECT_EQ(engine.moveOverTarget(), c.moveAnswer); });
        }
        time.at(kT0 + 300, [&] { engine.requestStop(); });
        ASSERT_EQ(engine.startReplacing(kRegion, u"take.mp4"), CaptureError::Ok);
        EXPECT_TRUE(writer.openedReplacing);
        EXPECT_EQ(writer.openedPath, u"take.mp4");
        EXPECT_EQ(engine.replacement(), Replacement::Pending);
        loop();
        EXPECT_EQ(engine.moveOverTarget(), CaptureError::WriteFailed) << "not while finishing";
        EXPECT_TRUE(engine.completeStop(0));
        EXPECT_FALSE(writer.misuse);
        EXPECT_TRUE(writer.finished);
        EXPECT_EQ(writer.moves, c.moves);
        EXPECT_EQ(engine.replacement(), c.outcome);
        EXPECT_EQ(writer.discarded.load(), c.outcome != Replacement::Done) << "deleted";
        EXPECT_EQ(engine.moveOverTarget(), CaptureError::WriteFailed) << "not once stopped";
    }
}

TEST_F(EngineLoopTest, AnOrdinaryRecordingReplacesNothing) {
    writer->pictures = true;
    at(100, [this] { EXPECT_EQ(engine->moveOverTarget(), CaptureError::WriteFailed); });
    recordUntil(200);
    EXPECT_FALSE(writer->openedReplacing);
    EXPECT_TRUE(writer->moves.empty());
    EXPECT_EQ(engine->replacement(), Replacement::None);
}

// A region too large to grab, encode or hold says so, whichever part finds
// out, rather than ending the program or blaming the display.
TEST(CaptureEngineStart, RegionsTooLargeForTheSidesOrForMemoryAreRefused) {
    const auto throwBadAlloc = [] { throw std::bad_alloc(); };
    struct Case {
        const char* name;
        CaptureRegion region;
        bool grabberThrows;
        bool writerThrows;
        int grabberCloses;
    };
    const Case cases[] = {
        {"too wide", {0, 0, 16386, 100}, false, false, 0},
        {"too high", {-5, 7, 640, 40000}, false, false, 0},
        {"no memory to grab", kRegion, true, false, 0},
        {"no memory to encode", kRegion, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grabber = std::make_unique<FakeGrabber>();
        auto writer = std::make_unique<FakeWriter>();
        FakeGrabber& grabberRef = *grabber;
        FakeWriter& writerRef = *writer;
        if (c.grabberThrows) {
            grabber->onOpen = throwBadAlloc;
        }
        if (c.writerThrows) {
            writer->onOpen = throwBadAlloc;
        }
        ScriptedTime time{kT0};
        CaptureEngine engine(std::move(grabber), std::move(writer), time);
        EXPECT_EQ(engine.start(c.region, u"clip.mp4"), CaptureError::RegionTooLarge);
        EXPECT_EQ(engine.state(), RecordingState::Idle);
        EXPECT_EQ(grabberRef.closes, c.grabberCloses);
        EXPECT_FALSE(writerRef.finished);
        EXPECT_EQ(writerRef.openedPath, u"");  // nothing was created
    }
    // The largest side still records.
    ScriptedTime time{kT0};
    std::function<void()> loop;
    CaptureEngine engine(std::make_unique<FakeGrabber>(), std::make_unique<FakeWriter>(), time,
                         [&loop](std::function<void()> body) {
                             loop = std::move(body);
                             return std::thread();
                         });
    EXPECT_EQ(engine.start({0, 0, kMaxRegionSidePixels, 16}, u"clip.mp4"), CaptureError::Ok);
    engine.requestStop();
    loop();
    EXPECT_TRUE(engine.completeStop(0));
}

TEST(CaptureEngineStart, FailuresLeaveTheEngineIdleWithNothingOpen) {
    struct Case {
        const char* name;
        CaptureError grabberOpen;
        CaptureError writerOpen;
        bool threadFails;
        CaptureError expected;
        int grabberCloses;
        bool discarded;
    };
    const Case cases[] = {
        {"display", CaptureError::DisplayUnavailable, CaptureError::Ok, false,
         CaptureError::DisplayUnavailable, 0, false},
        {"writer", CaptureError::Ok, CaptureError::OutputUnwritable, false,
         CaptureError::OutputUnwritable, 1, false},
        {"encoder", CaptureError::Ok, CaptureError::EncoderUnavailable, false,
         CaptureError::EncoderUnavailable, 1, false},
        {"thread", CaptureError::Ok, CaptureError::Ok, true, CaptureError::ThreadFailed, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto grabber = std::make_unique<FakeGrabber>();
        auto writer = std::make_unique<FakeWriter>();
        FakeGrabber& grabberRef = *grabber;
        FakeWriter& writerRef = *writer;
        grabber->openResult = c.grabberOpen;
        writer->openResult = c.writerOpen;
        ScriptedTime time{kT0};
        bool threadStarted = false;
        CaptureEngine engine(
            std::move(grabber), std::move(writer), time, [&](std::function<void()>) -> std::thread {
                if (c.threadFails) {
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                threadStarted = true;
                return std::thread();
            });
        EXPECT_EQ(engine.start(kRegion, u"clip.mp4"), c.expected);
        EXPECT_EQ(engine.state(), RecordingState::Idle);
        EXPECT_FALSE(threadStarted);
        EXPECT_EQ(grabberRef.closes, c.grabberCloses);
        EXPECT_EQ(writerRef.discarded, c.discarded);
        EXPECT_FALSE(writerRef.finished);
        engine.stop();  // nothing to stop
        EXPECT_FALSE(writerRef.finished);
    }
}

// Real threads and the real clock: rapid commands against a running capture
// thread never leave a write overlapping the finish, never reorder sample
// times, and always end Idle with the file finished once per recording.
TEST(CaptureEngineThreads, RapidPauseResumeAndStopAgainstARunningThread) {
    SteadyTimeSource time;
    for (int recording = 0; recording < 40; ++recording) {
        SCOPED_TRACE(recording);
        auto grabber = std::make_unique<FakeGrabber>();
        auto writer = std::make_unique<FakeWriter>();
        FakeWriter& writerRef = *writer;
        CaptureEngine engine(std::move(grabber), std::move(writer), time);
        ASSERT_EQ(engine.start(kRegion, u"clip.mp4"), CaptureError::Ok);
        for (int command = 0; command < 25 + recording; ++command) {
            if (command % 2 == 0) {
                engine.pause();
            } else {
                engine.resume();
            }
            if (command % 7 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        engine.stop();
        EXPECT_EQ(engine.state(), RecordingState::Idle);
        EXPECT_TRUE(writerRef.finished);
        EXPECT_FALSE(writerRef.misuse);
        for (size_t i = 1; i < writerRef.sampleTimes.size(); ++i) {
            EXPECT_GT(writerRef.sampleTimes[i], writerRef.sampleTimes[i - 1]);
        }
    }
}

TEST(CaptureEngineThreads, StopWaitsForAFrameStillBeingWritten) {
    SteadyTimeSource time;
    auto writer = std::make_unique<FakeWriter>();
    FakeWriter& writerRef = *writer;
    std::atomic<bool> writeStarted{false};
    writer->onWrite = [&] {
        writeStarted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    CaptureEngine engine(std::make_unique<FakeGrabber>(), std::move(writer), time);
    ASSERT_EQ(engine.start(kRegion, u"clip.mp4"), CaptureError::Ok);
    while (!writeStarted) {
        std::this_thread::yield();
    }
    engine.stop();  // arrives while the first frame is being written
    EXPECT_TRUE(writerRef.finished);
    EXPECT_FALSE(writerRef.misuse);
    EXPECT_EQ(writerRef.sampleTimes.size(), 1u);
}

// Counts the notices and where they came from; waits for them with a
// generous deadline.
class CountingNotice final : public FinishNotice {
  public:
    void post() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++posts_;
        from_ = std::this_thread::get_id();
        posted_.notify_all();
    }
    bool waitForPosts(int posts) {
        std::unique_lock<std::mutex> lock(mutex_);
        return posted_.wait_for(lock, std::chrono::seconds(60), [&] { return posts_ >= posts; });
    }
    int posts() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return posts_;
    }
    std::thread::id from() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return from_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    int posts_ = 0;
    std::thread::id from_;
};

// A stop returns while the writer still drains: the engine is Finishing,
// refuses what would touch the file, and tells of the complete file from
// its own thread, after which the controller completes the stop.
TEST(CaptureEngineThreads, StopReturnsAtOnceAndTheFileIsCompletedOnTheCaptureThread) {
    SteadyTimeSource time;
    auto grabberOwned = std::make_unique<FakeGrabber>();
    auto writerOwned = std::make_unique<FakeWriter>();
    FakeGrabber& grabber = *grabberOwned;
    FakeWriter& writer = *writerOwned;
    std::promise<void> drained;
    std::shared_future<void> drainedFuture = drained.get_future().share();
    std::atomic<bool> finishStarted{false};
    std::atomic<bool> written{false};
    writer.onWrite = [&] { written = true; };
    writer.onFinish = [&] {
        finishStarted = true;
        drainedFuture.wait();
    };
    CountingNotice notice;
    CaptureEngine engine(std::move(grabberOwned), std::move(writerOwned), time);
    engine.setFinishNotice(&notice);
    ASSERT_EQ(engine.startReplacing(kRegion, u"take.mp4"), CaptureError::Ok);
    writer.pictures = true;
    while (!written) {
        std::this_thread::yield();
    }

    engine.requestStop();
    EXPECT_EQ(engine.state(), RecordingState::Finishing);
    while (!finishStarted) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(engine.completeStop(0));
    EXPECT_FALSE(engine.completeStop(20));
    EXPECT_EQ(engine.start(kRegion, u"next.mp4"), CaptureError::AlreadyRecording);
    EXPECT_EQ(engine.moveOverTarget(), CaptureError::WriteFailed);
    engine.pause();
    engine.resume();
    engine.requestStop();
    EXPECT_EQ(engine.state(), RecordingState::Finishing);
    EXPECT_EQ(notice.posts(), 0);
    EXPECT_EQ(grabber.closes, 0);

    drained.set_value();
    ASSERT_TRUE(notice.waitForPosts(1));
    EXPECT_NE(notice.from(), std::this_thread::get_id());
    EXPECT_TRUE(engine.completeStop(0));
    EXPECT_EQ(engine.state(), RecordingState::Idle);
    EXPECT_EQ(grabber.closes, 1);
    EXPECT_EQ(engine.replacement(), Replacement::Done);
    EXPECT_EQ(writer.moves, std::vector<char>{'f'});
    EXPECT_FALSE(writer.misuse);
    EXPECT_EQ(notice.posts(), 1);
}

// A writer that fails ends the recording, and the file is completed and
// told of without anyone asking for a stop.
TEST(CaptureEngineThreads, AFailureCompletesTheFileAndTellsOfItUnasked) {
    SteadyTimeSource time;
    auto writerOwned = std::make_unique<FakeWriter>();
    FakeWriter& writer = *writerOwned;
    writer.failAtWrite = 2;
    CountingNotice notice;
    CaptureEngine engine(std::make_unique<FakeGrabber>(), std::move(writerOwned), time);
    engine.setFinishNotice(&notice);
    ASSERT_EQ(engine.start(kRegion, u"clip.mp4"), CaptureError::Ok);
    ASSERT_TRUE(notice.waitForPosts(1));
    EXPECT_TRUE(writer.finished);
    EXPECT_EQ(engine.failure(), CaptureError::DiskFull);
    EXPECT_TRUE(engine.completeStop(0));
    EXPECT_EQ(engine.state(), RecordingState::Idle);
    ASSERT_EQ(engine.start(kRegion, u"again.mp4"), CaptureError::Ok);
    EXPECT_EQ(engine.failure(), CaptureError::Ok);
}

// Quitting waits a bounded time: an engine whose writer hangs says so and
// keeps its thread, and completes once the writer lets go.
TEST(CaptureEngineThreads, AWaitForAFileThatIsNotCompleteEndsAtItsBound) {
    SteadyTimeSource time;
    auto writerOwned = std::make_unique<FakeWriter>();
    std::promise<void> released;
    std::shared_future<void> releasedFuture = released.get_future().share();
    writerOwned->onFinish = [releasedFuture] { releasedFuture.wait(); };
    CaptureEngine engine(std::make_unique<FakeGrabber>(), std::move(writerOwned), time);
    ASSERT_EQ(engine.start(kRegion, u"clip.mp4"), CaptureError::Ok);
    engine.requestStop();
    EXPECT_FALSE(engine.completeStop(50));
    EXPECT_EQ(engine.state(), RecordingState::Finishing);
    released.set_value();
    EXPECT_TRUE(engine.completeStop(60'000));
}

}  // namespace
}  // namespace kestrelia
