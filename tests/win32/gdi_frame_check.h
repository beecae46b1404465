#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "core/capture/frame.h"

namespace kestrelia::test_support {

// The colour a frame should have at a point, counted from its top-left
// corner; 0x00RRGGBB.
using ExpectedColour = std::function<uint32_t(int32_t x, int32_t y)>;

// The frame's pixel at a point counted from its top-left corner, whatever
// its row order, with the unused byte masked off.
uint32_t FramePixel(const FrameView& frame, int32_t x, int32_t y);

// Every pixel against expected; on failure names the first difference and
// how many there are.
::testing::AssertionResult FrameMatches(const FrameView& frame, const ExpectedColour& expected);

}  // namespace kestrelia::test_support
