#pragma once

#include <array>
#include <cstdint>

namespace kestrelia {

// The eleven images of the control window's button row, in load order.
enum class ButtonImage : uint8_t {
    Record,
    Pause,
    Resume,
    Stop,
    Region,
    FullScreen,
    MicrophoneOn,
    MicrophoneOff,
    PauseDisabled,
    WebcamOn,
    WebcamOff,
};

inline constexpr float kDimmedOpacity = 0.3f;

struct ButtonImageSource {
    ButtonImage image;
    uint16_t pictureId;  // PNG resource id; the picture file on Linux
    float opacity;
};

inline constexpr std::array<ButtonImageSource, 11> kButtonImageSet = {{
    {ButtonImage::Record, 150, 1.0f},
    {ButtonImage::Pause, 151, 1.0f},
    {ButtonImage::Resume, 152, 1.0f},
    {ButtonImage::Stop, 153, 1.0f},
    {ButtonImage::Region, 154, 1.0f},
    {ButtonImage::FullScreen, 155, 1.0f},
    {ButtonImage::MicrophoneOn, 156, 1.0f},
    {ButtonImage::MicrophoneOff, 157, 1.0f},
    {ButtonImage::PauseDisabled, 151, kDimmedOpacity},
    {ButtonImage::WebcamOn, 158, 1.0f},
    {ButtonImage::WebcamOff, 158, kDimmedOpacity},
}};

}  // namespace kestrelia
