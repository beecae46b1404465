/*
 * Converts one frame on the calling thread and on helper threads at once, each thread taking a
 * fixed band of row pairs. open sizes the converter and starts bands - 1 helpers. convert posts
 * the frame under the mutex by raising jobNumber_, converts band 0 itself, and waits until
 * bandsPending_ reaches zero before it clears the frame pointers. close sets stopping_, then wakes
 * and joins the helpers; open calls it first, so helpers never outlive a resize.
 */
#include "core/convert/banded_conversion.h"

#include <algorithm>
#include <system_error>

namespace kestrelia {

BandedConversion::~BandedConversion() {
    close();
}

bool BandedConversion::open(int32_t width, int32_t height, int32_t bands,
                            const ThreadStarter& startHelper) {
    close();
    if (!converter_.open(width, height)) {
        return false;
    }
    // At most one band per row pair, so no band is empty; for example, 3 bands for a 4-row frame
    // become 2.
    bands_ = std::clamp(bands, 1, std::max(converter_.rowPairs(), 1));
    {
        // Reset before any helper starts, so a new helper never sees the previous stopping_ or job
        // number.
        const std::lock_guard lock(mutex_);
        stopping_ = false;
        jobNumber_ = 0;
        bandsPending_ = 0;
    }
    try {
        // Band 0 belongs to the caller; the helpers take bands 1 to bands_ - 1.
        for (int32_t band = 1; band < bands_; ++band) {
            helpers_.push_back(startHelper([this, band] { runHelper(band); }));
        }
    } catch (const std::system_error&) {
        // close joins the helpers that did start and sets bands_ back to 1, so a failed open
        // leaves nothing running.
        close();
        return false;
    }
    return true;
}

bool BandedConversion::convert(const FrameView& source, const YuvPicture& target) {
    if (!converter_.fits(source, target)) {
        return false;
    }
    const int32_t rowPairs = converter_.rowPairs();
    if (!helpers_.empty()) {
        {
            const std::lock_guard lock(mutex_);
            source_ = &source;
            target_ = &target;
            // Set before any helper is woken, with one count per helper.
            bandsPending_ = static_cast<int32_t>(helpers_.size());
            ++jobNumber_;
        }
        jobPosted_.notify_all();
    }
    // Band 0 ends where band 1 begins, at rowPairs / bands_; for example, 1080 row pairs in 2
    // bands give 0 to 540.
    converter_.convertRowPairs(source, target, 0, rowPairs / bands_);
    if (!helpers_.empty()) {
        std::unique_lock lock(mutex_);
        // Only once every helper is done may the caller's source and target go away.
        bandsFinished_.wait(lock, [this] { return bandsPending_ == 0; });
        source_ = nullptr;
        target_ = nullptr;
    }
    return true;
}

void BandedConversion::close() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobPosted_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
    helpers_.clear();
    bands_ = 1;
}

// Helper thread: converts its band of each posted frame.
void BandedConversion::runHelper(int32_t band) {
    const int32_t rowPairs = converter_.rowPairs();
    // Computed in 64 bits so that rowPairs * band cannot overflow; the last band ends exactly at
    // rowPairs.
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(rowPairs) * band / bands_);
    const int32_t end = static_cast<int32_t>(static_cast<int64_t>(rowPairs) * (band + 1) / bands_);
    uint64_t converted = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // converted holds the last job this helper did, so a spurious or repeated wake never
        // converts a frame twice.
        jobPosted_.wait(lock, [&] { return stopping_ || jobNumber_ != converted; });
        if (stopping_) {
            return;
        }
        converted = jobNumber_;
        const FrameView& source = *source_;
        const YuvPicture& target = *target_;
        // The lock is dropped during the work so that the bands run in parallel. The frame stays
        // valid because convert waits on bandsPending_.
        lock.unlock();
        converter_.convertRowPairs(source, target, first, end);
        lock.lock();
        // The last helper to finish wakes convert.
        if (--bandsPending_ == 0) {
            bandsFinished_.notify_one();
        }
    }
}

}  // namespace kestrelia
