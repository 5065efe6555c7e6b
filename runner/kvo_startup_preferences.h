#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What the program decides from the saved settings before the application library runs: whether
// the start-up intro plays, whether the main window starts fullscreen, and the intro's volume.
struct KvoStartupPreferences {
    bool introEnabled = false;
    bool startFullscreen = false;
    int introVolume = 45; // 0..100
};

// Reads the start-up keys from the bytes of the preferences file (nullopt: no file) as plain
// text, without parsing JSON: the intro is considered only when the file holds the exact text
// "mirel.kvo_app_mode":"player" (quotes included, no blanks).
KvoStartupPreferences kvoStartupPreferencesFromText(const std::optional<QByteArray>& text,
                                                    bool defaultFullscreen);

// The same over the preferences file of the store (kvoPreferencesFilePath()).
KvoStartupPreferences kvoReadStartupPreferences(bool defaultFullscreen);

// The value after the first "key" (quoted) and the first colon after it, blanks skipped: true
// or false when the text there begins with that word, else the default.
bool kvoFindJsonBool(QByteArrayView text, QByteArrayView key, bool defaultValue);

// The first number anywhere after the first "key" (quoted) and the first colon after it, read as
// strtol does (optional minus, digits up to the first non-digit); no digits or a value outside
// the 32-bit range give the default.
int kvoFindJsonInt(QByteArrayView text, QByteArrayView key, int defaultValue);
