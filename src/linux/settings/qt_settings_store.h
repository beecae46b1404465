#pragma once

#include <QString>

#include "core/settings/settings_store.h"
#include "core/update/update_flow.h"
#include "linux/portal/restore_token_store.h"

namespace kestrelia {

// The settings file as QSettings writes it: INI text, so every value comes
// back as text and is read strictly here. Each save rewrites the whole file
// through a temporary one, so a crash leaves the old or the new file. Used
// on the user-interface thread only (kestrelia-record: its main thread).
// The updater's acknowledged version and the screen-sharing portal's
// restore token live in the same file, each in a group of its own.
class QtSettingsStore final : public SettingsStore,
                              public AcknowledgedVersionStore,
                              public RestoreTokenStore {
  public:
    explicit QtSettingsStore(QString filePath);

    StoredSettings load() override;
    void saveSettings(const AppSettings& settings) override;
    void saveOutputFolder(std::u16string_view folder) override;
    void saveAcknowledgedVersion(std::u16string_view version) override;
    // The version whose installer was last launched; empty when none was,
    // or when the value is not plain text.
    std::u16string loadAcknowledgedVersion() const;
    // [ScreenCast] RestoreToken; empty when none was saved or it is not text.
    std::string loadRestoreToken() override;
    void saveRestoreToken(const std::string& token) override;

    const QString& filePath() const { return filePath_; }

  private:
    QString filePath_;
};

// $XDG_CONFIG_HOME/Kestrelia/kestrelia.conf, or under ~/.config when the
// variable is unset.
QString DefaultSettingsPath();

}  // namespace kestrelia
