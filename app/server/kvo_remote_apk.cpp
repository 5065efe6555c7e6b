/*
 * Finds the remote app's package on disk and collects the facts about it. kvoRemoteApkCandidates
 * builds the paths without touching the disk, and their order is the priority.
 * kvoFirstExistingFile then takes the first one that is there, and kvoRemoteApkFacts reads its
 * size, time and build stamp.
 */
#include "kvo_remote_apk.h"

#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A blank base gives an empty path, which kvoFirstExistingFile skips. Without this check an unset
// folder would turn into "/Korvanto-Android.apk" at the root of the file system.
QString join(const QString& base, const QStringList& parts) {
    if (base.trimmed().isEmpty()) {
        return {};
    }
    QString path = base;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
    }
    return path;
}

std::int64_t modifiedSeconds(const QFileInfo& info) {
    return info.lastModified().toMSecsSinceEpoch() / 1000;
}

} // namespace

QStringList kvoRemoteApkCandidates(const KvoRemoteApkPlaces& p) {
    const QString apk = QStringLiteral("Korvanto-Android.apk");
    return {
        p.envPath,
        join(p.runtimeDir, {apk}),
        join(p.workingDir, {apk}),
        join(p.programDir, {apk}),
        join(p.programDir, {QStringLiteral(".."), apk}),
        join(p.workingDir, {QStringLiteral("Korvanto-Remote-Android.apk")}),
        join(p.workingDir, {QStringLiteral("build"), QStringLiteral("app"), QStringLiteral("outputs"),
                            QStringLiteral("mirel-apk"), QStringLiteral("app-release.apk")}),
        join(p.workingDir,
             {QStringLiteral("build"), QStringLiteral("app"), QStringLiteral("outputs"),
              QStringLiteral("apk"), QStringLiteral("release"), QStringLiteral("app-release.apk")}),
        join(p.home, {QStringLiteral("Schreibtisch"), QStringLiteral("KVO Mirel version"),
                      QStringLiteral("kvo_app"), apk}),
    };
}

std::optional<QString> kvoFirstExistingFile(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        if (candidate.trimmed().isEmpty()) {
            continue;
        }
        const QFileInfo info(candidate);
        // A folder that bears the package's name is passed over, as isFile() holds for files and
        // links to files.
        if (info.isFile()) {
            return info.absoluteFilePath();
        }
    }
    return std::nullopt;
}

std::int64_t kvoNativeBuildStamp(const QString& packageFile) {
    const QFileInfo info(packageFile);
    const QString suffix = info.suffix();
    // The suffix is cut without its dot, so "app-release.apk" leaves "app-release." and becomes
    // "app-release.build". A name without a suffix gets the dot added: "package" becomes
    // "package.build".
    const QString stampFile =
        suffix.isEmpty() ? packageFile + QStringLiteral(".build")
                         : packageFile.left(packageFile.size() - suffix.size()) + QStringLiteral("build");
    QFile stamp(stampFile);
    if (stamp.exists() && stamp.open(QIODevice::ReadOnly)) {
        // The limit keeps the read small whatever the file holds, and trimming drops a trailing
        // newline before the parse.
        const QByteArray text = stamp.read(64).trimmed();
        const std::optional<std::int64_t> value =
            kvoParseInteger(std::string_view(text.constData(), text.size()));
        // Zero, a negative number or text that is no integer falls through to the modification
        // time, as a missing stamp file does.
        if (value && *value > 0) {
            return *value;
        }
    }
    return modifiedSeconds(info);
}

// Expects the path of an existing file, such as kvoFirstExistingFile returns; for a missing one
// QFileInfo reports size 0.
KvoRemoteApkFacts kvoRemoteApkFacts(const QString& packageFile) {
    const QFileInfo info(packageFile);
    KvoRemoteApkFacts facts;
    facts.path = info.absoluteFilePath();
    facts.size = info.size();
    facts.modifiedSeconds = modifiedSeconds(info);
    facts.build = kvoNativeBuildStamp(packageFile);
    return facts;
}
