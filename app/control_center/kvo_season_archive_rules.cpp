/*
 * Works out what a season archive contains and what a team looks like after closing or restoring a
 * season, without keeping state between calls. An archive starts with the plan, which rewrites the
 * team's track references to archive paths and gathers the media files and the missing references.
 * Manifest and zip entries are then built from that plan, and the same facts (id, label, instant)
 * feed both the manifest and the index entry. Reset and restore build new teams and leave their
 * inputs as they are. The remaining functions supply labels, the confirmation test and the
 * history's order and texts.
 */
#include "kvo_season_archive_rules.h"

#include "kvo_archive_media_paths.h"
#include "store/kvo_library_paths.h"
#include "util/kvo_base36.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_json_object.h"
#include "util/kvo_lenient.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

int seasonStartYear(const QDate& today) {
    // 30 June 2025 gives 2024 and so "Saison 2024/2025"; one day later the result is 2025 and
    // "Saison 2025/2026".
    return today.month() >= 7 ? today.year() : today.year() - 1;
}

QString seasonLabelFrom(int year) {
    return QStringLiteral("Saison ") + QString::number(year) + QLatin1Char('/') + QString::number(year + 1);
}

// Rewrites the "track" of every object of the list to its archive path below the folder, or lists
// it as missing; returns the rewritten list. Every archive path holds one file: a second file of
// the same path goes under a numbered name.
KvoJson planSeasonTracks(const KvoJson& list, const QString& folder, const QString& fallbackName,
                         const KvoSeasonTrackResolver& resolve, KvoArchiveMediaPaths& paths,
                         KvoSeasonArchivePlan& plan) {
    KvoJson rewritten = KvoJson::array();
    if (!list.is_array()) {
        return rewritten;
    }
    // Each item is a copy, so the given list stays unchanged. Items that are no objects, or whose
    // track is blank, go into the result as they are, which keeps number and order of the entries.
    for (KvoJson item : list) {
        if (item.is_object()) {
            const QString reference = kvoReadText(kvoField(item, "track")).trimmed();
            if (!reference.isEmpty()) {
                const std::optional<QString> file = resolve(reference);
                // The resolver's answer is checked on disk as well: a path that is no regular file
                // counts as missing, just like no answer.
                if (file && QFileInfo(*file).isFile()) {
                    // The subfolder takes the item's name, then its id, then the fallback. A
                    // nameless program with id "p1" and the file song.mp3 asks for
                    // "<folder>p1/song.mp3".
                    QString name = kvoReadText(kvoField(item, "name")).trimmed();
                    if (name.isEmpty()) {
                        name = kvoReadText(kvoField(item, "id")).trimmed();
                    }
                    // Name and file name are made safe one by one, before the slash is added, so
                    // neither can bring in a path step of its own. The claimed path may differ
                    // from the requested one, so only the returned value may be used from here on.
                    const QString path = paths.claim(
                        folder + kvoSeasonSafeComponent(name.isEmpty() ? fallbackName : name) +
                            QLatin1Char('/') + kvoSeasonSafeComponent(QFileInfo(*file).fileName()),
                        *file);
                    item["track"] = kvoToUtf8(path);
                    // A path that is already listed is not packed twice. Both lists grow together,
                    // since kvoSeasonArchiveEntries pairs them by index.
                    if (!plan.mediaPaths.contains(path)) {
                        plan.mediaPaths.append(path);
                        plan.mediaFiles.append(*file);
                    }
                } else if (!plan.missing.contains(reference)) {
                    // The trimmed reference is noted once, however many items use it; the item
                    // itself keeps its old track text.
                    plan.missing.append(reference);
                }
            }
        }
        rewritten.push_back(std::move(item));
    }
    return rewritten;
}

} // namespace

QString kvoSuggestedSeasonLabel(const QDate& today) {
    return seasonLabelFrom(seasonStartYear(today));
}

QString kvoSuggestedPreviousSeasonLabel(const QDate& today) {
    // On 15 March 2025 the running season starts in 2024, so this returns "Saison 2023/2024".
    return seasonLabelFrom(seasonStartYear(today) - 1);
}

QString kvoSeasonConfirmWord(bool english) {
    return english ? QStringLiteral("Archive") : QStringLiteral("Archivieren");
}

bool kvoSeasonChangeConfirmed(const QString& archiveLabel, const QString& newSeasonLabel,
                              const QString& confirmation, bool english) {
    // Case matters, and so does the language: " Archivieren " passes in German, while
    // "archivieren" or "Archive" does not.
    return !archiveLabel.trimmed().isEmpty() && !newSeasonLabel.trimmed().isEmpty() &&
           confirmation.trimmed() == kvoSeasonConfirmWord(english);
}

bool kvoTeamHasSeasonContent(const KvoTeam& team) {
    // A program without a track still counts when it has a cut, and a track of spaces alone does
    // not count. The team's own cuts are tested as well as those of its programs.
    const KvoMainProgramList programs = team.resolvedMainPrograms();
    const bool programContent = std::any_of(programs.cbegin(), programs.cend(), [](const KvoMainProgram& p) {
        return !p.track().trimmed().isEmpty() || !p.segments().isEmpty();
    });
    return programContent || !team.extraTracks().isEmpty() || !team.segments().isEmpty();
}

QString kvoSeasonSafeComponent(const QString& text) {
    const QString safe = kvoSafeFilePart(text);
    return safe == QStringLiteral(".") || safe == QStringLiteral("..") ? QStringLiteral("_") : safe;
}

QString kvoSeasonArchiveTeamFolder(const QString& seasonArchivesDir, const QString& teamId) {
    return QDir(seasonArchivesDir).filePath(kvoSeasonSafeComponent(teamId));
}

QString kvoSeasonArchiveId(const QString& teamId, std::int64_t micros) {
    return teamId + QLatin1Char('_') + kvoBase36(micros);
}

QString kvoSeasonArchiveFileName(const QString& teamName, const QString& label, std::int64_t micros) {
    // Microseconds become milliseconds by whole division, and the stamp then shows whole seconds.
    // The archive id is built from the full microseconds, so it tells apart instants that share
    // one file name stamp.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime)
                              .toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The plain kvoSafeFilePart is enough here: the parts sit inside a longer name, so a "." or
    // ".." can't become a path component by itself.
    return QStringLiteral("Korvanto_") + kvoSafeFilePart(teamName) + QLatin1Char('_') +
           kvoSafeFilePart(label) + QLatin1Char('_') + stamp + QStringLiteral(".zip");
}

KvoSeasonArchivePlan kvoPlanSeasonArchive(const KvoTeam& team, const KvoSeasonTrackResolver& resolve) {
    KvoSeasonArchivePlan plan;
    // Shared by the programs and the extra tracks, so that paths claimed for one list are known
    // when the other is planned.
    KvoArchiveMediaPaths paths;
    KvoJson json = team.toJson();
    // The count track is left out of the archive; kvoRestoredSeasonTeam takes it from the current
    // team instead.
    json["czTrack"] = "";
    const QString teamFolder =
        QStringLiteral("teams/") + kvoSeasonSafeComponent(team.name()) + QLatin1Char('/');
    KvoJson programs = planSeasonTracks(kvoField(json, "mainPrograms"), teamFolder + QStringLiteral("main/"),
                                        QStringLiteral("Hauptlied"), resolve, paths, plan);
    const QString activeId = kvoReadText(kvoField(json, "activeProgramId"));
    // The team's top-level track and cuts repeat those of the active program. They are copied from
    // the rewritten list so that both places name the same archive path, and this has to happen
    // before the list is moved into the JSON.
    for (const KvoJson& program : programs) {
        if (program.is_object() && kvoReadText(kvoField(program, "id")) == activeId) {
            json["track"] = kvoField(program, "track");
            json["segments"] = kvoField(program, "segments");
        }
    }
    json["mainPrograms"] = std::move(programs);
    json["extraTracks"] =
        planSeasonTracks(kvoField(json, "extraTracks"), teamFolder + QStringLiteral("extra/"),
                         QStringLiteral("Einspieler"), resolve, paths, plan);
    plan.teamJson = std::move(json);
    return plan;
}

QString kvoSeasonMissingMediaMessage(int count) {
    return QString::number(count) +
           QStringLiteral(
               " Musikdatei(en) wurden nicht gefunden. Der Saisonwechsel wurde nicht durchgeführt.");
}

QStringList kvoSeasonBlockingMissing(const QStringList& missing, const QStringList& missingSinceRestore) {
    QStringList blocking;
    for (const QString& reference : missing) {
        // With "a" and "b" missing now and "a" missing since the restore, only "b" blocks. An
        // empty result means that no missing file stops the closing.
        if (!missingSinceRestore.contains(reference)) {
            blocking.append(reference);
        }
    }
    return blocking;
}

QString kvoRestoreMissingMediaNote(const QStringList& missing, bool english) {
    if (missing.isEmpty()) {
        return QString();
    }
    const QString count = QString::number(missing.size());
    return (english
                ? QStringLiteral(" (") + count + QStringLiteral(" music file(s) missing from the archive: ")
                : QStringLiteral(" (") + count + QStringLiteral(" Musikdatei(en) fehlen im Archiv: ")) +
           missing.join(QStringLiteral(", ")) + QLatin1Char(')');
}

KvoJson kvoSeasonArchiveManifest(const KvoTeam& team, const KvoSeasonArchivePlan& plan,
                                 const KvoSeasonArchiveFacts& facts) {
    KvoJson manifest = kvoJsonObject(11);
    manifest["format"] = "korvanto-season-archive";
    manifest["version"] = 1;
    manifest["archiveId"] = kvoToUtf8(facts.archiveId);
    manifest["teamId"] = kvoToUtf8(team.id());
    manifest["teamName"] = kvoToUtf8(team.name());
    manifest["label"] = kvoToUtf8(facts.label);
    manifest["archivedAt"] = kvoToUtf8(kvoIsoFromMicros(facts.micros));
    // Read from the team as given, so the manifest needs the team from before kvoSeasonResetTeam,
    // which sets a new epoch.
    manifest["sourceSeasonEpoch"] = team.seasonEpoch();
    manifest["cadenzoExcluded"] = true;
    manifest["fileCount"] = plan.fileCount();
    KvoJson missing = KvoJson::array();
    // The missing references are recorded in the manifest, so the archive itself tells which files
    // it was made without.
    for (const QString& reference : plan.missing) {
        missing.push_back(kvoToUtf8(reference));
    }
    manifest["missing"] = std::move(missing);
    return manifest;
}

QList<KvoZipWriteEntry> kvoSeasonArchiveEntries(const KvoJson& manifest, const KvoSeasonArchivePlan& plan) {
    QList<KvoZipWriteEntry> entries{
        {QStringLiteral("manifest.json"), kvoJsonIndented(manifest)},
        {QStringLiteral("team.json"), kvoJsonIndented(plan.teamJson)},
    };
    for (int i = 0; i < plan.mediaPaths.size(); ++i) {
        // The prefix exists only in the zip: a track "teams/A/main/Finale/song.mp3" in team.json
        // is stored as "library/teams/A/main/Finale/song.mp3". Code that reads the archive has to
        // add it to find the file.
        const QString name = QStringLiteral("library/") + plan.mediaPaths[i];
        // Media entries carry no bytes, only the path of the source file, which therefore has to
        // exist until the zip is written.
        entries.append({name, {}, plan.mediaFiles[i], kvoZipStoresUncompressed(name)});
    }
    return entries;
}

KvoSeasonArchive kvoSeasonArchiveIndexEntry(const KvoTeam& team, const KvoSeasonArchiveFacts& facts,
                                            const QString& filePath) {
    QStringList trackNames;
    int cutCount = 0;
    // The list shows program names, not file names, and only of programs with a track, while cuts
    // count for every program. "Finale" with a track and 3 cuts plus "Show" without a track and
    // with 2 cuts gives "Finale" and 5 cuts.
    for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
        if (!program.track().trimmed().isEmpty()) {
            trackNames.append(program.name());
        }
        cutCount += static_cast<int>(program.segments().size());
    }
    KvoSeasonArchive::Fields fields;
    fields.id = facts.archiveId;
    fields.teamId = team.id();
    fields.teamName = team.name();
    fields.label = facts.label;
    fields.createdAt = QDateTime::fromMSecsSinceEpoch(facts.micros / 1000, Qt::LocalTime);
    fields.filePath = filePath;
    fields.mainTrackName = trackNames.join(QStringLiteral(", "));
    fields.extraTrackCount = static_cast<int>(team.extraTracks().size());
    fields.cutCount = cutCount;
    return KvoSeasonArchive(std::move(fields));
}

KvoTeam kvoSeasonResetTeam(const KvoTeam& team, double epoch, const QString& label,
                           std::optional<double> modified) {
    KvoMainProgramList programs;
    // The programs are copied and emptied, not dropped, so the new season starts with the same
    // programs.
    for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
        KvoMainProgram::Changes cleared;
        cleared.clearTrack = true;
        cleared.segments = KvoSegmentList{};
        programs.append(program.copyWith(cleared));
    }
    KvoTeam::Changes changes;
    changes.clearTrack = true;
    changes.extraTracks = KvoExtraTrackList{};
    changes.segments = KvoSegmentList{};
    changes.seasonEpoch = epoch;
    changes.seasonLabel = label;
    changes.teamModified = modified;
    // Team and programs are cleared separately because both hold a track and cuts; clearing just
    // one would leave old music in the other.
    return team.copyWith(changes).withMainPrograms(programs);
}

KvoTeam kvoRestoredSeasonTeam(const KvoTeam& current, const KvoTeam& archived, double epoch,
                              const QString& label, double modified) {
    // A field not assigned here keeps the default of KvoTeam::Fields and comes from neither team.
    // A new team field therefore needs a line here that picks the current or the archived team.
    KvoTeam::Fields fields;
    fields.id = current.id();
    fields.name = current.name();
    fields.category = current.category();
    fields.club = current.club();
    fields.czTrack = current.czTrack();
    fields.pauseResetMode = current.pauseResetMode();
    fields.volMain = current.volMain();
    fields.volCz = current.volCz();
    fields.musicSetup = archived.musicSetup();
    fields.track = archived.track();
    fields.extraTracks = archived.extraTracks();
    fields.segments = archived.segments();
    // Programs, active id and the team's own track and cuts all come from the archived team, so
    // they still belong together; mixing in current values could leave an active id without its
    // program.
    fields.mainPrograms = archived.mainPrograms();
    fields.activeProgramId = archived.activeProgramId();
    fields.eightCountAnchors = archived.eightCountAnchors();
    fields.teamModified = modified;
    fields.seasonEpoch = epoch;
    fields.seasonLabel = label;
    return KvoTeam(std::move(fields));
}

QString kvoRestoredSeasonLabel(const QString& label, bool english) {
    return label + (english ? QStringLiteral(" (restored)") : QStringLiteral(" (wiederhergestellt)"));
}

QList<KvoSeasonArchive> kvoSeasonArchivesForTeam(const QList<KvoSeasonArchive>& archives,
                                                 const QString& teamId) {
    QList<KvoSeasonArchive> result;
    for (const KvoSeasonArchive& archive : archives) {
        if (archive.teamId() == teamId) {
            result.append(archive);
        }
    }
    // The stable sort leaves archives with equal times in the order of the given list, so the
    // history doesn't change its order between calls.
    std::stable_sort(result.begin(), result.end(), [](const KvoSeasonArchive& a, const KvoSeasonArchive& b) {
        return a.createdAt() > b.createdAt();
    });
    return result;
}

QString kvoSeasonHistoryLine(const KvoSeasonArchive& archive, bool english) {
    return archive.createdAt().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" · ") +
           QString::number(archive.cutCount()) +
           (english ? QStringLiteral(" cuts · ") : QStringLiteral(" Cuts · ")) +
           QString::number(archive.extraTrackCount()) +
           (english ? QStringLiteral(" extra tracks") : QStringLiteral(" Einspieler"));
}

bool kvoSeasonHistoryControlsBeside(double rowWidth) {
    // The limit itself belongs to the wide layout: 520 puts the controls beside the text, 519.5
    // below it.
    return rowWidth >= 520.0;
}
