/*
 * Turns a team's running season into a ZIP with its media and resets the team, and puts such a
 * season back on request. Both ways pass through _createSeasonArchive, which lets a worker write
 * under a marked name, renames the file and then records it in _seasonArchives, the list kept as
 * JSON in the preferences. A restore archives the current content first, then reads and extracts
 * the chosen ZIP and replaces the team's music. It also stores which references had no file; the
 * next archiving reads that list and the reset clears it. Coroutines hold a copy of m_alive and
 * test it after a wait, because the archiver can be destroyed meanwhile.
 */
#include "kvo_season_archiver.h"

#include "kvo_season_archive_rules.h"
#include "kvo_team_package_reader.h"
#include "kvo_team_package_rules.h"
#include "kvo_worker_task.h"
#include "kvo_zip_archive.h"
#include "store/kvo_library_paths.h"
#include "store/kvo_store_error.h"
#include "util/kvo_event_loop_turn.h"
#include "util/kvo_free_space.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

// Reads what() as UTF-8, so umlauts in the messages come through only when the exception encoded
// them that way.
QString seasonErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Gives the progress display its total. QFileInfo reports size 0 for a file that does not exist,
// so one that vanished after the planning adds nothing.
std::int64_t seasonMediaBytes(const KvoSeasonArchivePlan& plan) {
    std::int64_t total = 0;
    for (const QString& file : plan.mediaFiles) {
        total += QFileInfo(file).size();
    }
    return total;
}

// One JSON object for all teams under a single key, for example {"team-1": ["a.mp3", "b.mp3"]}. A
// team with nothing missing has no entry.
const QString kvoSeasonMissingMediaKey = QStringLiteral("kvo_season_missing_media");

// Team id -> the references missing since its restore; anything unreadable counts as none.
KvoJson readMissingSinceRestore(const KvoPreferences& preferences) {
    const QString text = preferences.getString(kvoSeasonMissingMediaKey).value_or(QString());
    if (text.trimmed().isEmpty()) {
        return KvoJson::object();
    }
    const KvoJsonResult parsed = kvoParseJson(text.toUtf8());
    // A text that parses but is no object, such as [], is replaced by an empty object too, so
    // callers can look up and set string keys without checking the type again.
    return parsed.ok() && parsed.value->is_object() ? *parsed.value : KvoJson::object();
}

// What the restore takes from an archive: the last team.json and the media entries.
struct KvoSeasonArchiveReadout {
    // Stays empty when the archive holds no team.json; restoreFromFile refuses such an archive.
    std::optional<KvoJson> team{};
    QList<KvoTeamPackageMedia> media{};
    std::int64_t mediaBytes = 0;
};

} // namespace

// Only references to the clock, the preferences and the host are stored, so they must outlive the
// archiver. When ownedHost is given, moving the pointer does not move the object behind it, so a
// host reference to that object stays valid.
KvoSeasonArchiver::KvoSeasonArchiver(KvoSeasonArchiverDeps deps, QObject* parent)
    : QObject(parent), m_clock(deps.clock), m_preferences(deps.preferences),
      m_ownedHost(std::move(deps.ownedHost)), m_host(deps.host) {}

// Coroutine frames and the writer hold their own shared copies of both flags, so they can still
// read them once the members are gone.
KvoSeasonArchiver::~KvoSeasonArchiver() {
    *m_alive = false;
    m_writersCancel->store(true);
}

// Uses m_host, so callers test m_alive first. The log line is written even when the page is off
// screen.
void KvoSeasonArchiver::reportFailure(const QString& logPrefix, const QString& snackBarPrefix,
                                      const std::exception& error) {
    m_host.seasonClearProgress();
    m_host.seasonAppendLog(logPrefix + seasonErrorText(error));
    if (m_host.seasonMounted()) {
        m_host.seasonShowSnackBar(snackBarPrefix + seasonErrorText(error));
    }
}

// Callers pass the same epoch and label they gave the team itself, so the event and the stored
// team describe the same season.
void KvoSeasonArchiver::queueSeasonReset(const QString& teamId, double epoch, const QString& label) {
    m_host.seasonQueuePellarEvent(QStringLiteral("team.season.reset"),
                                  KvoJson{{"seasonEpoch", epoch}, {"seasonLabel", kvoToUtf8(label)}}, teamId);
}

// The change marker moves before the push, and the save comes last. If the push throws, the save
// is not reached and the exception goes to the caller.
QCoro::Task<> KvoSeasonArchiver::publishTeams() {
    const std::shared_ptr<bool> alive = m_alive;
    m_host.seasonMarkTeamsChanged();
    QCoro::Task<> pushing = m_host.seasonPushTeams();
    co_await pushing;
    // The push can outlast the archiver, and the save below needs m_host. Callers test their own
    // copy again after this returns.
    if (!*alive) {
        co_return;
    }
    QCoro::Task<> saving = m_host.seasonSaveLocalState();
    co_await saving;
}

QString KvoSeasonArchiver::archivesDir() const {
    return QDir(m_host.seasonDataDir()).filePath(QStringLiteral("season_archives"));
}

// The local calendar date decides, not the UTC one: 22:30 UTC on 30 June is already 1 July at
// UTC+2.
QString KvoSeasonArchiver::_suggestedSeasonLabel() const {
    return kvoSuggestedSeasonLabel(QDateTime::fromMSecsSinceEpoch(m_clock.nowMillis(), Qt::LocalTime).date());
}

QString KvoSeasonArchiver::_suggestedPreviousSeasonLabel() const {
    return kvoSuggestedPreviousSeasonLabel(
        QDateTime::fromMSecsSinceEpoch(m_clock.nowMillis(), Qt::LocalTime).date());
}

QList<KvoSeasonArchive> KvoSeasonArchiver::_seasonArchivesForTeam(const QString& teamId) const {
    return kvoSeasonArchivesForTeam(_seasonArchives, teamId);
}

// Writes the list as it stands in memory, so callers change _seasonArchives first and undo that
// change when this throws. There is no co_await inside, so nothing else can alter the list between
// their change and the write.
QCoro::Task<> KvoSeasonArchiver::_saveSeasonArchiveIndex() {
    KvoJson list = KvoJson::array();
    for (const KvoSeasonArchive& archive : _seasonArchives) {
        list.push_back(archive.toJson());
    }
    if (!m_preferences.setString(QStringLiteral("kvo_season_archives"),
                                 QString::fromUtf8(kvoJsonCompact(list)))) {
        throw KvoStoreError(QStringLiteral("Saisonarchiv-Index konnte nicht gespeichert werden: ") +
                            m_preferences.lastError());
    }
    // Makes the function a coroutine, so the throw above is carried by the task and surfaces at
    // the caller's co_await.
    co_return;
}

// A team without an entry, or with one that is no array, yields an empty list, and elements that
// are not strings are skipped. A damaged entry therefore excuses no missing file when the season
// is closed.
QStringList KvoSeasonArchiver::missingSinceRestore(const QString& teamId) const {
    const KvoJson map = readMissingSinceRestore(m_preferences);
    QStringList references;
    const auto found = map.find(kvoToUtf8(teamId));
    if (found != map.end() && found->is_array()) {
        for (const KvoJson& reference : *found) {
            if (reference.is_string()) {
                references.append(kvoFromUtf8(reference.get<std::string>()));
            }
        }
    }
    return references;
}

// Reads the whole map, changes one team's entry and writes the map back, so the lists of the other
// teams survive.
void KvoSeasonArchiver::rememberMissingSinceRestore(const QString& teamId, const QStringList& references) {
    KvoJson map = readMissingSinceRestore(m_preferences);
    const std::string key = kvoToUtf8(teamId);
    if (references.isEmpty()) {
        // Nothing to remove, so the store is not written at all.
        if (!map.contains(key)) {
            return;
        }
        map.erase(key);
    } else {
        KvoJson list = KvoJson::array();
        for (const QString& reference : references) {
            list.push_back(kvoToUtf8(reference));
        }
        map[key] = std::move(list);
    }
    // Logged instead of thrown because the callers have already replaced the team by now; an
    // exception would skip the reset event and the publishing that must follow.
    if (!m_preferences.setString(kvoSeasonMissingMediaKey, QString::fromUtf8(kvoJsonCompact(map)))) {
        m_host.seasonAppendLog(QStringLiteral("Fehlende Musikdateien des Saisonarchivs konnten nicht "
                                              "gespeichert werden: ") +
                               m_preferences.lastError());
    }
}

// ---- Closing a season ----

QCoro::Task<> KvoSeasonArchiver::_startNewSeason(KvoTeam team) {
    m_host.seasonMarkHostInteraction();
    const bool english = m_host.seasonEnglish();
    // Checked before any dialog opens, so nobody fills in the form only to be refused afterwards.
    if (m_host.seasonPlaybackBusy()) {
        m_host.seasonShowSnackBar(english ? QStringLiteral("Stop the current playback first.")
                                          : QStringLiteral("Bitte zuerst die laufende Wiedergabe beenden."));
        co_return;
    }
    // The team passed in may be an older copy, so the host's present one is looked up by id. If
    // the team no longer exists, nothing happens.
    std::optional<KvoTeam> current;
    for (const KvoTeam& entry : m_host.seasonTeams()) {
        if (entry.id() == team.id()) {
            current = entry;
            break;
        }
    }
    if (!current || !m_host.seasonMounted() || !m_dialogs) {
        co_return;
    }
    // Names the season that is ending: the team's own label if it has one, otherwise the
    // suggestion for the previous season. The suggestion for the season that begins is passed
    // separately below.
    const QString archiveLabel =
        current->seasonLabel().isEmpty() ? _suggestedPreviousSeasonLabel() : current->seasonLabel();
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<KvoSeasonChangeResult>> asking =
        m_dialogs->confirmNewSeason(*current, archiveLabel, _suggestedSeasonLabel());
    const std::optional<KvoSeasonChangeResult> result = co_await asking;
    // The dialog may stay open for a long time, so three things are checked: the archiver still
    // exists, the dialog was not dismissed, and the page is still mounted. The order matters,
    // since m_host may be used only after the first check.
    if (!*alive || !result || !m_host.seasonMounted()) {
        co_return;
    }
    // The empty source name marks this as a local change, and the true has the reset queued for
    // the peers.
    QCoro::Task<> archiving = _archiveAndResetSeason(*current, true, result->newSeasonLabel, nowSeconds(),
                                                     result->archiveLabel, std::nullopt);
    co_await archiving;
}

// The archive is written before the team is touched. A throw from _createSeasonArchive jumps over
// the reset, so the team keeps its music when archiving fails.
QCoro::Task<> KvoSeasonArchiver::_archiveAndResetSeason(KvoTeam team, bool emitEvent, QString newSeasonLabel,
                                                        double newSeasonEpoch,
                                                        std::optional<QString> archiveLabel,
                                                        std::optional<QString> sourceName) {
    const std::shared_ptr<bool> alive = m_alive;
    const bool english = m_host.seasonEnglish();
    try {
        QString label = archiveLabel ? archiveLabel->trimmed() : QString();
        // A label of blanks counts like none. With "  " passed in and "2023/24" on the team, the
        // archive is called "2023/24"; if the team has no label either, the suggested previous one
        // is used.
        if (label.isEmpty()) {
            label = team.seasonLabel().isEmpty() ? _suggestedPreviousSeasonLabel() : team.seasonLabel();
        }
        QCoro::Task<std::optional<KvoSeasonArchive>> creating =
            _createSeasonArchive(team, label, sourceName.has_value());
        // An empty result is no failure: the team had no season content. The reset still goes
        // ahead, and only the wording of the notices differs.
        const std::optional<KvoSeasonArchive> archive = co_await creating;
        if (!*alive || !m_host.seasonMounted()) {
            co_return;
        }
        const bool local = !sourceName.has_value();
        const std::optional<double> localMarker =
            local ? std::optional<double>(nowSeconds()) : std::optional<double>();
        // The team as it stands now is reset, so what changed during the writing is kept.
        m_host.seasonReplaceTeam(team.id(), [&](const KvoTeam& current) {
            return kvoSeasonResetTeam(current, newSeasonEpoch, newSeasonLabel,
                                      local ? localMarker : current.teamModified());
        });
        // The new season holds no music yet: nothing of the restored one is missing any more.
        rememberMissingSinceRestore(team.id(), {});
        if (!local) {
            const QString message =
                archive
                    ? QStringLiteral("Das bisherige Lied und die Cuts von „") + team.name() +
                          QStringLiteral("“ wurden archiviert. Das Team verwendet jetzt den Stand „") +
                          newSeasonLabel + QStringLiteral("“ von ") + *sourceName + QLatin1Char('.')
                    : QStringLiteral("„") + team.name() + QStringLiteral("“ verwendet jetzt den Stand „") +
                          newSeasonLabel + QStringLiteral("“ von ") + *sourceName + QLatin1Char('.');
            m_host.seasonAddPellarInfoNotice(KvoJson{
                {"kind", "info"}, {"title", "Altes Lied archiviert"}, {"message", kvoToUtf8(message)}});
        }
        // Queued after the team is replaced and before publishing, because publishTeams can
        // suspend and the archiver may be gone when it returns.
        if (emitEvent) {
            queueSeasonReset(team.id(), newSeasonEpoch, newSeasonLabel);
        }
        QCoro::Task<> publishing = publishTeams();
        co_await publishing;
        if (!*alive) {
            co_return;
        }
        // A peer-driven change leaves its info notice instead.
        if (local) {
            m_host.seasonShowSuccessNotice(archive
                                               ? (english ? QStringLiteral("Season archived")
                                                          : QStringLiteral("Saison wurde archiviert"))
                                               : (english ? QStringLiteral("New season started")
                                                          : QStringLiteral("Neue Saison wurde gestartet")));
        }
    } catch (const std::exception& error) {
        // A std::exception that arrives after the archiver is gone ends here without a report,
        // since reportFailure needs m_host.
        if (*alive) {
            reportFailure(QStringLiteral("Saison konnte nicht archiviert werden: "),
                          english ? QStringLiteral("Season archive failed: ")
                                  : QStringLiteral("Saisonarchiv fehlgeschlagen: "),
                          error);
        }
    }
}

// Plans the media, writes the ZIP on a worker under a marked name, renames it to its final name
// and only then adds it to the index. Each failing step removes the file it was working on, so a
// listed entry stands for a finished archive.
QCoro::Task<std::optional<KvoSeasonArchive>>
KvoSeasonArchiver::_createSeasonArchive(KvoTeam team, QString archiveLabel, bool allowMissingMedia) {
    // Returns before the folder is created or a name is chosen, so an empty team leaves no trace
    // on disk.
    if (!kvoTeamHasSeasonContent(team)) {
        co_return std::nullopt;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // Read once and used for the file name, the archive id and the facts in the manifest, so all
    // three carry the same moment.
    const std::int64_t micros = m_clock.nowMicros();
    const QString folder = kvoSeasonArchiveTeamFolder(archivesDir(), team.id());
    // mkpath also succeeds when the folder already exists, so this throws only when it really
    // cannot be made.
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
    // Never over an earlier archive of the same second.
    const QString path =
        kvoUniqueFileInDirectory(folder, kvoSeasonArchiveFileName(team.name(), archiveLabel, micros));
    // Until the index lists it, the archive carries the mark of an unfinished file: one that a quit
    // or a kill left before that is removed at once or by the next start.
    const QString partial = kvoReserveMarkedName(path);
    // The resolver asks the host for the file behind each reference. The plan then separates the
    // files to pack from the references that have none.
    const KvoSeasonArchivePlan plan = kvoPlanSeasonArchive(
        team, [this](const QString& reference) { return m_host.seasonResolveLibraryFile(reference); });
    // Every file that is there goes into the archive; a reference whose file was missing already
    // when the season was restored is listed under "missing" like any other, and stops nothing.
    const QStringList blocking = kvoSeasonBlockingMissing(plan.missing, missingSinceRestore(team.id()));
    // If a.mp3 and b.mp3 are missing and a.mp3 was already missing at the last restore, only b.mp3
    // blocks and the message counts 1. With allowMissingMedia set, neither stops the archive.
    if (!blocking.isEmpty() && !allowMissingMedia) {
        throw KvoStoreError(kvoSeasonMissingMediaMessage(static_cast<int>(blocking.size())));
    }
    const KvoSeasonArchiveFacts facts{kvoSeasonArchiveId(team.id(), micros), archiveLabel, micros};
    // Built here, before the worker starts, so the job gets finished copies and never reads the
    // team or the host from another thread.
    const QList<KvoZipWriteEntry> entries =
        kvoSeasonArchiveEntries(kvoSeasonArchiveManifest(team, plan, facts), plan);
    m_host.seasonShowProgress(QStringLiteral("Saisonarchiv wird erstellt"), 0.05);
    const std::int64_t mediaBytes = seasonMediaBytes(plan);
    // Shared with the writer, which may go on after this archiver and this frame are gone.
    auto progress = std::make_shared<KvoByteProgress>(mediaBytes, this, [this](double fraction) {
        // Packing the media takes the bar from 0.08 to 0.95: half of the bytes give 0.08 + 0.87 *
        // 0.5 = 0.515. The rest stays free for the rename and the index.
        m_host.seasonShowProgress(QStringLiteral("Lieder werden archiviert"), 0.08 + 0.87 * fraction);
    });
    // A copy of the shared pointer, so the flag the writer polls through a raw pointer stays valid
    // after the archiver is destroyed.
    const std::shared_ptr<std::atomic<bool>> cancel = m_writersCancel;
    try {
        // Captures values and shared pointers only, never this, because the job may run on after
        // the archiver is gone.
        std::function<bool()> job = [partial, entries, progress, cancel]() {
            kvoWriteZipFile(
                partial, entries, [&progress](std::int64_t bytes) { progress->add(bytes); }, cancel.get());
            // Asked to end after its last chunk: the archive will never be listed.
            if (cancel->load()) {
                QFile::remove(partial);
                throw KvoStoreError(QStringLiteral("ZIP-Datei wurde abgebrochen: ") + partial);
            }
            // The value carries no meaning; failures leave the job as exceptions, and the awaiting
            // code ignores the result.
            return true;
        };
        QCoro::Task<bool> writing = kvoRunOnWorker<bool>(*this, std::move(job));
        co_await writing;
    } catch (const KvoContextEnded&) {
        // The archiver is gone: its writer ends at its next chunk and removes what it wrote when it
        // was asked to end after its last one; an archive it finished before that goes here.
        cancel->store(true);
        QFile::remove(partial);
        throw;
    } catch (...) {
        // The writer leaves nothing behind; a file under the mark now could only be a stale one.
        QFile::remove(partial);
        // The exception is passed on in either case; only the progress display needs a living
        // archiver.
        if (*alive) {
            m_host.seasonClearProgress();
        }
        throw;
    }
    // The writer can finish normally although the archiver has ended meanwhile. No index will list
    // this file, so it is removed under its marked name and never gets the final one.
    if (!*alive) {
        QFile::remove(partial);
        co_return std::nullopt;
    }
    m_host.seasonClearProgress();
    // Both names lie in the same folder, and the final name appears only once the ZIP is complete.
    // encodeName turns the QString into the bytes the C function expects for a file name.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        // errno has to be read before the remove below, which may overwrite it.
        const QString reason = qt_error_string(errno);
        QFile::remove(partial);
        throw KvoStoreError(QStringLiteral("ZIP-Datei konnte nicht geschrieben werden: ") + path +
                            QStringLiteral(" (") + reason + QLatin1Char(')'));
    }
    // The absolute path is stored so that restore and delete find the file whatever the working
    // directory is.
    const KvoSeasonArchive entry =
        kvoSeasonArchiveIndexEntry(team, facts, QFileInfo(path).absoluteFilePath());
    // Appended before saving, because _saveSeasonArchiveIndex writes what is in the list.
    _seasonArchives.append(entry);
    try {
        QCoro::Task<> saving = _saveSeasonArchiveIndex();
        co_await saving;
    } catch (...) {
        // An archive no index lists would never be seen again.
        if (*alive) {
            // The last element is the one appended above, since the save does not suspend and
            // nothing could be added in between.
            _seasonArchives.removeLast();
        }
        QFile::remove(path);
        throw;
    }
    m_host.seasonAppendLog(QStringLiteral("Saison archiviert: ") + team.name() + QStringLiteral(" / ") +
                           archiveLabel + QStringLiteral(" -> ") + entry.filePath());
    co_return entry;
}

// ---- History, restore and delete ----

QCoro::Task<> KvoSeasonArchiver::_showSeasonHistory(KvoTeam team) {
    if (!m_host.seasonMounted() || !m_dialogs) {
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // The dialog may call this after the archiver is gone, so the shared flag is tested before
    // this is used. The captures are read only before the first co_await, so a suspended delete
    // does not depend on the closure still existing.
    KvoSeasonArchiveDelete deleteArchive = [this, alive](KvoSeasonArchive archive,
                                                         QObject* context) -> QCoro::Task<bool> {
        if (!*alive) {
            co_return false;
        }
        QCoro::Task<bool> deleting = _deleteSeasonArchive(std::move(archive), context);
        co_return co_await deleting;
    };
    // Deletes run through the callback while the dialog is open. What comes back is the archive
    // chosen for a restore, or nothing when the dialog was closed.
    QCoro::Task<std::optional<KvoSeasonArchive>> showing =
        m_dialogs->showHistory(team, _seasonArchivesForTeam(team.id()), std::move(deleteArchive));
    const std::optional<KvoSeasonArchive> chosen = co_await showing;
    if (!*alive || !chosen || !m_host.seasonMounted()) {
        co_return;
    }
    QCoro::Task<> restoring = _restoreSeasonArchive(*chosen);
    co_await restoring;
}

QCoro::Task<> KvoSeasonArchiver::_restoreSeasonArchive(KvoSeasonArchive archive) {
    const std::shared_ptr<bool> alive = m_alive;
    const bool english = m_host.seasonEnglish();
    m_host.seasonAppendLog(QStringLiteral("Saisonarchiv-Wiederherstellung angefordert: ") +
                           archive.teamName() + QStringLiteral(" / ") + archive.label());
    // The archive stores only the team's id, so the present team is looked up. Without it there is
    // nothing to restore into, and the music is not attached to any other team.
    std::optional<KvoTeam> team;
    for (const KvoTeam& entry : m_host.seasonTeams()) {
        if (entry.id() == archive.teamId()) {
            team = entry;
            break;
        }
    }
    if (!team || !m_host.seasonMounted()) {
        m_host.seasonAppendLog(QStringLiteral("Saisonarchiv-Wiederherstellung abgebrochen: Team ") +
                               archive.teamId() + QStringLiteral(" fehlt"));
        co_return;
    }
    // Stays false without dialogs, so a restore never runs unasked; it ends below as not
    // confirmed.
    bool confirmed = false;
    if (m_dialogs) {
        QCoro::Task<bool> asking = m_dialogs->confirmRestore(archive);
        confirmed = co_await asking;
    }
    // Kept apart from the next check because that one logs through m_host, which must not be
    // touched once the archiver is gone.
    if (!*alive) {
        co_return;
    }
    if (!confirmed || !m_host.seasonMounted()) {
        m_host.seasonAppendLog(QStringLiteral("Saisonarchiv-Wiederherstellung nicht bestätigt"));
        co_return;
    }
    try {
        QCoro::Task<> restoring = restoreFromFile(archive, *team);
        co_await restoring;
    } catch (const std::exception& error) {
        if (*alive) {
            reportFailure(QStringLiteral("Saisonarchiv konnte nicht wiederhergestellt werden: "),
                          english ? QStringLiteral("Restore failed: ")
                                  : QStringLiteral("Wiederherstellung fehlgeschlagen: "),
                          error);
        }
    }
}

// Two worker jobs do the slow part: the first scans the ZIP and reads team.json, the second
// extracts the media. The team is replaced only after both have succeeded, so a throw before that
// leaves it with its present music.
QCoro::Task<> KvoSeasonArchiver::restoreFromFile(KvoSeasonArchive archive, KvoTeam team) {
    const std::shared_ptr<bool> alive = m_alive;
    const bool english = m_host.seasonEnglish();
    // Secures the present season before anything is replaced. The false means that a newly missing
    // file throws here and stops the whole restore.
    if (kvoTeamHasSeasonContent(team)) {
        const QString label = team.seasonLabel().isEmpty() ? _suggestedSeasonLabel() : team.seasonLabel();
        QCoro::Task<std::optional<KvoSeasonArchive>> preArchiving = _createSeasonArchive(team, label, false);
        co_await preArchiving;
        if (!*alive) {
            co_return;
        }
    }
    const QString file = archive.filePath();
    // isFile is false for a missing path and also for a folder, so neither reaches the ZIP reader.
    if (!QFileInfo(file).isFile()) {
        throw KvoStoreError(QStringLiteral("Archivdatei wurde nicht gefunden"));
    }
    const QString libraryRoot = m_host.seasonLibraryRoot();
    const std::int64_t freeBytes = kvoFreeBytesOf(libraryRoot);
    // A shared slot that the first job fills and the second one reads from, so the ZIP is opened
    // once. Each job holds its own reference, which keeps the reader alive if this frame is
    // destroyed while a job runs.
    auto reader = std::make_shared<std::unique_ptr<KvoZipReader>>();
    std::function<KvoSeasonArchiveReadout()> readJob = [file, reader, freeBytes]() {
        *reader = std::make_unique<KvoZipReader>(file);
        KvoZipReader& zip = **reader;
        const KvoTeamPackageLimits limits;
        KvoSeasonArchiveReadout readout;
        KvoLibraryArchiveMedia media = kvoScanLibraryArchive(
            zip, limits, freeBytes, [&](const QString& name, const KvoZipEntryInfo& entry) {
                // Parsed during the scan, under the same limits as the rest. Each further entry of
                // this name overwrites the previous value.
                if (name == QStringLiteral("team.json")) {
                    KvoJson value = kvoReadZipJsonEntry(zip, entry, limits);
                    // Valid JSON such as [] or 5 is refused as well, because KvoTeam::fromJson
                    // below is to be given an object.
                    if (!value.is_object()) {
                        throw KvoStoreError(QStringLiteral("team.json ist kein JSON-Objekt"));
                    }
                    readout.team = std::move(value);
                }
            });
        readout.media = std::move(media.media);
        readout.mediaBytes = media.mediaBytes;
        return readout;
    };
    QCoro::Task<KvoSeasonArchiveReadout> reading =
        kvoRunOnWorker<KvoSeasonArchiveReadout>(*this, std::move(readJob));
    // A throw inside the job, such as for a damaged team.json, surfaces here, before any media
    // file is extracted.
    const KvoSeasonArchiveReadout readout = co_await reading;
    if (!*alive) {
        co_return;
    }
    const std::int64_t mediaBytes = readout.mediaBytes;
    // Shared with the job, which may go on after this archiver and this frame are gone.
    auto progress = std::make_shared<KvoByteProgress>(mediaBytes, this, [this](double fraction) {
        m_host.seasonShowProgress(QStringLiteral("Saisonarchiv wird wiederhergestellt"), fraction);
    });
    const QList<KvoTeamPackageMedia> media = readout.media;
    // A file already in the library stays: another team may play it. The archive's file goes
    // beside it under a free name unless it holds the same bytes.
    std::function<KvoExtractedMedia()> extractJob = [reader, media, libraryRoot, progress]() {
        return kvoExtractTeamPackageMedia(
            **reader, media, libraryRoot, [&progress](std::int64_t bytes) { progress->add(bytes); },
            KvoLibraryFileClash::KeepOther);
    };
    QCoro::Task<KvoExtractedMedia> extracting =
        kvoRunOnWorker<KvoExtractedMedia>(*this, std::move(extractJob));
    const KvoExtractedMedia extracted = co_await extracting;
    // The job may have put the files into the library already; without the archiver no team is
    // changed to use them.
    if (!*alive) {
        co_return;
    }
    m_host.seasonClearProgress();
    if (!readout.team) {
        throw KvoStoreError(QStringLiteral("Teamdaten fehlen im Saisonarchiv"));
    }
    KvoJson teamJson = *readout.team;
    // When the library already has a song.mp3 with other content, the archive's copy gets a free
    // name. The references are rewritten before the team is built from the JSON, or the restored
    // team would play the library's file.
    if (!extracted.movedTo.isEmpty()) {
        teamJson = rewriteTeamPackageMediaReferences(teamJson, extracted.movedTo);
        m_host.seasonAppendLog(QStringLiteral("Saisonarchiv: ") + QString::number(extracted.movedTo.size()) +
                               QStringLiteral(" Dateien unter freiem Namen abgelegt, vorhandene bleiben"));
    }
    const KvoTeam archived = KvoTeam::fromJson(teamJson);
    const double epoch = nowSeconds();
    const QString label = kvoRestoredSeasonLabel(archive.label(), english);
    const double modified = nowSeconds();
    // Filled by the callback below, so that the later steps work with exactly the team the host
    // received.
    std::optional<KvoTeam> restored;
    // The team as it stands now keeps its id, name and settings; the archive gives the music.
    m_host.seasonReplaceTeam(team.id(), [&](const KvoTeam& current) {
        restored = kvoRestoredSeasonTeam(current, archived, epoch, label, modified);
        return *restored;
    });
    // The callback did not run, so no team was replaced. The copy handed in stands in for it,
    // because the steps below read restored without testing it.
    if (!restored) {
        restored = kvoRestoredSeasonTeam(team, archived, epoch, label, modified);
    }
    // The references whose file neither the archive nor the library had: named, and kept (a stick
    // plugged in later still plays), without stopping the team's next restore or new season.
    const KvoSeasonTrackResolver resolve = [this](const QString& reference) {
        return m_host.seasonResolveLibraryFile(reference);
    };
    // The plan is used only for its list of missing references here; no archive is written.
    const QStringList missing = kvoPlanSeasonArchive(*restored, resolve).missing;
    // Called for an empty list too, which removes what an earlier restore left for this team.
    rememberMissingSinceRestore(team.id(), missing);
    if (!missing.isEmpty()) {
        m_host.seasonAppendLog(QStringLiteral("Saisonarchiv: ") + QString::number(missing.size()) +
                               QStringLiteral(" Musikdatei(en) fehlen im Archiv: ") +
                               missing.join(QStringLiteral(", ")));
    }
    // The reset is queued ahead of the cuts, so the events describe a fresh season first and then
    // its content.
    queueSeasonReset(team.id(), epoch, label);
    const KvoSegmentList& cuts = restored->segments();
    // Each cut is sent with its position in the list: three cuts go out with the indexes 0, 1 and
    // 2.
    for (int index = 0; index < cuts.size(); ++index) {
        m_host.seasonQueueCutUpsert(*restored, cuts[index], index);
    }
    QCoro::Task<> publishing = publishTeams();
    co_await publishing;
    if (!*alive) {
        co_return;
    }
    m_host.seasonAppendLog(QStringLiteral("Saisonarchiv wiederhergestellt: ") + archive.teamName() +
                           QStringLiteral(" / ") + archive.label());
    m_host.seasonShowSuccessNotice(
        archive.label() +
        (english ? QStringLiteral(" was restored") : QStringLiteral(" wurde wiederhergestellt")) +
        kvoRestoreMissingMediaNote(missing, english));
}

// Returns true only when the file is gone and the saved index no longer lists it; the history
// dialog removes its row on that answer. Dismissal, refusal and failure all give false.
QCoro::Task<bool> KvoSeasonArchiver::_deleteSeasonArchive(KvoSeasonArchive archive, QObject* context) {
    const std::shared_ptr<bool> alive = m_alive;
    const bool english = m_host.seasonEnglish();
    if (!m_dialogs) {
        co_return false;
    }
    QCoro::Task<bool> asking = m_dialogs->confirmDelete(archive, context);
    const bool confirmed = co_await asking;
    if (!*alive || !confirmed) {
        co_return false;
    }
    // Kept for the rollback, since removing the entry and saving the list are separate steps and
    // the second can fail.
    const QList<KvoSeasonArchive> before = _seasonArchives;
    try {
        const QString file = archive.filePath();
        // A file that no longer exists counts as deleted, so the entry of a vanished archive can
        // still be taken off the list.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            throw KvoStoreError(QStringLiteral("Datei konnte nicht gelöscht werden: ") + file);
        }
        _seasonArchives.removeIf([&](const KvoSeasonArchive& entry) { return entry.id() == archive.id(); });
        QCoro::Task<> saving = _saveSeasonArchiveIndex();
        co_await saving;
    } catch (const std::exception& error) {
        if (!*alive) {
            co_return false;
        }
        // Brings the entry back when only the save failed. The file may be gone by then, but a
        // second attempt passes the exists check above and simply tries the index again.
        _seasonArchives = before;
        m_host.seasonAppendLog(QStringLiteral("Saisonarchiv konnte nicht gelöscht werden: ") +
                               seasonErrorText(error));
        if (m_host.seasonMounted()) {
            m_host.seasonShowSnackBar((english ? QStringLiteral("Archive could not be deleted: ")
                                               : QStringLiteral("Archiv konnte nicht gelöscht werden: ")) +
                                      seasonErrorText(error));
        }
        co_return false;
    }
    m_host.seasonAppendLog(QStringLiteral("Saisonarchiv gelöscht: ") + archive.teamName() +
                           QStringLiteral(" / ") + archive.label());
    if (m_host.seasonMounted()) {
        m_host.seasonShowSuccessNotice(
            archive.label() + (english ? QStringLiteral(" was deleted") : QStringLiteral(" wurde gelöscht")));
    }
    co_return true;
}
