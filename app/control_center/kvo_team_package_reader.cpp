/*
 * Turns a team package, a ZIP with JSON documents and a "library/" folder, into checked data and
 * later puts its media into the music library. Reading walks the archive once: media entries are
 * judged by path and declared size, and the other files go to a callback that parses the state.
 * The team list is then capped, given its own ids and cleaned before a caller gets it. Extraction
 * is a separate, later call that takes the media list from the reading step together with the same
 * archive reader. Refusals are thrown as exceptions with German texts.
 */
#include "kvo_team_package_reader.h"
#include "kvo_team_package_rules.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_team_cap.h"

#include "store/kvo_library_paths.h"
#include "store/kvo_store_error.h"
#include "util/kvo_lenient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace {

// Whole MiB, rounded down by the integer division: 1,572,864 bytes read as "1 MiB", and less than
// 1,048,576 bytes as "0 MiB".
QString sizeText(std::int64_t bytes) {
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
}

// The nearest folder of path that exists, in its real form.
QString existingRealAncestor(const QString& path) {
    // Climbs one folder at a time, since a target's folders may not exist yet and a missing path
    // has no canonical form. At the top a folder is its own parent; the empty result given there
    // makes isInside answer false, so the target is refused.
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) {
            return QString();
        }
        info = QFileInfo(parent);
    }
    return info.canonicalFilePath();
}

// The slash added to the root keeps siblings out: with root "/music", "/music/a.mp3" is inside and
// "/music2/a.mp3" is not. Both paths must be canonical, because the test compares plain text and
// follows neither ".." nor links.
bool isInside(const QString& path, const QString& root) {
    return !path.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/')));
}

// Whether two files hold the same bytes; false when either cannot be read.
bool sameFileContent(const QString& first, const QString& second) {
    QFile a(first);
    QFile b(second);
    // Different sizes settle the question without reading; equal ones are compared in 256 KiB
    // chunks, so large music files are never held in memory whole. An empty chunk before the end
    // means a read error and counts as different.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size()) {
        return false;
    }
    constexpr qint64 chunkBytes = 256 * 1024;
    while (!a.atEnd()) {
        const QByteArray left = a.read(chunkBytes);
        if (left.isEmpty() || left != b.read(chunkBytes)) {
            return false;
        }
    }
    return b.atEnd();
}

} // namespace

KvoJson kvoReadZipJsonEntry(KvoZipReader& reader, const KvoZipEntryInfo& entry,
                            const KvoTeamPackageLimits& limits) {
    // The declared size is tested before the entry is read, so an oversized document is refused
    // without being unpacked into memory.
    if (entry.size > limits.maxJsonBytes) {
        throw KvoStoreError(QStringLiteral("Team-Paket abgelehnt: ") + entry.name +
                            QStringLiteral(" ist zu groß (") + sizeText(entry.size) +
                            QStringLiteral(", höchstens ") + sizeText(limits.maxJsonBytes) +
                            QLatin1Char(')'));
    }
    const QByteArray bytes = reader.read(entry);
    // The decoded text is thrown away; what counts is the error flag. The conversion to QString is
    // what runs the decoder, so hasError() would have nothing to report without it. Stateless
    // makes a character cut off at the end an error instead of a wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder(bytes));
    if (decoder.hasError()) {
        throw KvoStoreError(QStringLiteral("Ungültiges UTF-8 in ") + entry.name);
    }
    const KvoJsonResult parsed = kvoParseJson(bytes);
    if (!parsed.ok()) {
        throw KvoStoreError(QStringLiteral("Ungültiges JSON in ") + entry.name + QStringLiteral(": ") +
                            parsed.error);
    }
    return *parsed.value;
}

KvoLibraryArchiveMedia kvoScanLibraryArchive(
    KvoZipReader& reader, const KvoTeamPackageLimits& limits, std::int64_t freeBytes,
    const std::function<void(const QString& name, const KvoZipEntryInfo& entry)>& document) {
    const std::int64_t count = reader.entryCount();
    if (count < 0 || count > limits.maxEntries) {
        throw KvoStoreError(QStringLiteral("Team-Paket abgelehnt: zu viele Einträge (") +
                            QString::number(count) + QStringLiteral(", höchstens ") +
                            QString::number(limits.maxEntries) + QLatin1Char(')'));
    }
    KvoLibraryArchiveMedia contents;
    for (std::int64_t index = 0; index < count; ++index) {
        KvoZipEntryInfo entry = reader.entry(index);
        if (entry.isFolder) {
            continue;
        }
        // Some ZIP writers store backslashes, so the prefix test and the path rules work on a copy
        // with slashes. The skipped list keeps the name as the archive spells it.
        const QString name = QString(entry.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!name.startsWith(QStringLiteral("library/"))) {
            document(name, entry);
            continue;
        }
        // 8 is the length of "library/". A path that fails the rules doesn't fail the package: its
        // name is noted in skipped, and its size counts towards neither the media cap nor the disk
        // check.
        const std::optional<QString> safe = kvoSafeLibraryRelativePath(name.mid(8));
        if (!safe || !kvoIsExportableMediaPath(*safe)) {
            contents.skipped.append(entry.name);
            continue;
        }
        // The total is tested after each entry, so the scan stops at the first one that passes the
        // cap.
        contents.mediaBytes += entry.size;
        if (contents.mediaBytes > limits.maxMediaBytes) {
            throw KvoStoreError(
                QStringLiteral("Team-Paket abgelehnt: die Musikdateien sind zu groß (mehr als ") +
                sizeText(limits.maxMediaBytes) + QLatin1Char(')'));
        }
        contents.media.append({entry, *safe});
    }
    // Media that would use up the space exactly to the reserve are refused too: with 10 GiB free
    // and a reserve of 2 GiB, 8 GiB fail and one byte less passes. A package without media passes
    // even on a full disk.
    if (contents.mediaBytes > 0 && contents.mediaBytes >= freeBytes - limits.reserveBytes) {
        throw KvoStoreError(QStringLiteral("Team-Paket abgelehnt: nicht genug freier Speicher (") +
                            sizeText(contents.mediaBytes) + QStringLiteral(" benötigt, ") +
                            sizeText(std::max<std::int64_t>(0, freeBytes)) + QStringLiteral(" frei)"));
    }
    return contents;
}

KvoPackageStateAndMedia kvoReadPackageStateAndMedia(KvoZipReader& reader, const KvoTeamPackageLimits& limits,
                                                    std::int64_t freeBytes, const QString& missingTeams) {
    std::optional<KvoJson> state;
    bool stateFromConfig = false;
    KvoLibraryArchiveMedia media = kvoScanLibraryArchive(
        reader, limits, freeBytes, [&](const QString& name, const KvoZipEntryInfo& entry) {
            // studio_config.json wins in either order: it overwrites a state built from teams.json
            // earlier, and the flag keeps a later teams.json from being parsed at all. A
            // teams.json met first is still parsed, so bad JSON in it fails the package even when
            // a config follows.
            if (name == QStringLiteral("studio_config.json")) {
                KvoJson value = kvoReadZipJsonEntry(reader, entry, limits);
                if (!value.is_object()) {
                    throw KvoStoreError(QStringLiteral("studio_config.json ist kein JSON-Objekt"));
                }
                state = std::move(value);
                stateFromConfig = true;
            } else if (name == QStringLiteral("teams.json") && !stateFromConfig) {
                state = KvoJson{{"teams", kvoReadZipJsonEntry(reader, entry, limits)}};
            }
        });
    // Also catches a teams.json that holds something other than a list, since its value is wrapped
    // above without a look at its type.
    if (!state || !kvoField(*state, "teams").is_array()) {
        throw KvoStoreError(missingTeams);
    }
    return KvoPackageStateAndMedia{std::move(*state), std::move(media)};
}

KvoTeamPackageContents kvoReadTeamPackage(KvoZipReader& reader, const KvoTeamPackageLimits& limits,
                                          std::int64_t freeBytes, const QStringList& libraryIds) {
    KvoPackageStateAndMedia read =
        kvoReadPackageStateAndMedia(reader, limits, freeBytes, QStringLiteral("Teamdaten fehlen im ZIP"));
    KvoJson& state = read.state;
    KvoLibraryArchiveMedia& media = read.media;
    KvoTeamPackageContents contents;
    // Counted before the ids and the cleaning, so an overlong list is refused before work is spent
    // on its teams.
    if (kvoTooManyIncomingTeams(state["teams"])) {
        throw KvoTooManyTeamsError(QStringLiteral("Team-Paket abgelehnt: ") +
                                   kvoTooManyTeamsText(static_cast<qsizetype>(state["teams"].size())));
    }
    // The package's texts and lists are another device's: cleaned and capped like a peer's. A
    // second team of an id takes that id made free (against the library's too), so the preview, the
    // team folders and the merge see every team of the package as its own.
    kvoGivePackageTeamsIds(state["teams"], libraryIds);
    // Cleans the teams inside the state and copies the objects among them to contents.teams, so
    // both lists carry the same ids and texts. Entries that aren't objects stay in the state's
    // list alone. The state may be moved out only after this loop.
    for (KvoJson& team : state["teams"]) {
        kvoCleanIncomingTeamJson(team);
        if (team.is_object()) {
            contents.teams.push_back(team);
        }
    }
    contents.state = std::move(state);
    contents.media = std::move(media.media);
    contents.mediaBytes = media.mediaBytes;
    contents.skipped = std::move(media.skipped);
    return contents;
}

KvoExtractedMedia kvoExtractTeamPackageMedia(KvoZipReader& reader, const QList<KvoTeamPackageMedia>& media,
                                             const QString& libraryRoot,
                                             const std::function<void(std::int64_t)>& progress,
                                             KvoLibraryFileClash clash) {
    KvoExtractedMedia result;
    if (media.isEmpty()) {
        return result;
    }
    if (!QDir().mkpath(libraryRoot)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + libraryRoot);
    }
    // Taken after mkpath, because a folder that doesn't exist has an empty canonical path and
    // every target would then be refused.
    const QString realRoot = QFileInfo(libraryRoot).canonicalFilePath();
    // Every target is checked before anything is written.
    for (const KvoTeamPackageMedia& item : media) {
        const QString target = QDir(libraryRoot).filePath(item.path);
        // The first test follows links in the folders and an existing target to their real place.
        // The second is for a link whose destination is missing: it doesn't count as existing, so
        // the first test sees just its folder, but its empty canonical path fails here.
        if (!isInside(existingRealAncestor(target), realRoot) ||
            (QFileInfo(target).isSymLink() && !isInside(QFileInfo(target).canonicalFilePath(), realRoot))) {
            throw KvoStoreError(
                QStringLiteral("Team-Paket abgelehnt: Ziel liegt außerhalb der Bibliothek: ") + item.path);
        }
    }
    // Lying inside the library root, the staging folder is normally on the same file system as the
    // targets, which the rename below needs. Its destructor removes it with whatever is left in
    // it, on success and on an exception.
    QTemporaryDir staging(QDir(libraryRoot).filePath(QStringLiteral(".import-XXXXXX")));
    if (!staging.isValid()) {
        throw KvoStoreError(QStringLiteral("Import-Ordner konnte nicht angelegt werden: ") +
                            staging.errorString());
    }
    QStringList staged;
    for (int i = 0; i < media.size(); ++i) {
        // Files are staged under their index, so equal file names from different folders can't
        // collide. staged[i] belongs to media[i] in the loop below.
        const QString file = staging.filePath(QString::number(i));
        reader.extract(media[i].entry, file, progress);
        staged.append(file);
    }
    for (int i = 0; i < media.size(); ++i) {
        QString target = QDir(libraryRoot).filePath(media[i].path);
        const QString folder = QFileInfo(target).absolutePath();
        // The folder exists by now, so its real path is tested directly rather than through its
        // nearest existing ancestor.
        if (!QDir().mkpath(folder) || !isInside(QFileInfo(folder).canonicalFilePath(), realRoot)) {
            throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
        }
        // exists() follows links and is false for one whose destination is missing, so links are
        // asked for separately; such a name is taken as well.
        const bool occupied = QFileInfo(target).exists() || QFileInfo(target).isSymLink();
        if (occupied && clash == KvoLibraryFileClash::KeepOther) {
            // The same bytes under the name or under one of its numbered names (an earlier import
            // of the same package) are taken as they are.
            const QString& incoming = staged[i];
            target = kvoUniqueFileInDirectory(folder, QFileInfo(target).fileName(), [&incoming](const QString& path) {
                return !QFileInfo(path).isSymLink() && sameFileContent(path, incoming);
            });
            // Noted also when an equal file under a numbered name is reused, since references to
            // the entry's path must follow it there too.
            const QString relative = QDir(libraryRoot).relativeFilePath(target);
            if (relative != media[i].path) {
                result.movedTo.insert(media[i].path, relative);
            }
            // A name that still exists here was accepted for its equal bytes. It counts as taken
            // over, and the staged copy goes with the staging folder.
            if (QFileInfo::exists(target)) {
                ++result.fileCount;
                continue;
            }
        }
        // One rename over the old file: it is either still the old one or wholly the new one.
        std::error_code failure;
        // Unlike QFile::rename, this replaces an existing file. The UTF-16 paths keep names with
        // umlauts intact whatever the system's narrow encoding, and the error code form leaves the
        // exception type to the line below.
        std::filesystem::rename(std::filesystem::path(staged[i].toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), failure);
        if (failure) {
            throw KvoStoreError(QStringLiteral("Datei konnte nicht geschrieben werden: ") + target);
        }
        ++result.fileCount;
    }
    return result;
}
