/*
 * Lists active audio capture endpoints through the Windows multimedia device enumerator, pairing
 * each endpoint's id with its friendly name. EnumerateAudioCaptureDevices keeps only the names
 * from EnumerateAudioCaptureEndpoints. A failure to create the enumerator, get the collection or
 * count it gives an empty list rather than an error. Without COM on the calling thread,
 * CoCreateInstance fails and the list is likewise empty.
 */
#include "win32/audio/audio_capture_devices.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <optional>

#include "win32/capture/com_ptr.h"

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
    // The value was initialised in the constructor, so clearing one that GetValue never filled is
    // harmless. Clearing also frees the string that a read value holds.
    ~ScopedPropVariant() { PropVariantClear(&value_); }
    ScopedPropVariant(const ScopedPropVariant&) = delete;
    ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;

    PROPVARIANT* get() { return &value_; }
    const PROPVARIANT& value() const { return value_; }

  private:
    PROPVARIANT value_;
};

std::optional<std::u16string> FriendlyName(IMMDevice& device) {
    ComPtr<IPropertyStore> properties;
    if (FAILED(device.OpenPropertyStore(STGM_READ, &properties))) {
        return std::nullopt;
    }
    ScopedPropVariant name;
    // GetValue can succeed with an empty variant when the property is missing, so the type and
    // pointer are checked as well.
    if (FAILED(properties->GetValue(kFriendlyNameKey, name.get())) ||
        name.value().vt != VT_LPWSTR || name.value().pwszVal == nullptr) {
        return std::nullopt;
    }
    // The text is copied while the variant still owns it; the destructor then frees the original.
    return std::u16string(reinterpret_cast<const char16_t*>(name.value().pwszVal));
}

std::optional<std::u16string> EndpointId(IMMDevice& device) {
    LPWSTR id = nullptr;
    if (FAILED(device.GetId(&id)) || id == nullptr) {
        return std::nullopt;
    }
    // GetId allocates the string with the COM task allocator, so it is copied and then freed with
    // CoTaskMemFree.
    std::u16string copy(reinterpret_cast<const char16_t*>(id));
    CoTaskMemFree(id);
    return copy;
}

}  // namespace

std::vector<AudioCaptureEndpoint> EnumerateAudioCaptureEndpoints() {
    std::vector<AudioCaptureEndpoint> found;
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                IID_PPV_ARGS(&enumerator)))) {
        return found;
    }
    ComPtr<IMMDeviceCollection> endpoints;
    // DEVICE_STATE_ACTIVE leaves out endpoints that are disabled, unplugged or not present.
    if (FAILED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &endpoints))) {
        return found;
    }
    UINT count = 0;
    if (FAILED(endpoints->GetCount(&count))) {
        return found;
    }
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IMMDevice> device;
        // An item that cannot be fetched is skipped, and the remaining ones are still listed.
        if (FAILED(endpoints->Item(index, &device))) {
            continue;
        }
        // An endpoint whose name or id cannot be read is left out.
        std::optional<std::u16string> name = FriendlyName(*device.Get());
        std::optional<std::u16string> id = EndpointId(*device.Get());
        if (name && id) {
            // Entries keep the collection's order, without the skipped ones.
            found.push_back({std::move(*id), std::move(*name)});
        }
    }
    return found;
}

std::vector<std::u16string> EnumerateAudioCaptureDevices() {
    std::vector<std::u16string> names;
    for (AudioCaptureEndpoint& endpoint : EnumerateAudioCaptureEndpoints()) {
        names.push_back(std::move(endpoint.name));
    }
    return names;
}

}  // namespace kestrelia
