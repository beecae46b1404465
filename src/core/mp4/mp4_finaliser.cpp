#include "core/mp4/mp4_finaliser.h"

#include <limits>

#include "core/mp4/fragmented_mp4_layout.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_moov_builder.h"

namespace kestrelia {
namespace {

// The smallest mdat header for size bytes: 8 bytes, or 16 with a 64-bit size.
std::vector<uint8_t> MediaBoxHeader(uint64_t size) {
    Mp4Writer header;
    if (size <= std::numeric_limits<uint32_t>::max()) {
        header.u32(static_cast<uint32_t>(size));
        header.u32(Mp4Type("mdat"));
    } else {
        header.u32(1);
        header.u32(Mp4Type("mdat"));
        header.u64(size);
    }
    return header.take();
}

}  // namespace

std::optional<Mp4FinishPlan> PlanMp4Finish(ByteSource& source, const Mp4LayoutBounds& bounds) {
    auto layout = ReadFragmentedMp4Layout(source, bounds);
    if (!layout) {
        return std::nullopt;
    }
    auto moov = BuildRegularMoov(layout->initMoov, layout->tracks);
    // The header is written over the start of the initial moov, which is
    // always larger than 16 bytes since it holds at least mvhd.
    if (!moov || layout->initMoov.size() < 16) {
        return std::nullopt;
    }
    Mp4FinishPlan plan;
    plan.moovOffset = layout->usableLength;
    plan.moov = std::move(*moov);
    plan.mediaBoxOffset = layout->initMoovOffset;
    plan.mediaBoxHeader = MediaBoxHeader(plan.moovOffset - plan.mediaBoxOffset);
    return plan;
}

CaptureError AppendRegularMoov(ByteSink& sink, const Mp4FinishPlan& plan) {
    // The fragments must be on disk before anything points into them.
    if (const CaptureError flushed = sink.flush(); flushed != CaptureError::Ok) {
        return flushed;
    }
    if (const CaptureError cut = sink.truncate(plan.moovOffset); cut != CaptureError::Ok) {
        return cut;
    }
    if (const CaptureError written = sink.writeAt(plan.moovOffset, plan.moov);
        written != CaptureError::Ok) {
        // A part of a box at the end would be skipped by readers, but
        // trimming it leaves exactly what the muxer wrote.
        static_cast<void>(sink.truncate(plan.moovOffset));
        return written;
    }
    return sink.flush();
}

CaptureError CommitRegularMoov(ByteSink& sink, const Mp4FinishPlan& plan) {
    // At most 16 bytes in one call: a killed process leaves it whole or not
    // at all. Right after our 32-byte ftyp it also lies within the first
    // disk sector, which a power cut does not tear either.
    if (const CaptureError written = sink.writeAt(plan.mediaBoxOffset, plan.mediaBoxHeader);
        written != CaptureError::Ok) {
        return written;
    }
    return sink.flush();
}

CaptureError FinaliseFragmentedMp4(ByteSource& source, ByteSink& sink,
                                   const Mp4LayoutBounds& bounds) {
    const auto plan = PlanMp4Finish(source, bounds);
    if (!plan) {
        return CaptureError::WriteFailed;
    }
    if (const CaptureError error = AppendRegularMoov(sink, *plan); error != CaptureError::Ok) {
        return error;
    }
    return CommitRegularMoov(sink, *plan);
}

}  // namespace kestrelia
