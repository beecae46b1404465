#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "linux/app/update_check_thread.h"

namespace kestrelia {
namespace {

constexpr int kWaitMs = 30'000;
constexpr auto kWait = std::chrono::milliseconds(kWaitMs);

// Signals once the check's thread has let go of the check, which it does
// only after posting (or not posting) the offer.
struct ThreadDone {
    std::promise<void> done;
    ~ThreadDone() { done.set_value(); }
};

UpdateInfo Offer() {
    return {u"1.2.0", u"Faster", u"https://example.test/setup", ""};
}

TEST(UpdateCheckThreadTest, AnOfferArrivesOnTheReceiversThreadAndNoOfferCallsNothing) {
    QObject receiver;
    std::vector<std::u16string> versions;
    std::vector<QThread*> threads;
    UpdateCheckThread check(receiver, [&](const UpdateInfo& offer) {
        versions.push_back(offer.version);
        threads.push_back(QThread::currentThread());
    });
    check.start([] { return std::optional<UpdateInfo>(Offer()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return versions.size() == 1; }, kWaitMs));
    EXPECT_EQ(versions[0], u"1.2.0");
    EXPECT_EQ(threads[0], receiver.thread());

    auto done = std::make_shared<ThreadDone>();
    std::future<void> finished = done->done.get_future();
    check.start([done = std::move(done)] { return std::optional<UpdateInfo>(); });
    ASSERT_EQ(finished.wait_for(kWait), std::future_status::ready);
    QCoreApplication::processEvents();
    EXPECT_EQ(versions.size(), 1u);
}

TEST(UpdateCheckThreadTest, ACheckThatEndsAfterItsOwnerHasGoneReachesNothing) {
    // Both the thread's owner and the receiver go while the check still
    // blocks, as when the program ends during a slow check.
    auto receiver = std::make_unique<QObject>();
    auto owner = std::make_unique<UpdateCheckThread>(
        *receiver, [](const UpdateInfo&) { ADD_FAILURE() << "an offer after the end"; });
    std::promise<void> release;
    auto done = std::make_shared<ThreadDone>();
    std::future<void> finished = done->done.get_future();
    owner->start([released = release.get_future().share(), done = std::move(done)] {
        released.wait();
        return std::optional<UpdateInfo>(Offer());
    });
    owner.reset();
    release.set_value();
    ASSERT_EQ(finished.wait_for(kWait), std::future_status::ready);
    QCoreApplication::processEvents();
    receiver.reset();
    QCoreApplication::processEvents();
}

TEST(UpdateCheckThreadTest, AnOfferQueuedBeforeItsOwnerWentIsDropped) {
    QObject receiver;
    int calls = 0;
    auto owner = std::make_unique<UpdateCheckThread>(receiver, [&](const UpdateInfo&) { ++calls; });
    auto done = std::make_shared<ThreadDone>();
    std::future<void> finished = done->done.get_future();
    owner->start([done = std::move(done)] { return std::optional<UpdateInfo>(Offer()); });
    // Posted, not yet delivered: this thread has run no events meanwhile.
    ASSERT_EQ(finished.wait_for(kWait), std::future_status::ready);
    owner.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kestrelia
