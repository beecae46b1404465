#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/convert/yuv_picture.h"

namespace kestrelia {

// The converted pictures a recording's queue carries, in memory of the
// core's own, each one block in the encoder's layout with rows exactly a
// picture wide (I420 or NV12 as the platforms' encoders take them
// unchanged), so that an adapter may hand a picture on without copying.
// Allocated once per recording: recording allocates nothing per frame.
class PicturePool {
  public:
    // count pictures of width x height (even sides) in layout. False when
    // the memory cannot be had, leaving the pool empty. The memory is not
    // touched here, so that pictures a queue never reaches are never mapped
    // in.
    bool allocate(int32_t count, int32_t width, int32_t height, ChromaLayout layout);
    void release();

    int32_t size() const { return static_cast<int32_t>(pictures_.size()); }
    const YuvPicture& picture(int32_t slot) const { return pictures_[static_cast<size_t>(slot)]; }

  private:
    std::vector<std::unique_ptr<uint8_t[]>> memory_;
    std::vector<YuvPicture> pictures_;
};

}  // namespace kestrelia
