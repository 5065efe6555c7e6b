#pragma once

#include "kvo_zip_archive.h"
#include "model/kvo_season_archive.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The rules of season archives that need no page: labels, the confirmation, the archive's folder,
// name, id and content plan, the reset and restored teams, and the history's texts.

// The season that runs on that day: "Saison Y/Y+1" with Y this year from July on, else last year.
QString kvoSuggestedSeasonLabel(const QDate& today);
// The season before it: "Saison Y-1/Y".
QString kvoSuggestedPreviousSeasonLabel(const QDate& today);

// "Archivieren" in German, "Archive" in English.
QString kvoSeasonConfirmWord(bool english);
// Both labels are non-empty after trimming and the trimmed confirmation equals the word exactly.
bool kvoSeasonChangeConfirmed(const QString& archiveLabel, const QString& newSeasonLabel,
                              const QString& confirmation, bool english);

// Any resolved program has a non-blank track or a cut, or the team has extra tracks or cuts.
bool kvoTeamHasSeasonContent(const KvoTeam& team);

// One path component made safe: kvoSafeFilePart, with "." and ".." turned into "_" so that a
// component can never climb out of the folder it is joined onto.
QString kvoSeasonSafeComponent(const QString& text);
// The team's folder below season_archives.
QString kvoSeasonArchiveTeamFolder(const QString& seasonArchivesDir, const QString& teamId);
// "<team id>_<microseconds in base 36>".
QString kvoSeasonArchiveId(const QString& teamId, std::int64_t micros);
// "Korvanto_<team>_<label>_<YYYYMMDD_HHMMSS>.zip" in local time.
QString kvoSeasonArchiveFileName(const QString& teamName, const QString& label, std::int64_t micros);

// Resolves a trimmed track reference to an existing file, or none.
using KvoSeasonTrackResolver = std::function<std::optional<QString>(const QString&)>;

// What an archive holds: team.json with archive paths, the media map in first-seen order (one file
// per path: a file meeting another one's path is packed under a numbered name, "song (2).mp3") and
// the references that resolved to no file.
struct KvoSeasonArchivePlan {
    KvoJson teamJson = KvoJson::object();
    QStringList mediaPaths{};
    QList<QString> mediaFiles{}; // parallel to mediaPaths
    QStringList missing{};       // each reference without its file, once

    int fileCount() const { return static_cast<int>(mediaPaths.size()); }
};
KvoSeasonArchivePlan kvoPlanSeasonArchive(const KvoTeam& team, const KvoSeasonTrackResolver& resolve);

// "<n> Musikdatei(en) wurden nicht gefunden. Der Saisonwechsel wurde nicht durchgeführt."
QString kvoSeasonMissingMediaMessage(int count);

// The references of a season that stop its closing: those missing now, apart from the ones that
// were missing already when the season was restored (`missingSinceRestore`). A file that is not
// there cannot be lost; every file that is there is archived.
QStringList kvoSeasonBlockingMissing(const QStringList& missing, const QStringList& missingSinceRestore);
// The restore's own words for the files its archive did not have: "" when there are none, else
// " (<n> Musikdatei(en) fehlen im Archiv: a, b)" (English " (<n> music file(s) missing from the
// archive: a, b)"), to follow "... wurde wiederhergestellt".
QString kvoRestoreMissingMediaNote(const QStringList& missing, bool english);

struct KvoSeasonArchiveFacts {
    QString archiveId{};
    QString label{};
    std::int64_t micros = 0; // the one instant of the archive
};
KvoJson kvoSeasonArchiveManifest(const KvoTeam& team, const KvoSeasonArchivePlan& plan,
                                 const KvoSeasonArchiveFacts& facts);
// manifest.json, team.json, then one "library/<path>" entry per media file.
QList<KvoZipWriteEntry> kvoSeasonArchiveEntries(const KvoJson& manifest, const KvoSeasonArchivePlan& plan);
// The index entry of a new archive.
KvoSeasonArchive kvoSeasonArchiveIndexEntry(const KvoTeam& team, const KvoSeasonArchiveFacts& facts,
                                            const QString& filePath);

// The team after its season was closed: every program without track and cuts, no extra tracks and
// no cuts; epoch, label and marker as given; everything else as the team has it.
KvoTeam kvoSeasonResetTeam(const KvoTeam& team, double epoch, const QString& label,
                           std::optional<double> modified);
// The team brought back from an archive: music, programs, extra tracks and cuts from the archived
// team; id, name, category, club, count track, pause-reset mode and volumes from the current one.
KvoTeam kvoRestoredSeasonTeam(const KvoTeam& current, const KvoTeam& archived, double epoch,
                              const QString& label, double modified);
// " (wiederhergestellt)" or " (restored)" after the label.
QString kvoRestoredSeasonLabel(const QString& label, bool english);

// The team's entries, newest first.
QList<KvoSeasonArchive> kvoSeasonArchivesForTeam(const QList<KvoSeasonArchive>& archives,
                                                 const QString& teamId);
// "dd.MM.yyyy · n Cuts · k Einspieler" (English: "cuts", "extra tracks").
QString kvoSeasonHistoryLine(const KvoSeasonArchive& archive, bool english);
// The row's controls stand beside the text from this width on, below it otherwise.
bool kvoSeasonHistoryControlsBeside(double rowWidth);
