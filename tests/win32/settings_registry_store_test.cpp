/*
 * Tests the registry settings store against a real key under HKEY_CURRENT_USER. Each test gets a
 * key named after the process id, which is wiped before and after the test. A fresh store is built
 * for each call, so every load reads the registry anew. writeRaw plants values of any type and
 * byte count. The cases check that numbers come back raw or absent, that the folder and the
 * endpoint id are read within bounds, and that SettingsFromStore replaces only the damaged field.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/settings/registry_settings_store.h"

namespace kestrelia {
namespace {

// A key of this process's own, so that test runs side by side in one Wine
// prefix never share one; removed before and after each test.
class RegistryStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        keyPath_ =
            L"SOFTWARE\\Kestrelia\\Tests\\Settings-" + std::to_wstring(GetCurrentProcessId());
        // Deleting first clears what an earlier run with the same process id left behind. The
        // result is ignored because a missing key is the usual case.
        RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str()); }

    RegistrySettingsStore store() const {
        // Widens each wchar_t to a char16_t unit one by one. This keeps the text as it is, since
        // wchar_t holds 16-bit UTF-16 units on Windows.
        return RegistrySettingsStore(std::u16string(keyPath_.begin(), keyPath_.end()));
    }

    // Writes the bytes exactly as given, with no terminator added and no check of type against
    // size. This lets tests plant values that the store would never write itself.
    void writeRaw(const wchar_t* name, DWORD type, const void* data, size_t sizeBytes) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // EXPECT rather than ASSERT, so the key is still closed when the write fails.
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data),
                                 static_cast<DWORD>(sizeBytes)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    DWORD typeOf(const wchar_t* name) const {
        DWORD type = REG_NONE;
        // Asks for the type alone and passes no buffer; RRF_RT_ANY lets any stored type through.
        RegGetValueW(HKEY_CURRENT_USER, keyPath_.c_str(), name, RRF_RT_ANY, &type, nullptr,
                     nullptr);
        return type;
    }

    std::wstring keyPath_;
};

TEST_F(RegistryStoreTest, AMissingKeyHoldsNothing) {
    const StoredSettings stored = store().load();
    EXPECT_FALSE(stored.resolutionIndex);
    EXPECT_FALSE(stored.audioDeviceIndex);
    EXPECT_FALSE(stored.webcamPosition);
    EXPECT_FALSE(stored.outputFolder);
    EXPECT_FALSE(stored.audioDeviceId);
}

TEST_F(RegistryStoreTest, SavedValuesReadBackWithTheirTypesAndSavesLeaveEachOtherAlone) {
    // The three numbers and the folder are saved by separate calls. The second pair of saves
    // checks that neither save undoes the other.
    store().saveSettings({2, 5, 3});
    // The non-ASCII letters check that the folder round-trips as UTF-16 rather than through a
    // narrow code page.
    store().saveOutputFolder(u"C:\\Users\\Zo\u00EB\\Vid\u00E9os");
    StoredSettings stored = store().load();
    EXPECT_EQ(stored.resolutionIndex, 2);
    EXPECT_EQ(stored.audioDeviceIndex, 5);
    EXPECT_EQ(stored.webcamPosition, 3);
    EXPECT_EQ(stored.outputFolder, u"C:\\Users\\Zo\u00EB\\Vid\u00E9os");
    EXPECT_EQ(typeOf(L"ResolutionIndex"), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(typeOf(L"AudioDeviceIndex"), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(typeOf(L"WebcamPosition"), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(typeOf(L"OutputFolder"), static_cast<DWORD>(REG_SZ));

    store().saveSettings({0, 1, 0});
    store().saveOutputFolder(u"D:\\Clips");
    stored = store().load();
    EXPECT_EQ(stored.resolutionIndex, 0);
    EXPECT_EQ(stored.audioDeviceIndex, 1);
    EXPECT_EQ(stored.webcamPosition, 0);
    EXPECT_EQ(stored.outputFolder, u"D:\\Clips");
}

// Values damaged by hand or by another program: each is read raw (or not
// at all), and only that value falls back to its default.
TEST_F(RegistryStoreTest, DamagedNumbersAreAbsentOrRawAndFallBackOneByOne) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        std::optional<int64_t> raw;
    };
    // raw is what load should report. A four-byte REG_DWORD is read as an unsigned 32-bit value,
    // so 0xFFFFFFFF comes back as 4294967295, not -1. Any other type or size reads as absent.
    const Case cases[] = {
        {"in range", REG_DWORD, {2, 0, 0, 0}, 2},
        {"minus one, as unsigned", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295},
        {"huge", REG_DWORD, {0x00, 0x00, 0x00, 0x80}, 2147483648},
        {"a string", REG_SZ, {'2', 0, 0, 0}, std::nullopt},
        {"a QWORD", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"a DWORD of two bytes", REG_DWORD, {1, 0}, std::nullopt},
        {"big-endian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, std::nullopt},
        {"binary", REG_BINARY, {1, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damaged value in one place at a time, beside valid others.
        for (const wchar_t* damaged :
             {L"ResolutionIndex", L"AudioDeviceIndex", L"WebcamPosition"}) {
            SCOPED_TRACE(damaged);
            // Resets all three values to 1 before overwriting one of them, so the other two show
            // whether the damage leaks.
            store().saveSettings({1, 1, 1});
            writeRaw(damaged, c.type, c.bytes.data(), c.bytes.size());
            const StoredSettings stored = store().load();
            const bool isResolution = damaged == std::wstring(L"ResolutionIndex");
            const bool isAudio = damaged == std::wstring(L"AudioDeviceIndex");
            const bool isPosition = damaged == std::wstring(L"WebcamPosition");
            EXPECT_EQ(stored.resolutionIndex, isResolution ? c.raw : 1);
            EXPECT_EQ(stored.audioDeviceIndex, isAudio ? c.raw : 1);
            EXPECT_EQ(stored.webcamPosition, isPosition ? c.raw : 1);

            const AppSettings settings = SettingsFromStore(stored);
            // The test expects SettingsFromStore to keep only a raw 2. Every other raw value,
            // whether absent, 4294967295 or 2147483648, gives 0 for the damaged field.
            const int32_t fallback = c.raw == 2 ? 2 : 0;
            EXPECT_EQ(settings.resolutionIndex, isResolution ? fallback : 1);
            EXPECT_EQ(settings.audioDeviceIndex, isAudio ? fallback : 1);
            EXPECT_EQ(settings.webcamPosition, isPosition ? fallback : 1);
        }
    }
}

TEST_F(RegistryStoreTest, TheFolderIsReadUpToItsEndWithoutTrustingTheRegistry) {
    // 40000 units, longer than any path the store accepts, so this value must read as absent.
    std::u16string huge(40000, u'a');
    struct Case {
        const char* name;
        DWORD type;
        std::u16string units;  // written as they are, no terminator added
        size_t sizeBytes;      // of units
        std::optional<std::u16string> expected;
    };
    // sizeBytes is given apart from units, so a size can cut the string mid-unit. For example, 15
    // bytes of D:\Clips keep seven whole units, which read as D:\Clip.
    const Case cases[] = {
        {"terminated", REG_SZ, std::u16string(u"D:\\Clips\0", 9), 18, u"D:\\Clips"},
        {"unterminated", REG_SZ, u"D:\\Clips", 16, u"D:\\Clips"},
        {"an odd byte count", REG_SZ, u"D:\\Clips", 15, u"D:\\Clip"},
        {"text after the terminator", REG_SZ, std::u16string(u"C:\\A\0junk", 9), 18, u"C:\\A"},
        {"empty", REG_SZ, std::u16string(u"\0", 1), 2, u""},
        {"no bytes at all", REG_SZ, u"", 0, u""},
        {"longer than any path", REG_SZ, huge, huge.size() * 2, std::nullopt},
        {"expandable", REG_EXPAND_SZ, std::u16string(u"%TEMP%\0", 7), 14, std::nullopt},
        {"a number", REG_DWORD, std::u16string(u"\x0001\0", 2), 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(L"OutputFolder", c.type, c.units.data(), c.sizeBytes);
        EXPECT_EQ(store().load().outputFolder, c.expected);
    }
}

// The chosen input's endpoint id beside its row: kept while an input is
// chosen, gone with "No Audio", and read only up to the length the core
// takes.
TEST_F(RegistryStoreTest, TheInputsEndpointIdIsKeptBesideItsRowAndReadBounded) {
    const std::u16string endpoint = u"{0.0.1.00000000}.{6b6f7374-7265-6c69-6100-000000000001}";
    // The fourth field carries the endpoint id for the chosen input, row 2.
    store().saveSettings({0, 2, 0, endpoint});
    StoredSettings stored = store().load();
    EXPECT_EQ(stored.audioDeviceIndex, 2);
    EXPECT_EQ(stored.audioDeviceId, endpoint);
    EXPECT_EQ(typeOf(L"AudioDeviceId"), static_cast<DWORD>(REG_SZ));

    // Row 0 with an empty id is No Audio, and the test expects load to report no id for it.
    store().saveSettings({0, 0, 0, u""});
    stored = store().load();
    EXPECT_EQ(stored.audioDeviceIndex, 0);
    EXPECT_FALSE(stored.audioDeviceId) << "No Audio leaves no identity behind";

    // 1024 units is the longest id that the test expects back; 4000 units must read as absent.
    const std::u16string longest(1024, u'e');
    const std::u16string tooLong(4000, u'e');
    struct Case {
        const char* name;
        DWORD type;
        std::u16string units;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {"the longest the core takes", REG_SZ, longest, longest},
        {"longer", REG_SZ, tooLong, std::nullopt},
        {"unterminated", REG_SZ, endpoint, endpoint},
        {"a number", REG_DWORD, std::u16string(u"\x0001\0", 2), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No terminator is written, because the size covers only the units. The unterminated
        // endpoint case must therefore still read whole.
        writeRaw(L"AudioDeviceId", c.type, c.units.data(), c.units.size() * sizeof(char16_t));
        EXPECT_EQ(store().load().audioDeviceId, c.expected);
    }
}

}  // namespace
}  // namespace kestrelia
