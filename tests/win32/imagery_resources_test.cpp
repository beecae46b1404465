// The program's resource script as the program reads it back.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "resource.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

// The resources are linked into the test executable itself, so the module handle for null names
// them.
HINSTANCE Module() {
    return GetModuleHandleW(nullptr);
}

// Returns an empty view when no resource of that type and id exists. Otherwise the view points
// straight into the module's resource data, with no copy, and stays valid while the module is
// loaded.
std::string_view ResourceBytes(const wchar_t* type, WORD id) {
    HRSRC info = FindResourceW(Module(), MAKEINTRESOURCEW(id), type);
    if (info == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(Module(), info)));
    return {bytes, SizeofResource(Module(), info)};
}

// With a buffer length of 0, LoadStringW stores a read-only pointer to the string resource and
// returns its length. That text is not null-terminated, so the returned length bounds the copy.
std::wstring LoadText(UINT id) {
    const wchar_t* text = nullptr;
    const int length = LoadStringW(Module(), id, reinterpret_cast<LPWSTR>(&text), 0);
    return {text, static_cast<size_t>(length)};
}

// Text longer than 63 characters is truncated, and a missing item gives an empty string.
std::wstring MenuText(HMENU menu, UINT position) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
    return text;
}

TEST(ProgramResources, HoldTitleMenuAndAboutAccelerators) {
    EXPECT_EQ(LoadText(IDS_APP_TITLE), L"kestrelia");
    EXPECT_EQ(LoadText(IDC_KESTRELIA), L"KESTRELIA");

    HMENU menu = LoadMenuW(Module(), MAKEINTRESOURCEW(IDC_KESTRELIA));
    ASSERT_NE(menu, nullptr);
    // Exactly two top-level items are required, so an added menu fails here instead of passing
    // unnoticed.
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(MenuText(menu, 0), L"&File");
    EXPECT_EQ(MenuText(menu, 1), L"&Help");
    HMENU file = GetSubMenu(menu, 0);
    HMENU help = GetSubMenu(menu, 1);
    ASSERT_EQ(GetMenuItemCount(file), 1);
    ASSERT_EQ(GetMenuItemCount(help), 1);
    EXPECT_EQ(MenuText(file, 0), L"E&xit");
    EXPECT_EQ(GetMenuItemID(file, 0), static_cast<UINT>(IDM_EXIT));
    EXPECT_EQ(MenuText(help, 0), L"&About ...");
    EXPECT_EQ(GetMenuItemID(help, 0), static_cast<UINT>(IDM_ABOUT));
    DestroyMenu(menu);

    // Alt+? and Alt+/ as typed characters, so that they work whatever the
    // keyboard layout puts them on.
    HACCEL accelerators = LoadAcceleratorsW(Module(), MAKEINTRESOURCEW(IDC_KESTRELIA));
    ASSERT_NE(accelerators, nullptr);
    ACCEL entries[4] = {};
    // The buffer has room for 4 entries, so a table holding 3 or 4 would return that count and
    // fail this check.
    ASSERT_EQ(CopyAcceleratorTableW(accelerators, entries, 4), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].fVirt & ~0x80, FALT);  // 0x80 marks the table's last entry
        EXPECT_EQ(entries[i].cmd, IDM_ABOUT);
    }
    EXPECT_EQ(entries[0].key, '?');
    EXPECT_EQ(entries[1].key, '/');
    DestroyAcceleratorTable(accelerators);
}

TEST(ProgramResources, IconsCoverEverySizeTheShellAsksFor) {
    const struct {
        WORD id;
        std::vector<int> sizes;
    } icons[] = {
        {IDI_KESTRELIA, {16, 24, 32, 48, 64, 256}},
        {IDI_SMALL, {16, 24, 32}},
    };
    for (const auto& icon : icons) {
        // The group directory lists each frame once, at its own size.
        const std::string_view group = ResourceBytes(RT_GROUP_ICON, icon.id);
        // Six bytes is the group directory header, and the frame count is stored in its last two
        // bytes.
        ASSERT_GE(group.size(), 6u) << "icon " << icon.id;
        const auto* directory = reinterpret_cast<const unsigned char*>(group.data());
        std::vector<int> listed;
        // The frame count is little-endian in bytes 4 and 5, and each 14-byte entry follows the
        // header, with its width in the entry's first byte. For example, a count of 6 puts the
        // sixth width at byte 6 + 14 * 5 = 76.
        for (int i = 0; i < (directory[4] | directory[5] << 8); ++i) {
            const int width = directory[6 + 14 * i];
            // A width byte cannot hold 256, so 0 stands for it.
            listed.push_back(width == 0 ? 256 : width);
        }
        EXPECT_EQ(listed, icon.sizes) << "icon " << icon.id;
        for (const int size : icon.sizes) {
            HICON loaded = static_cast<HICON>(
                LoadImageW(Module(), MAKEINTRESOURCEW(icon.id), IMAGE_ICON, size, size, 0));
            EXPECT_NE(loaded, nullptr) << "icon " << icon.id << " at " << size;
            if (loaded != nullptr) {
                DestroyIcon(loaded);
            }
        }
    }
}

TEST(ProgramResources, ManifestAsksForInvokerRightsAndPerMonitorDpi) {
    // A manifest embedded as resource id 1 is what the loader applies to an executable.
    const std::string_view manifest = ResourceBytes(RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty());
    // These are plain substring searches, so the exact spelling, quoting and lack of spaces inside
    // the tags matter.
    for (const std::string_view wanted :
         {"level=\"asInvoker\"", ">true/pm</dpiAware>", ">PerMonitorV2</dpiAwareness>"}) {
        EXPECT_NE(manifest.find(wanted), std::string_view::npos) << wanted;
    }
}

// The renderer and the Linux build rely on straight 8-bit RGBA pictures.
TEST(ProgramResources, ButtonPicturesAreRgbaPngsOfTheDrawnSize) {
    // This loop requires the picture ids to run contiguously from IDP_RECORD to IDP_WEBCAM.
    for (WORD id = IDP_RECORD; id <= IDP_WEBCAM; ++id) {
        SCOPED_TRACE(id);
        const std::string_view png = ResourceBytes(L"PNG", id);
        // Eight signature bytes, a 4-byte length, "IHDR", 13 header bytes and a 4-byte CRC make 33
        // bytes, so more than that guarantees the whole header can be read.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        const auto* header = reinterpret_cast<const unsigned char*>(png.data());
        // PNG stores the width at offset 16 and the height at offset 20, most significant byte
        // first.
        const auto bigEndian = [header](int at) {
            return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
        };
        for (const int side : {bigEndian(16), bigEndian(20)}) {
            EXPECT_GE(side, 120);
            EXPECT_LE(side, 141);
        }
        EXPECT_EQ(header[24], 8) << "bit depth";
        EXPECT_EQ(header[25], 6) << "colour type: RGB with alpha";
    }
}

}  // namespace
}  // namespace kestrelia
