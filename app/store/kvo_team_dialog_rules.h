#pragma once

#include "kvo_backup_info.h"
#include "kvo_special_folders.h"
#include "kvo_team_drafts.h"
#include "model/kvo_team.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct KvoViewport;

// The decisions of the team dialogs (create, edit, delete), the count-track picker and the backup
// card: what may be saved, which text a row shows, how the edit dialog arranges its sections.

inline const QString kvoMusicSetupCompact = QStringLiteral("compact");
inline const QString kvoMusicSetupExtended = QStringLiteral("extended");

// ---- Create dialog ----

// A team may be created once name, club and category hold more than blanks and a main track was picked.
bool kvoTeamCreateCanSave(const QString& name, const QString& club, const QString& category,
                          const QString& trackPath);

// What the create dialog says in a library that takes no new team (it holds kvoTeamsMax or more);
// empty below that.
QString kvoTeamCreateCapText(qsizetype teamCount, bool english);

// The text under the music setup selector.
QString kvoMusicSetupDescription(const QString& setup, bool english);

// The subtitle of the create dialog's "choose track" row.
QString kvoCreateTrackSubtitle(const QString& pickedName, bool english);

// The label of an extra-track row's file button.
QString kvoExtraTrackButtonText(const KvoExtraTrackDraft& draft, bool english);

// A new extra-track draft: the time in microseconds in base 36 as its id, nothing else set.
KvoExtraTrackDraft kvoNewExtraTrackDraft(std::int64_t nowMicros);

// The create dialog's width and its greatest height in a window of this viewport (centred).
QSizeF kvoTeamCreateDialogSize(const KvoViewport& viewport);

// ---- Edit dialog ----

// The drafts of the edit dialog's two main programs: the team's first two programs, filled up with
// empty ones (id: team id, ":program:" and the time in base 36; one blank cut).
QList<KvoMainProgramDraft> kvoTeamEditProgramDrafts(const KvoTeam& team, std::int64_t nowMicros);

// The drafts of the team's extra tracks, in order.
QList<KvoExtraTrackDraft> kvoTeamEditExtraTrackDrafts(const KvoTeam& team);

enum class KvoTeamEditSaveProblem { none, nameMissing, programIncomplete };

// Why the edit dialog may not complete yet; programs that are left entirely blank are no problem.
KvoTeamEditSaveProblem kvoTeamEditSaveCheck(const QString& name, const QList<KvoMainProgramDraft>& programs);

// The snack bar of a problem (none: empty).
QString kvoTeamEditSaveProblemText(KvoTeamEditSaveProblem problem, bool english);

// The program drafts the edit dialog hands back: the configured ones, in order.
QList<KvoMainProgramDraft> kvoConfiguredProgramDrafts(const QList<KvoMainProgramDraft>& programs);

// The subtitle of a main program's "Lied auswählen" row: the picked file's name, else the last
// path segment of the stored track, else "Kein Lied ausgewählt".
QString kvoMainProgramTrackSubtitle(const KvoMainProgramDraft& draft);

// 3 columns from a body width of 900, 2 from 760, else 1.
int kvoTeamEditColumns(double bodyWidth);

// The sections of the edit dialog per column, left to right, and the columns' width proportions:
// three columns (team data and actions; music; season and sharing) in 4 : 5 : 4, two columns (team
// data, actions, season; music and sharing) in 5 : 7, or one column with all five.
struct KvoTeamEditArrangement {
    QList<QStringList> columns;
    QList<int> weights;
};
KvoTeamEditArrangement kvoTeamEditArrangement(double bodyWidth);

// The side of the QR code: 148 in three columns, else 124, or 112 in a section narrower than 420.
int kvoTeamEditQrSize(int columns, double sectionWidth);
// In a section narrower than 420 the code stands above its texts.
bool kvoTeamEditQrStacked(double sectionWidth);

// The edit dialog's width and height in a window of this viewport (centred).
QSizeF kvoTeamEditDialogSize(const KvoViewport& viewport);

// The team link of the QR code: the host URL without one trailing "/", "/coach/?teamId=" and the
// id as a query component.
QString kvoTeamLink(const QString& hostUrl, const QString& teamId);

// "1 Archiv", "2 Archive", "Noch keine Archive" (and the English forms).
QString kvoSeasonArchiveCountText(int count, bool english);
// The team's season label, or "Aktuelle Saison" when it has none.
QString kvoSeasonLabelText(const QString& seasonLabel, bool english);

// ---- Delete dialog ----

// The typed word confirms when it equals "Löschen" (German) or "Delete" (English), ignoring case
// and surrounding blanks.
bool kvoTeamDeleteConfirmed(const QString& typed, bool english);
QString kvoTeamDeleteWord(bool english);

// ---- Backup card ----

// "dd.MM.yyyy HH:mm" in local time, or "Noch keine Sicherung".
QString kvoBackupFormatDate(std::optional<std::int64_t> millisSinceEpoch);

struct KvoBackupCardTexts {
    QString lastBackup;
    bool lastBackupActive = false;
    QString count;
    bool countActive = false;
    QString path;
};

KvoBackupCardTexts kvoBackupCardTexts(const std::optional<KvoBackupInfo>& info);

// ---- Count-track picker ----

// The entries whose lower-cased name or reference contains the trimmed, lower-cased query; all of
// them for an empty query. Order kept.
QList<KvoCadenzoTrackEntry> kvoFilterCadenzoEntries(const QList<KvoCadenzoTrackEntry>& entries,
                                                    const QString& query);

// ---- Training folder row ----

// The folder shown in a training-folder row: the path, or "Standardordner" when it is blank.
QString kvoTrainingFolderRowPath(const QString& path);
