#include "audio/audio_capture_devices.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include "capture/com_ptr.h"

namespace kestrelia {
namespace {

// PKEY_Device_FriendlyName, spelled out here so that no GUID library or
// INITGUID translation unit is needed for one key.
constexpr PROPERTYKEY kFriendlyNameKey = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// A PROPVARIANT that is cleared on every path, read or not.
class ScopedPropVariant {
  public:
    ScopedPropVariant() { PropVariantInit(&value_); }
    ~ScopedPropVariant() { PropVariantClear(&value_); }
    ScopedPropVariant(const ScopedPropVariant&) = delete;
    ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;

    PROPVARIANT* get() { return &value_; }
    const PROPVARIANT& value() const { return value_; }

  private:
    PROPVARIANT value_;
};

// An endpoint whose name cannot be read is left out of the list.
void AppendFriendlyName(IMMDevice& device, std::vector<std::u16string>& names) {
    ComPtr<IPropertyStore> properties;
    if (FAILED(device.OpenPropertyStore(STGM_READ, &properties))) {
        return;
    }
    ScopedPropVariant name;
    if (FAILED(properties->GetValue(kFriendlyNameKey, name.get())) ||
        name.value().vt != VT_LPWSTR || name.value().pwszVal == nullptr) {
        return;
    }
    names.emplace_back(reinterpret_cast<const char16_t*>(name.value().pwszVal));
}

}  // namespace

std::vector<std::u16string> EnumerateAudioCaptureDevices() {
    std::vector<std::u16string> names;
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                IID_PPV_ARGS(&enumerator)))) {
        return names;
    }
    ComPtr<IMMDeviceCollection> endpoints;
    if (FAILED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &endpoints))) {
        return names;
    }
    UINT count = 0;
    if (FAILED(endpoints->GetCount(&count))) {
        return names;
    }
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IMMDevice> device;
        if (SUCCEEDED(endpoints->Item(index, &device))) {
            AppendFriendlyName(*device.Get(), names);
        }
    }
    return names;
}

}  // namespace kestrelia
