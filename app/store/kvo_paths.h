#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the program keeps its files. Every function reads the environment when called, so tests
// point them at temporary folders with LOCALAPPDATA and APPDATA.

// The data root: LOCALAPPDATA/Korvanto, else USERPROFILE/AppData/Local/Korvanto, else the XDG data
// home (XDG_DATA_HOME or HOME/.local/share)/Korvanto, else the temporary folder/Korvanto.
// Blank variables count as unset.
QString kvoDataRoot();

// Where received files wait for their import: <data root>/incoming, beside the library, so the
// import's free-space check measures the disk they are unpacked to.
QString kvoIncomingDir();

// The downloads folder of USERPROFILE (USERPROFILE/Downloads); none when USERPROFILE is blank.
std::optional<QString> kvoPlatformDownloadDir();
// The desktop's download folder (XDG_DOWNLOAD_DIR, else HOME/Downloads), only when it is there.
std::optional<QString> kvoDesktopDownloadDir();

// The preferences file: APPDATA/trelmon/kvo_app/kvo_preferences.json, else the XDG config home
// (XDG_CONFIG_HOME or HOME/.config)/trelmon/kvo_app/kvo_preferences.json.
QString kvoPreferencesFilePath();

// The waveform cache folder: LOCALAPPDATA/Korvanto/cache/waveforms, else the XDG cache home
// (XDG_CACHE_HOME or HOME/.cache)/korvanto/waveforms.
QString kvoWaveformCacheDir();

// The runtime folder candidates in search order, for the program folder and the working folder.
QStringList kvoRuntimeDirCandidates(const QString& programDir, const QString& workingDir);

// The first candidate holding templates/index.html, unchanged (not normalised); nullopt when none.
std::optional<QString> kvoFindRuntimeDir(const QString& programDir, const QString& workingDir);
