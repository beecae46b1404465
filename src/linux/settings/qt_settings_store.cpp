/*
 * Each method opens the INI file at filePath_ through a fresh QSettings, so nothing is cached
 * between calls and each read sees what the last save wrote. Writes set their keys and call sync
 * before returning. Reads are strict: a number must be whole decimal text, and text must come back
 * as one string, or the field is left empty for the caller to default.
 */
#include "linux/settings/qt_settings_store.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <utility>

#include "linux/widgets/qt_text.h"

namespace kestrelia {

namespace {

const QString kResolutionKey = QStringLiteral("ResolutionIndex");
const QString kAudioDeviceKey = QStringLiteral("AudioDeviceIndex");
const QString kAudioDeviceIdKey = QStringLiteral("AudioDeviceId");
const QString kWebcamPositionKey = QStringLiteral("WebcamPosition");
const QString kOutputFolderKey = QStringLiteral("OutputFolder");
const QString kAcknowledgedVersionKey = QStringLiteral("Update/AcknowledgedVersion");
const QString kRestoreTokenKey = QStringLiteral("ScreenCast/RestoreToken");

// Whole decimal numbers only; "2.0", "2x" or a number past 64 bits are
// damage, and the range is the reader's business.
std::optional<int64_t> StoredInteger(const QSettings& file, const QString& key) {
    // A missing key fails either here or at parsing, so it gives nothing, as damage does.
    const QVariant value = file.value(key);
    if (!value.canConvert<QString>()) {
        return std::nullopt;
    }
    bool isInteger = false;
    // "42" gives 42; "2.0", "2x" and "" all leave isInteger false.
    const qlonglong number = value.toString().toLongLong(&isInteger);
    if (!isInteger) {
        return std::nullopt;
    }
    return static_cast<int64_t>(number);
}

std::optional<std::u16string> StoredText(const QSettings& file, const QString& key) {
    const QVariant value = file.value(key);
    // A value with an unquoted comma reads back as a list: not a folder.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return FromQString(value.toString());
}

}  // namespace

QtSettingsStore::QtSettingsStore(QString filePath) : filePath_(std::move(filePath)) {}

StoredSettings QtSettingsStore::load() {
    const QSettings file(filePath_, QSettings::IniFormat);
    // Brace order must follow StoredSettings's fields: resolution, audio device, webcam position,
    // output folder, audio device id.
    return {StoredInteger(file, kResolutionKey), StoredInteger(file, kAudioDeviceKey),
            StoredInteger(file, kWebcamPositionKey), StoredText(file, kOutputFolderKey),
            StoredText(file, kAudioDeviceIdKey)};
}

void QtSettingsStore::saveSettings(const AppSettings& settings) {
    QSettings file(filePath_, QSettings::IniFormat);
    // INI stores these numbers as text, which StoredInteger parses back when loading.
    file.setValue(kResolutionKey, settings.resolutionIndex);
    file.setValue(kAudioDeviceKey, settings.audioDeviceIndex);
    // The source name; the row stays for older versions. "No Audio" has none.
    if (settings.audioDeviceId.empty()) {
        // Removing the key rather than writing an empty string makes load give nothing for the id.
        file.remove(kAudioDeviceIdKey);
    } else {
        file.setValue(kAudioDeviceIdKey, ToQString(settings.audioDeviceId));
    }
    file.setValue(kWebcamPositionKey, settings.webcamPosition);
    // Writes the file now instead of when the QSettings object is destroyed.
    file.sync();
}

void QtSettingsStore::saveOutputFolder(std::u16string_view folder) {
    QSettings file(filePath_, QSettings::IniFormat);
    file.setValue(kOutputFolderKey, ToQString(folder));
    file.sync();
}

void QtSettingsStore::saveAcknowledgedVersion(std::u16string_view version) {
    QSettings file(filePath_, QSettings::IniFormat);
    file.setValue(kAcknowledgedVersionKey, ToQString(version));
    file.sync();
}

std::u16string QtSettingsStore::loadAcknowledgedVersion() const {
    const QSettings file(filePath_, QSettings::IniFormat);
    // A missing or non-string value reads the same as never having acknowledged a version.
    return StoredText(file, kAcknowledgedVersionKey).value_or(std::u16string());
}

std::string QtSettingsStore::loadRestoreToken() {
    const QSettings file(filePath_, QSettings::IniFormat);
    const QVariant value = file.value(kRestoreTokenKey);
    // A list or any other non-string value gives an empty token, the same as none saved.
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

void QtSettingsStore::saveRestoreToken(const std::string& token) {
    QSettings file(filePath_, QSettings::IniFormat);
    file.setValue(kRestoreTokenKey, QString::fromStdString(token));
    file.sync();
}

QString DefaultSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kestrelia/kestrelia.conf");
}

}  // namespace kestrelia
