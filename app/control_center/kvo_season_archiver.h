#pragma once

#include "kvo_season_archive_host.h"
#include "kvo_season_dialogs.h"
#include "model/kvo_season_archive.h"
#include "model/kvo_team.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>

struct KvoSeasonArchiverDeps {
    KvoClock& clock;
    KvoPreferences& preferences;
    KvoSeasonArchiveHost& host;
    // The host's owner when the archiver keeps it (the page's adapter), so the page keeps one member.
    std::unique_ptr<KvoSeasonArchiveHost> ownedHost{};
};

// Season archives of the desktop host: closing a team's season into a ZIP under
// data/season_archives, the index of every archive, the history with restore and delete. Owned by
// the page, which forwards the calls of its views and loads the index with its settings.
// Operations keep the names the page's callers know.
class KvoSeasonArchiver : public QObject {
    Q_OBJECT
public:
    explicit KvoSeasonArchiver(KvoSeasonArchiverDeps deps, QObject* parent = nullptr);
    ~KvoSeasonArchiver() override;

    // The dialogs; without them every dialog ends as if dismissed. Not owned.
    void setDialogs(KvoSeasonDialogs* dialogs) { m_dialogs = dialogs; }

    // ---- Closing a season ----
    QCoro::Task<> _startNewSeason(KvoTeam team);
    // Local (no sourceName): missing media refuse, the marker moves, a success notice. From a peer
    // (sourceName given): missing media are listed, the marker stays, a Pellar info notice.
    QCoro::Task<> _archiveAndResetSeason(KvoTeam team, bool emitEvent, QString newSeasonLabel,
                                         double newSeasonEpoch,
                                         std::optional<QString> archiveLabel = std::nullopt,
                                         std::optional<QString> sourceName = std::nullopt);
    // Writes the ZIP and its index entry; none when the team has no season content. Throws on
    // every failure; a failed write leaves neither file nor entry.
    QCoro::Task<std::optional<KvoSeasonArchive>> _createSeasonArchive(KvoTeam team, QString archiveLabel,
                                                                      bool allowMissingMedia = false);
    // Writes the whole index to kvo_season_archives; throws when the store refuses it.
    QCoro::Task<> _saveSeasonArchiveIndex();
    QList<KvoSeasonArchive> _seasonArchivesForTeam(const QString& teamId) const;
    QString _suggestedSeasonLabel() const;
    QString _suggestedPreviousSeasonLabel() const;

    // ---- History, restore and delete ----
    QCoro::Task<> _showSeasonHistory(KvoTeam team);
    QCoro::Task<> _restoreSeasonArchive(KvoSeasonArchive archive);
    QCoro::Task<bool> _deleteSeasonArchive(KvoSeasonArchive archive, QObject* context);

    // Every archive of every team in the order they were made.
    QList<KvoSeasonArchive> _seasonArchives{};

private:
    // The archive folder under the data folder.
    QString archivesDir() const;
    // Now in seconds with millisecond resolution.
    double nowSeconds() const { return m_clock.nowSeconds(); }
    // Clears the progress, logs the failure and, while on screen, shows it in a snack bar.
    void reportFailure(const QString& logPrefix, const QString& snackBarPrefix, const std::exception& error);
    // "team.season.reset" for the team's peers.
    void queueSeasonReset(const QString& teamId, double epoch, const QString& label);
    // Moves the change markers with the teams, publishes the teams and saves with a timestamped backup.
    QCoro::Task<> publishTeams();
    // The restore's steps from the pre-archive on; throws on every failure.
    QCoro::Task<> restoreFromFile(KvoSeasonArchive archive, KvoTeam team);
    // The references of the team whose files were missing already when its season was restored
    // (kept in kvo_season_missing_media until its next restore or new season): they do not stop
    // the closing of that season.
    QStringList missingSinceRestore(const QString& teamId) const;
    // Replaces the team's list; an empty one removes it. A refusing store is logged.
    void rememberMissingSinceRestore(const QString& teamId, const QStringList& references);

    KvoClock& m_clock;
    KvoPreferences& m_preferences;
    std::unique_ptr<KvoSeasonArchiveHost> m_ownedHost;
    KvoSeasonArchiveHost& m_host;
    KvoSeasonDialogs* m_dialogs = nullptr;
    // False from the start of the destructor: a coroutine that resumes then changes nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Set by the destructor: an archive still being written ends at its next chunk (the writers
    // share it), so a quit does not wait for it.
    std::shared_ptr<std::atomic<bool>> m_writersCancel = std::make_shared<std::atomic<bool>>(false);
};
