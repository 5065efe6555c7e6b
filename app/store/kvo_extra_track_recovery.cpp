/*
 * Rebuilds a team's extra tracks from the audio files in its library folders. The steps are
 * separate functions that pass lists on: one names the folders, one turns their files into tracks,
 * one drops what other teams refer to, and one adds the remainder to a copy of the team.
 * References are compared trimmed and in lower case.
 */
#include "kvo_extra_track_recovery.h"

#include "kvo_library_paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// The id depends only on name and reference, so recovering the same file again gives the same id.
// "Intro 1" with "extra/Intro 1.mp3" becomes "extra-intro-1-extra-intro-1-mp3".
QString kvoRecoveredExtraTrackId(const QString& name, const QString& reference) {
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString text = (name.trimmed() + QLatin1Char('-') + reference).toLower();
    text.replace(others, QStringLiteral("-"));
    // Runs of other characters have become single hyphens, so one removal at each end is enough.
    // If nothing is left, the id is "extra-track".
    if (text.startsWith(QLatin1Char('-'))) {
        text.remove(0, 1);
    }
    if (text.endsWith(QLatin1Char('-'))) {
        text.chop(1);
    }
    return QStringLiteral("extra-") + (text.isEmpty() ? QStringLiteral("track") : text);
}

// Order counts: the same tracks in another order, or lists of different length, are unequal.
bool kvoExtraTracksEqual(const KvoExtraTrackList& a, const KvoExtraTrackList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const KvoExtraTrack& x, const KvoExtraTrack& y) {
                          return x.id() == y.id() && x.name() == y.name() && x.track() == y.track();
                      });
}

// Teams with the same name get the same folder name, which kvoExtraTracksOfNoOtherTeam() has to
// allow for.
QString kvoTeamLibraryFolderName(const KvoTeam& team) {
    return kvoSafeFilePart(team.name().isEmpty() ? team.id() : team.name());
}

QStringList kvoTeamExtraTrackFolders(const QString& libraryRoot, const KvoTeam& team) {
    const QString folder = kvoTeamLibraryFolderName(team);
    const QDir root(libraryRoot);
    // Where the file system ignores case, both spellings reach the same folder and its files are
    // found twice; kvoTeamWithDiscoveredExtraTracks() skips the repeated names.
    return {root.filePath(QStringLiteral("teams/") + folder + QStringLiteral("/extra")),
            root.filePath(QStringLiteral("Teams/") + folder + QStringLiteral("/extra"))};
}

KvoExtraTrackList kvoDiscoverExtraTracks(const QStringList& extraFolders,
                                         const std::function<QString(const QString&)>& referenceOf,
                                         const KvoDirectoryLister& list) {
    KvoExtraTrackList found;
    for (const QString& folder : extraFolders) {
        const std::optional<QList<KvoDirEntry>> entries = list(folder);
        if (!entries) {
            continue;
        }
        QList<KvoDirEntry> subFolders;
        for (const KvoDirEntry& entry : *entries) {
            if (entry.isDir) {
                // Subfolders wait until the folder's own files are done. Each loose audio file
                // becomes a track of its own, in listing order.
                subFolders.append(entry);
            } else if (entry.isFile && kvoIsAudioPath(entry.name)) {
                const QString base = kvoBaseNameWithoutExtension(entry.name).trimmed();
                const QString reference = referenceOf(entry.path);
                found.append(KvoExtraTrack(kvoRecoveredExtraTrackId(base, reference),
                                           base.isEmpty() ? QStringLiteral("Zusatzlied") : base, reference));
            }
        }
        // The lister promises no order, so sorting keeps the result the same from run to run. The
        // comparison is by character code: "B" comes before "a".
        std::sort(subFolders.begin(), subFolders.end(),
                  [](const KvoDirEntry& a, const KvoDirEntry& b) { return a.name < b.name; });
        for (const KvoDirEntry& subFolder : std::as_const(subFolders)) {
            QList<KvoDirEntry> audio;
            // A subfolder that is gone by now is treated like an empty one.
            for (const KvoDirEntry& entry : list(subFolder.path).value_or(QList<KvoDirEntry>())) {
                if (entry.isFile && kvoIsAudioPath(entry.name)) {
                    audio.append(entry);
                }
            }
            if (audio.isEmpty()) {
                continue;
            }
            // A subfolder yields one track, named after the folder: "Finale" holding the audio
            // files b.mp3 and a.mp3 gives "Finale" with the reference of a.mp3.
            const KvoDirEntry first =
                *std::min_element(audio.begin(), audio.end(),
                                  [](const KvoDirEntry& a, const KvoDirEntry& b) { return a.name < b.name; });
            const QString folderName = subFolder.name.trimmed();
            const QString reference = referenceOf(first.path);
            found.append(KvoExtraTrack(
                kvoRecoveredExtraTrackId(folderName, reference),
                folderName.isEmpty() ? kvoBaseNameWithoutExtension(first.name) : folderName, reference));
        }
    }
    return found;
}

// The references come back as stored, with duplicates and empty ones; normalising them is left to
// the caller.
QStringList kvoTeamTrackReferences(const KvoTeamList& teams) {
    QStringList references;
    for (const KvoTeam& team : teams) {
        references << team.track() << team.czTrack();
        for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
            references << program.track();
        }
        for (const KvoExtraTrack& track : team.extraTracks()) {
            references << track.track();
        }
    }
    return references;
}

KvoExtraTrackList kvoExtraTracksOfNoOtherTeam(const KvoExtraTrackList& discovered, const KvoTeam& team,
                                              const KvoTeamList& library) {
    KvoTeamList others;
    const QString folder = kvoTeamLibraryFolderName(team).toCaseFolded();
    for (const KvoTeam& other : library) {
        // The library may contain the team itself, whose own references must not count as held by
        // another.
        if (other.id() == team.id()) {
            continue;
        }
        // With a shared folder the files cannot be assigned to one team, so none are offered. Case
        // is ignored: "Adler" and "ADLER" collide.
        if (kvoTeamLibraryFolderName(other).toCaseFolded() == folder) {
            return {};
        }
        others.append(other);
    }
    QSet<QString> held;
    for (const QString& reference : kvoTeamTrackReferences(others)) {
        held.insert(reference.trimmed().toLower());
    }
    KvoExtraTrackList own;
    for (const KvoExtraTrack& track : discovered) {
        if (!held.contains(track.track().trimmed().toLower())) {
            own.append(track);
        }
    }
    return own;
}

KvoTeam kvoTeamWithDiscoveredExtraTracks(const KvoTeam& team, const KvoExtraTrackList& discovered) {
    QSet<QString> knownReferences;
    QSet<QString> knownNames;
    for (const KvoExtraTrack& track : team.extraTracks()) {
        knownReferences.insert(track.track().trimmed().toLower());
        knownNames.insert(track.name().trimmed().toLower());
    }
    KvoExtraTrackList tracks = team.extraTracks();
    bool appended = false;
    for (const KvoExtraTrack& track : discovered) {
        const QString reference = track.track().trimmed().toLower();
        const QString name = track.name().trimmed().toLower();
        // Either match is enough to skip: a known name "Intro" keeps out "intro " even with a
        // different reference. A track without a name is judged by its reference alone.
        if (reference.isEmpty() || knownReferences.contains(reference) ||
            (!name.isEmpty() && knownNames.contains(name))) {
            continue;
        }
        // Added tracks join the known sets, so duplicates within the discovered list are skipped
        // too.
        knownReferences.insert(reference);
        knownNames.insert(name);
        tracks.append(track);
        appended = true;
    }
    // Returning here keeps musicSetup as it was; the switch to "extended" comes only with at least
    // one added track.
    if (!appended) {
        return team;
    }
    KvoTeam::Changes changes;
    changes.musicSetup = QStringLiteral("extended");
    changes.extraTracks = tracks;
    return team.copyWith(changes);
}

// Only 1 takes the singular; 0 gives "0 Zusatzlieder wiederhergestellt".
QString kvoRecoveredStatusText(int count) {
    return count == 1 ? QStringLiteral("1 Zusatzlied wiederhergestellt")
                      : QString::number(count) + QStringLiteral(" Zusatzlieder wiederhergestellt");
}

// Unlike the status text, the singular here carries no number.
QString kvoRecoveredLogText(int count) {
    return count == 1
               ? QStringLiteral("Zusatzlied aus Dateien wiederhergestellt")
               : QString::number(count) + QStringLiteral(" Zusatzlieder aus Dateien wiederhergestellt");
}
