/*
 * Works out folders and files from environment variables, with the Windows variables asked first
 * and the XDG ones after them. Nothing is cached or created here: each call reads the environment
 * anew and returns a path, and the folder may not exist yet. The exceptions are
 * kvoDesktopDownloadDir and kvoFindRuntimeDir, which look at the disk before they answer.
 */
#include "kvo_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

namespace {

QString envDir(const char* name) {
    return qEnvironmentVariable(name).trimmed();
}

QString homeDir() {
    const QString home = envDir("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

// With XDG_DATA_HOME unset and HOME=/home/u, ".local/share" gives /home/u/.local/share. The result
// is empty when no home is known either; kvoDataRoot needs that to move on to the temporary
// folder.
QString xdgDir(const char* variable, const char* homeRelative) {
    const QString explicitDir = envDir(variable);
    if (!explicitDir.isEmpty()) {
        return explicitDir;
    }
    const QString home = homeDir();
    if (home.isEmpty()) {
        return {};
    }
    return home + QLatin1Char('/') + QLatin1String(homeRelative);
}

} // namespace

QString kvoDataRoot() {
    const QString local = envDir("LOCALAPPDATA");
    if (!local.isEmpty()) {
        return local + QStringLiteral("/Korvanto");
    }
    const QString profile = envDir("USERPROFILE");
    if (!profile.isEmpty()) {
        return profile + QStringLiteral("/AppData/Local/Korvanto");
    }
    const QString dataHome = xdgDir("XDG_DATA_HOME", ".local/share");
    if (!dataHome.isEmpty()) {
        return dataHome + QStringLiteral("/Korvanto");
    }
    return QDir::tempPath() + QStringLiteral("/Korvanto");
}

QString kvoIncomingDir() {
    return kvoDataRoot() + QStringLiteral("/incoming");
}

std::optional<QString> kvoPlatformDownloadDir() {
    const QString profile = envDir("USERPROFILE");
    if (profile.isEmpty()) {
        return std::nullopt;
    }
    return QDir(profile).filePath(QStringLiteral("Downloads"));
}

std::optional<QString> kvoDesktopDownloadDir() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The standard location is a name that need not exist on disk, hence the check.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    return folder;
}

QString kvoPreferencesFilePath() {
    const QString roaming = envDir("APPDATA");
    const QString base = !roaming.isEmpty() ? roaming : xdgDir("XDG_CONFIG_HOME", ".config");
    return base + QStringLiteral("/trelmon/kvo_app/kvo_preferences.json");
}

QString kvoWaveformCacheDir() {
    const QString local = envDir("LOCALAPPDATA");
    if (!local.isEmpty()) {
        return local + QStringLiteral("/Korvanto/cache/waveforms");
    }
    return xdgDir("XDG_CACHE_HOME", ".cache") + QStringLiteral("/korvanto/waveforms");
}

QStringList kvoRuntimeDirCandidates(const QString& programDir, const QString& workingDir) {
    const QString sep = QDir::separator();
    QStringList candidates;
    candidates << programDir + sep + QStringLiteral("data") + sep + QStringLiteral("mirel_assets") + sep +
                      QStringLiteral("korvanto_runtime");
    // Climbs up to three levels from the working folder and, below, four from the program folder.
    // From /opt/k/bin the entry with "/../.." means /opt/korvanto_runtime. The ".." parts stay in
    // the text.
    for (const char* up : {"", "/..", "/../..", "/../../.."}) {
        candidates << workingDir + QLatin1String(up) + QStringLiteral("/korvanto_runtime");
    }
    for (const char* up : {"", "/..", "/../..", "/../../..", "/../../../.."}) {
        candidates << programDir + QLatin1String(up) + QStringLiteral("/korvanto_runtime");
    }
    return candidates;
}

std::optional<QString> kvoFindRuntimeDir(const QString& programDir, const QString& workingDir) {
    for (const QString& candidate : kvoRuntimeDirCandidates(programDir, workingDir)) {
        // The template file is the mark of a complete candidate; a folder that merely has the
        // right name is passed over.
        if (QFileInfo(candidate + QStringLiteral("/templates/index.html")).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}
