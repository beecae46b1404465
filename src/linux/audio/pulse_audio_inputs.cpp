#include "linux/audio/pulse_audio_inputs.h"

#include <pulse/def.h>
#include <pulse/introspect.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "core/update/utf8.h"
#include "linux/audio/pulse_handles.h"

namespace kestrelia {

namespace {

using Clock = std::chrono::steady_clock;

// One listing from connection to the last source. libpulse calls back from
// inside pa_mainloop_dispatch, so everything here runs on the caller's
// thread and no member needs guarding.
struct Listing {
    enum class Phase { Running, Complete, Failed };

    Phase phase = Phase::Running;
    std::vector<AudioSource> sources;
    PulseOperation operation;
};

void OnSourceInfo(pa_context*, const pa_source_info* source, int endOfList, void* userdata) {
    auto& listing = *static_cast<Listing*>(userdata);
    if (endOfList != 0) {
        listing.phase = endOfList > 0 ? Listing::Phase::Complete : Listing::Phase::Failed;
        return;
    }
    // A sink's monitor plays back what goes out; it is not an input. A source
    // without a description has no name to show.
    if (source->monitor_of_sink == PA_INVALID_INDEX && source->description != nullptr) {
        listing.sources.push_back(
            {source->name != nullptr ? source->name : "", Utf8ToWide(source->description)});
    }
}

void OnContextState(pa_context* context, void* userdata) {
    auto& listing = *static_cast<Listing*>(userdata);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            listing.operation.reset(
                pa_context_get_source_info_list(context, OnSourceInfo, &listing));
            if (!listing.operation) {
                listing.phase = Listing::Phase::Failed;
            }
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            listing.phase = Listing::Phase::Failed;
            break;
        default:
            break;
    }
}

// Turns of the loop until the listing ends; false once the deadline has
// passed, however far libpulse got.
bool RunUntilDone(pa_mainloop* mainloop, const Listing& listing, Clock::time_point deadline) {
    while (listing.phase == Listing::Phase::Running) {
        const auto leftUs =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (leftUs <= 0) {
            return false;
        }
        const int waitUs = static_cast<int>(std::min<long long>(leftUs, INT_MAX));
        if (pa_mainloop_prepare(mainloop, waitUs) < 0 || pa_mainloop_poll(mainloop) < 0 ||
            pa_mainloop_dispatch(mainloop) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<AudioSource> ListAudioSources(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Declared so that the context goes first, then the listing that its
    // callbacks write to, then the loop that both live in.
    const PulseMainloop mainloop(pa_mainloop_new());
    if (!mainloop) {
        return {};
    }
    Listing listing;
    const PulseContext context(pa_context_new(pa_mainloop_get_api(mainloop.get()), "Kestrelia"));
    if (!context) {
        return {};
    }
    pa_context_set_state_callback(context.get(), OnContextState, &listing);
    // A null server means PULSE_SERVER, then the client configuration.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return {};
    }
    if (!RunUntilDone(mainloop.get(), listing, deadline) ||
        listing.phase != Listing::Phase::Complete) {
        return {};
    }
    return std::move(listing.sources);
}

}  // namespace kestrelia

namespace kestrelia {

std::vector<std::u16string> ListAudioInputs(int timeoutMs) {
    std::vector<std::u16string> descriptions;
    for (AudioSource& source : ListAudioSources(timeoutMs)) {
        descriptions.push_back(std::move(source.description));
    }
    return descriptions;
}

}  // namespace kestrelia
