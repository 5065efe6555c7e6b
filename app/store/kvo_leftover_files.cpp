/*
 * Removes the half-written files and folders that a killed run left behind. The start sweep takes
 * a list of folders, each paired with a place, and walks them one after another; the place picks
 * the name patterns that count, so a name that goes in one folder may stay in another. Links are
 * passed over, and a matching folder goes only when its upload lock can be taken. A delete that
 * fails is not reported, it is just missing from the returned count.
 */
#include "kvo_leftover_files.h"

#include "store/kvo_paths.h"
#include "store/kvo_team_library.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <optional>

namespace {

// A whole name of the pattern, where "#" stands for the six letters or digits that Qt's temporary
// files and the C library's mkstemp (the ZIP writer's temporary file) put for "XXXXXX", and "@" for
// the time stamp YYYYMMDD_HHMMSS of an export or archive name.
QRegularExpression ownName(QString pattern) {
    // Neither replacement text holds the other marker, so the order of the two does not matter. A
    // pattern cannot ask for a literal "#" or "@".
    pattern.replace(QLatin1Char('#'), QStringLiteral("[A-Za-z0-9]{6}"));
    pattern.replace(QLatin1Char('@'), QStringLiteral("\\d{8}_\\d{6}"));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
}

// Tries the lock itself: when it can be taken, no upload holds it, and the destructor lets it go
// again before the caller deletes the folder. A lock that fails for another reason counts as held
// too, so in doubt the folder stays.
bool uploadFolderHeld(const QString& folder) {
    QLockFile lock(QDir(folder).filePath(QString::fromLatin1(kvoUploadFolderLockName)));
    // Only a lock whose program is gone is stale, however long an upload takes.
    lock.setStaleLockTime(0);
    return !lock.tryLock(0);
}

} // namespace

// The patterns are built once, on the first call. Example:
// "Korvanto_Teams_20250314_070509.zip.aB3dE9" is a leftover in exports, but not in downloads,
// where only exportPartial is asked and the mark is missing.
bool kvoIsOwnLeftover(KvoLeftoverPlace place, const QString& name, bool isFolder) {
    static const QRegularExpression upload = ownName(QStringLiteral("upload-#"));
    static const QRegularExpression received = ownName(QStringLiteral("received-#\\.zip"));
    static const QRegularExpression package = ownName(QStringLiteral("team-package-#\\.zip(\\.#)?"));
    static const QRegularExpression exportWriting =
        ownName(QStringLiteral("Korvanto_(Teams|Team_.+)_@\\.zip\\.#"));
    static const QRegularExpression exportPartial = ownName(QStringLiteral("Korvanto_(Teams|Team_.+)_@\\.zip") +
                                                            QRegularExpression::escape(QString::fromLatin1(kvoPartialFileMark)) +
                                                            QStringLiteral("#(\\.#)?"));
    // The optional "-\d+" admits a counter between the time stamp and ".zip", as in
    // "_070509-2.zip.aB3dE9".
    static const QRegularExpression archiveWriting =
        ownName(QStringLiteral("Korvanto_.+_@(-\\d+)?\\.zip\\.#"));
    static const QRegularExpression archivePartial =
        ownName(QStringLiteral("Korvanto_.+_@(-\\d+)?\\.zip") +
                QRegularExpression::escape(QString::fromLatin1(kvoPartialFileMark)) + QStringLiteral("#(\\.#)?"));
    static const QRegularExpression songDownload =
        ownName(QStringLiteral(".+") + QRegularExpression::escape(QString::fromLatin1(kvoSongDownloadSuffix)));
    static const QRegularExpression importStaging = ownName(QStringLiteral("\\.import-#"));
    switch (place) {
    case KvoLeftoverPlace::incoming:
        return upload.match(name).hasMatch() || (!isFolder && received.match(name).hasMatch());
    case KvoLeftoverPlace::outgoing:
        return !isFolder && package.match(name).hasMatch();
    case KvoLeftoverPlace::exports:
        return !isFolder && (exportWriting.match(name).hasMatch() || exportPartial.match(name).hasMatch());
    case KvoLeftoverPlace::downloads:
        return !isFolder && exportPartial.match(name).hasMatch();
    case KvoLeftoverPlace::seasonArchives:
        return !isFolder && (archiveWriting.match(name).hasMatch() || archivePartial.match(name).hasMatch());
    case KvoLeftoverPlace::library:
        return isFolder && importStaging.match(name).hasMatch();
    case KvoLeftoverPlace::songDownloads:
        return !isFolder && songDownload.match(name).hasMatch();
    }
    // Reached only by a value outside the enumerators; it matches nothing, so nothing is deleted
    // for it.
    return false;
}

int kvoSweepLeftovers(const QString& folder, KvoLeftoverPlace place) {
    int removed = 0;
    if (place == KvoLeftoverPlace::songDownloads) {
        // Links to folders are not descended into: what lies behind them is not the library's.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            // The Files filter also lists links that point to files, so they are sorted out here.
            if (!entry.isSymLink() && kvoIsOwnLeftover(place, entry.fileName(), false)) {
                removed += QFile::remove(entry.absoluteFilePath()) ? 1 : 0;
            }
        }
        return removed;
    }
    // Hidden is needed for the staging folders, whose names begin with a dot.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // isDir() answers for the target of a link, so links must be dropped first: a link named
        // like an upload folder would otherwise have the contents behind it deleted.
        if (entry.isSymLink() || !kvoIsOwnLeftover(place, entry.fileName(), entry.isDir())) {
            continue;
        }
        const QString path = entry.absoluteFilePath();
        if (!entry.isDir()) {
            removed += QFile::remove(path) ? 1 : 0;
        } else if (!uploadFolderHeld(path)) { // a running upload holds its folder
            // A folder counts as one entry whatever it held, and as none when part of it could not
            // be deleted.
            removed += QDir(path).removeRecursively() ? 1 : 0;
        }
    }
    return removed;
}

QList<KvoLeftoverFolder> kvoLeftoverFolders() {
    const QString root = kvoDataRoot();
    // The library root stands here twice because its two places are searched differently: staging
    // folders directly in it, song downloads at any depth.
    QList<KvoLeftoverFolder> folders{
        {kvoIncomingDir(), KvoLeftoverPlace::incoming},
        {root + QStringLiteral("/outgoing"), KvoLeftoverPlace::outgoing},
        {root + QStringLiteral("/exports"), KvoLeftoverPlace::exports},
        {KvoTeamLibrary::localLibraryRoot(), KvoLeftoverPlace::library},
        {KvoTeamLibrary::localLibraryRoot(), KvoLeftoverPlace::songDownloads},
    };
    for (const std::optional<QString>& downloads : {kvoPlatformDownloadDir(), kvoDesktopDownloadDir()}) {
        if (downloads) {
            folders.append({*downloads, KvoLeftoverPlace::downloads});
        }
    }
    const QDir archives(KvoTeamLibrary::localDataDir() + QStringLiteral("/season_archives"));
    // Looks one level down, at the team folders only. Without a season_archives folder the list is
    // empty and nothing is added.
    for (const QFileInfo& team : archives.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!team.isSymLink()) {
            folders.append({team.absoluteFilePath(), KvoLeftoverPlace::seasonArchives});
        }
    }
    return folders;
}

// Apart from folders, entries are judged by name alone, with no lock asked. It therefore has to
// run before this program begins to write such files, or it would delete them under the writer.
int kvoSweepLeftoversAtStart() {
    int removed = 0;
    for (const KvoLeftoverFolder& folder : kvoLeftoverFolders()) {
        removed += kvoSweepLeftovers(folder.path, folder.place);
    }
    return removed;
}

QString kvoLeftoversRemovedText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" verwaiste temporäre Datei entfernt")
                                                : QStringLiteral(" verwaiste temporäre Dateien entfernt"));
}
