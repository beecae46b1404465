#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace kestrelia::test_support {

// The key where kestrelia.exe keeps the user's choices, in the Wine prefix
// that the tests share with it. Removed when this is made and when it
// goes, so a program test starts as a first start does and leaves nothing
// to the next. Only this key: the store's own tests keep theirs beside it.
class ProgramSettingsKey {
  public:
    ProgramSettingsKey() { remove(); }
    ~ProgramSettingsKey() { remove(); }
    ProgramSettingsKey(const ProgramSettingsKey&) = delete;
    ProgramSettingsKey& operator=(const ProgramSettingsKey&) = delete;

    bool setNumber(const wchar_t* name, DWORD value) const;
    bool setText(const wchar_t* name, const std::wstring& value) const;
    // A REG_DWORD value, or nothing when it is missing or of another type.
    std::optional<DWORD> number(const wchar_t* name) const;
    bool exists() const;

  private:
    static void remove();
};

}  // namespace kestrelia::test_support
