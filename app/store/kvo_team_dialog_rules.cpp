/*
 * Holds the decisions behind the team dialogs as plain functions: what may be saved, which texts
 * appear, how large dialogs are and how sections are arranged. For editing, the drafts are built
 * from a team, checked by kvoTeamEditSaveCheck and reduced by kvoConfiguredProgramDrafts to those
 * in use. No state is kept between calls; the time and the viewport come from the caller, and most
 * texts are chosen by the english flag.
 */
#include "kvo_team_dialog_rules.h"

#include "model/kvo_team_cap.h"
#include "util/kvo_base36.h"
#include "widgets/kvo_viewport.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace {

// Both texts are read as UTF-8, which the umlauts need. The choice is made before any arg() call,
// so a pair with placeholders must use the same ones in both languages.
QString tr2(bool english, const char* german, const char* englishText) {
    return english ? QString::fromUtf8(englishText) : QString::fromUtf8(german);
}

} // namespace

// Text fields holding only spaces count as missing; the track path is tested as it stands.
bool kvoTeamCreateCanSave(const QString& name, const QString& club, const QString& category,
                          const QString& trackPath) {
    return !name.trimmed().isEmpty() && !club.trimmed().isEmpty() && !category.trimmed().isEmpty() &&
           !trackPath.isEmpty();
}

QString kvoTeamCreateCapText(qsizetype teamCount, bool english) {
    // Asks whether growing by one team would be refused. An empty text therefore means that there
    // is room for another team.
    if (!kvoTeamCapRefuses(teamCount, teamCount + 1)) {
        return QString();
    }
    return tr2(english,
               "Die Bibliothek hält schon %1 Teams (höchstens %2). Lösche Teams, die du nicht mehr "
               "brauchst, um ein neues anzulegen.",
               "The library already holds %1 teams (at most %2). Delete teams you no longer need to "
               "create a new one.")
        .arg(teamCount)
        .arg(kvoTeamsMax);
}

QString kvoMusicSetupDescription(const QString& setup, bool english) {
    if (setup == kvoMusicSetupExtended) {
        return tr2(english,
                   "Mehrere Musikstücke für zusätzliche Abläufe, z.B. Einmarsch, Ausmarsch oder Zugabe.",
                   "Multiple tracks for additional sequences such as entrance, exit, or encore.");
    }
    return tr2(english, "Ein Hauptlied mit optionalen Cuts.", "One main track with optional cuts.");
}

QString kvoCreateTrackSubtitle(const QString& pickedName, bool english) {
    if (!pickedName.isEmpty()) {
        return pickedName;
    }
    return tr2(english, "Noch kein Lied ausgewählt", "No track selected yet");
}

// A name picked in the dialog wins over a track already set, so a new choice shows at once.
QString kvoExtraTrackButtonText(const KvoExtraTrackDraft& draft, bool english) {
    if (draft.pickedName) {
        return *draft.pickedName;
    }
    if (!draft.track.isEmpty()) {
        return tr2(english, "Lied gesetzt", "Track set");
    }
    return tr2(english, "Noch kein Lied gewählt", "No track chosen yet");
}

KvoExtraTrackDraft kvoNewExtraTrackDraft(std::int64_t nowMicros) {
    KvoExtraTrackDraft draft;
    draft.id = kvoBase36(nowMicros);
    return draft;
}

// The margins are taken off twice, once for each side. A viewport 400 wide that is not compact
// gives 400 - 80 = 320, and one 1000 wide stops at 520. The height also loses insets and padding
// but never falls below 140, even when they take up nearly the whole screen.
QSizeF kvoTeamCreateDialogSize(const KvoViewport& viewport) {
    const bool compact = viewport.isCompactFormLandscape();
    const double vertical = compact ? 8 : 24;
    const double horizontal = compact ? 12 : 40;
    const double width = std::max(0.0, std::min(520.0, viewport.width() - 2 * horizontal));
    const double height =
        std::max(140.0, viewport.height() - viewport.viewInsets.bottom - viewport.viewInsets.top -
                            viewport.padding.top - viewport.padding.bottom - 2 * vertical);
    return {width, height};
}

// The result always has exactly two drafts: programs after the second are not included, and
// missing ones are filled with blanks.
QList<KvoMainProgramDraft> kvoTeamEditProgramDrafts(const KvoTeam& team, std::int64_t nowMicros) {
    QList<KvoMainProgramDraft> drafts;
    for (const KvoMainProgram& program : team.resolvedMainPrograms().mid(0, 2)) {
        KvoMainProgramDraft draft;
        draft.id = program.id();
        draft.name = program.name();
        draft.track = program.track();
        draft.segments = program.segments();
        drafts.append(draft);
    }
    // extra keeps the ids apart when both drafts are new, as they are then made from nowMicros and
    // nowMicros + 1. Each blank starts with one segment at 0.
    for (std::int64_t extra = 0; drafts.size() < 2; ++extra) {
        KvoMainProgramDraft draft;
        draft.id = team.id() + QStringLiteral(":program:") + kvoBase36(nowMicros + extra);
        draft.segments = {KvoSegment(KvoSegment::Fields{.start = 0.0})};
        drafts.append(draft);
    }
    return drafts;
}

QList<KvoExtraTrackDraft> kvoTeamEditExtraTrackDrafts(const KvoTeam& team) {
    QList<KvoExtraTrackDraft> drafts;
    for (const KvoExtraTrack& track : team.extraTracks()) {
        KvoExtraTrackDraft draft;
        draft.id = track.id();
        draft.name = track.name();
        draft.track = track.track();
        drafts.append(draft);
    }
    return drafts;
}

// Reports the first problem found, with the team name ahead of the programs. A draft that is not
// configured is passed over, so it does not block saving; a configured one needs both a name and a
// track.
KvoTeamEditSaveProblem kvoTeamEditSaveCheck(const QString& name, const QList<KvoMainProgramDraft>& programs) {
    if (name.trimmed().isEmpty()) {
        return KvoTeamEditSaveProblem::nameMissing;
    }
    for (const KvoMainProgramDraft& program : programs) {
        if (program.isConfigured() && (program.name.trimmed().isEmpty() || !program.hasTrack())) {
            return KvoTeamEditSaveProblem::programIncomplete;
        }
    }
    return KvoTeamEditSaveProblem::none;
}

QString kvoTeamEditSaveProblemText(KvoTeamEditSaveProblem problem, bool english) {
    switch (problem) {
    case KvoTeamEditSaveProblem::nameMissing:
        return tr2(english, "Bitte einen Namen eingeben.", "Please enter a name.");
    case KvoTeamEditSaveProblem::programIncomplete:
        return QStringLiteral("Bitte für jedes Programm Namen und Lied angeben.");
    case KvoTeamEditSaveProblem::none:
        break;
    }
    return {};
}

// Leaves out the same drafts that kvoTeamEditSaveCheck passes over, and keeps the order of the
// rest.
QList<KvoMainProgramDraft> kvoConfiguredProgramDrafts(const QList<KvoMainProgramDraft>& programs) {
    QList<KvoMainProgramDraft> configured;
    std::copy_if(programs.cbegin(), programs.cend(), std::back_inserter(configured),
                 [](const KvoMainProgramDraft& draft) { return draft.isConfigured(); });
    return configured;
}

QString kvoMainProgramTrackSubtitle(const KvoMainProgramDraft& draft) {
    if (draft.pickedName && !draft.pickedName->isEmpty()) {
        return *draft.pickedName;
    }
    const QString track = draft.track.trimmed();
    if (!track.isEmpty()) {
        const QStringList parts =
            QString(track).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
        // Backslashes were turned into slashes, so "songs\a.mp3" shows as "a.mp3". A track ending
        // in a slash has an empty last part and is shown whole.
        return parts.last().isEmpty() ? track : parts.last();
    }
    return QStringLiteral("Kein Lied ausgewählt");
}

// The limits belong to the wider layout: 900 gives three columns, 899 and 760 give two, 759 gives
// one.
int kvoTeamEditColumns(double bodyWidth) {
    if (bodyWidth >= 900) {
        return 3;
    }
    return bodyWidth >= 760 ? 2 : 1;
}

// Each arrangement pairs one list of section names per column with one number per column, so both
// must keep the same length. All five sections occur once in each case; a new section has to be
// added to all three.
KvoTeamEditArrangement kvoTeamEditArrangement(double bodyWidth) {
    const QString teamData = QStringLiteral("teamData");
    const QString music = QStringLiteral("music");
    const QString actions = QStringLiteral("actions");
    const QString season = QStringLiteral("season");
    const QString share = QStringLiteral("share");
    switch (kvoTeamEditColumns(bodyWidth)) {
    case 3:
        return {{{teamData, actions}, {music}, {season, share}}, {4, 5, 4}};
    case 2:
        return {{{teamData, actions, season}, {music, share}}, {5, 7}};
    default:
        return {{{teamData, music, actions, season, share}}, {1}};
    }
}

// With three columns the section width plays no part. Otherwise a section 419 wide is stacked and
// gets 112, while one 420 wide gets 124.
int kvoTeamEditQrSize(int columns, double sectionWidth) {
    if (columns >= 3) {
        return 148;
    }
    return kvoTeamEditQrStacked(sectionWidth) ? 112 : 124;
}

bool kvoTeamEditQrStacked(double sectionWidth) {
    return sectionWidth < 420;
}

// A phone 390 wide gives 390 - 16 = 374; a larger viewport 1000 wide leaves 968 and is capped at
// 960. The lower bounds keep the width from going negative and the height from falling under 180.
QSizeF kvoTeamEditDialogSize(const KvoViewport& viewport) {
    const double margin = viewport.isPhone() ? 8 : 16;
    const double width = std::max(0.0, std::min(960.0, viewport.width() - 2 * margin));
    const double height = std::max(180.0, viewport.visibleHeight() - 2 * margin);
    return {width, height};
}

// One trailing slash is removed from the host so that the joined path does not begin with two. A
// plus sign in the id is already escaped when spaces become "+", so the two stay distinct: "a b+c"
// becomes "a+b%2Bc".
QString kvoTeamLink(const QString& hostUrl, const QString& teamId) {
    QString base = hostUrl;
    if (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // A query component: spaces as "+", everything outside the unreserved characters escaped.
    const QByteArray encoded = QUrl::toPercentEncoding(teamId).replace("%20", "+");
    return base + QStringLiteral("/coach/?teamId=") + QString::fromLatin1(encoded);
}

QString kvoSeasonArchiveCountText(int count, bool english) {
    // A negative count reads the same as none.
    if (count <= 0) {
        return tr2(english, "Noch keine Archive", "No archives yet");
    }
    if (count == 1) {
        return tr2(english, "1 Archiv", "1 archive");
    }
    return QString::number(count) + (english ? QStringLiteral(" archives") : QStringLiteral(" Archive"));
}

QString kvoSeasonLabelText(const QString& seasonLabel, bool english) {
    if (!seasonLabel.isEmpty()) {
        return seasonLabel;
    }
    return tr2(english, "Aktuelle Saison", "Current season");
}

QString kvoTeamDeleteWord(bool english) {
    return tr2(english, "Löschen", "Delete");
}

// Surrounding spaces and case do not matter, so " löschen " confirms in German. The word must be
// in the current language: "delete" confirms only in English.
bool kvoTeamDeleteConfirmed(const QString& typed, bool english) {
    return typed.trimmed().toLower() == kvoTeamDeleteWord(english).toLower();
}

// Only a missing value means that there is no backup; 0 is formatted as a real time. The time is
// shown in the local zone, with day, month, hour and minute padded to two digits, so 7:05 reads
// "07:05".
QString kvoBackupFormatDate(std::optional<std::int64_t> millisSinceEpoch) {
    if (!millisSinceEpoch) {
        return QStringLiteral("Noch keine Sicherung");
    }
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(*millisSinceEpoch);
    const QDate date = time.date();
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return two(date.day()) + QLatin1Char('.') + two(date.month()) + QLatin1Char('.') +
           QString::number(date.year()) + QLatin1Char(' ') + two(time.time().hour()) + QLatin1Char(':') +
           two(time.time().minute());
}

// Without info the card shows no date, a count of 0 and a placeholder for the path. The two active
// flags follow different facts: one whether a last time is known, the other whether the count is
// above 0.
KvoBackupCardTexts kvoBackupCardTexts(const std::optional<KvoBackupInfo>& info) {
    KvoBackupCardTexts texts;
    const std::optional<std::int64_t> last = info ? info->lastBackupAt : std::nullopt;
    const int count = info ? info->backupCount : 0;
    texts.lastBackup = QStringLiteral("Letzte Sicherung: ") + kvoBackupFormatDate(last);
    texts.lastBackupActive = last.has_value();
    texts.count = QString::number(count) + QStringLiteral(" Backup-Dateien");
    texts.countActive = count > 0;
    texts.path = info ? info->backupsPath : QStringLiteral("Wird nach dem ersten Speichern angelegt");
    return texts;
}

// A blank query returns the whole list, and matches keep their order. As relativePath is searched
// too, ".mp3" finds files by extension, and "cad" finds every entry built by kvoListCadenzoEntries
// through its "Cadenzo/" prefix.
QList<KvoCadenzoTrackEntry> kvoFilterCadenzoEntries(const QList<KvoCadenzoTrackEntry>& entries,
                                                    const QString& query) {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) {
        return entries;
    }
    QList<KvoCadenzoTrackEntry> matching;
    for (const KvoCadenzoTrackEntry& entry : entries) {
        if (entry.name.toLower().contains(needle) || entry.relativePath.toLower().contains(needle)) {
            matching.append(entry);
        }
    }
    return matching;
}

// Trimming serves only the test for blank; any other path is shown unchanged.
QString kvoTrainingFolderRowPath(const QString& path) {
    return path.trimmed().isEmpty() ? QStringLiteral("Standardordner") : path;
}
