#pragma once

#include "kvo_state_document.h"

#include <QString>
#include <QStringList>

#include <optional>

// Where the host looks for the remote app's package, in order (blank entries are skipped):
// KVO_REMOTE_APK_PATH, then "Korvanto-Android.apk" in the runtime folder (when one was found), the
// working folder, the program folder and the folder above it, then the working folder's
// "Korvanto-Remote-Android.apk" and its two build outputs, then the copy under HOME.
struct KvoRemoteApkPlaces {
    QString envPath;
    QString runtimeDir; // empty when no runtime folder was found
    QString workingDir;
    QString programDir;
    QString home; // empty when HOME is unset
};
QStringList kvoRemoteApkCandidates(const KvoRemoteApkPlaces& places);

// The first candidate that names an existing file, as an absolute path.
std::optional<QString> kvoFirstExistingFile(const QStringList& candidates);

// A package's build stamp: the integer above 0 in the file beside it with the extension ".build",
// else the package's modification time in whole seconds since the epoch.
std::int64_t kvoNativeBuildStamp(const QString& packageFile);

// Size, modification time and build stamp of a found package.
KvoRemoteApkFacts kvoRemoteApkFacts(const QString& packageFile);
