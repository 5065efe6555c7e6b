#pragma once

#include "kvo_remote_mirror.h"
#include "kvo_remote_standalone_snapshot.h"
#include "util/kvo_json.h"
#include "util/kvo_task_chain.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <optional>

class KvoClock;
class KvoHttpClient;
class KvoPreferences;
struct KvoRemoteConnection;

// The questions the standalone copy asks the user; the remote page shows them as dialogs.
class KvoRemoteStandaloneDialogs {
public:
    virtual ~KvoRemoteStandaloneDialogs() = default;
    // The checklist of host teams; the chosen ids, or none when dismissed.
    virtual QCoro::Task<std::optional<QSet<QString>>>
    askStandaloneTeams(KvoTeamList teams, QSet<QString> preselection, QString hostName) = 0;
    // The upload question: true only for "Auf Server übertragen".
    virtual QCoro::Task<bool> askStandaloneUpload(QString title, QString text) = 0;
    // Completes once a question that comes unasked may show: nothing lies over the page (the
    // dialog the coach is answering, a menu card) and the coach has not touched the screen for a
    // moment, so it takes no tap meant for the page. At once without dialogs.
    virtual QCoro::Task<> untilNoDialogShows() { co_return; }
};

// Without dialogs every question is dismissed.
class KvoNoRemoteStandaloneDialogs final : public KvoRemoteStandaloneDialogs {
public:
    QCoro::Task<std::optional<QSet<QString>>> askStandaloneTeams(KvoTeamList, QSet<QString>, QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<bool> askStandaloneUpload(QString, QString) override { co_return false; }
};

// What the standalone copy reads and changes of the remote page.
class KvoRemoteStandaloneHost {
public:
    virtual ~KvoRemoteStandaloneHost() = default;
    virtual bool standaloneMounted() const = 0;
    virtual const KvoRemoteValues& standaloneMirrorValues() const = 0;
    // Server, identity, markers, generation and the connected flag.
    virtual const KvoRemoteConnection& standaloneConnection() const = 0;
    // One GET of /api/teams applied to the mirror; never throws.
    virtual QCoro::Task<> standaloneFetchTeams() = 0;
    virtual void setStandaloneBusy(bool busy) = 0;
    virtual void setStandaloneTeamIds(const QSet<QString>& ids) = 0;
    virtual void showStandaloneNotice(const QString& text) = 0;
    virtual void showStandaloneFailure(const QString& text) = 0;
    virtual KvoRemoteStandaloneDialogs& standaloneDialogs() = 0;
};

// The standalone copy of chosen host teams on the remote device: the automatic snapshot, the
// change tests, the download with its media into the device's library and the upload back. Its
// files live under the data root (library, incoming); its keys in the preferences outlive the page.
// Downloads run one after another; an offer runs once at a time.
class KvoRemoteStandalone : public QObject {
    Q_OBJECT
public:
    KvoRemoteStandalone(KvoRemoteStandaloneHost& host, KvoPreferences& preferences, KvoHttpClient& http,
                        KvoClock& clock, QObject* parent = nullptr);
    ~KvoRemoteStandalone() override;

    bool downloadRunning() const { return m_downloadRunning; }
    bool uploadRunning() const { return m_uploadRunning; }

    // Writes the chosen host teams as the standalone state and their fingerprint in one store write.
    // Unless overDeviceEdits, a stored copy that this device changed (no change marker, teams that
    // differ from the host's) is kept for the upload offer.
    void saveSnapshot(bool overDeviceEdits = false);
    QString storedFingerprint() const;
    std::optional<KvoJson> loadState() const;
    // The download offer's test; fingerprintBefore replaces the stored fingerprint when given.
    bool serverTeamsChanged(const std::optional<QString>& fingerprintBefore = std::nullopt) const;
    bool localDiffersFromServer(const KvoJson& state) const;

    // After a change of the host's teams: offers the download when the chosen teams changed since
    // the fingerprint stored before the poll's own snapshot.
    QCoro::Task<> checkDownloadAfterTeamChange(bool fetchTeams, std::optional<QString> fingerprintBefore);
    // After a connect or switch: the upload offer, else the download offer (not awaited). Both come
    // unasked.
    QCoro::Task<> offerConnectedTransfers();
    // True when it uploaded; a failed upload is shown and answers false.
    QCoro::Task<bool> offerUploadIfNewer();
    // Packs the state with its library media and posts it; throws on failure.
    QCoro::Task<> uploadPackage(KvoJson state);
    // The checklist of host teams, then the download of the choice. Unasked (after a connect or a
    // change of the host's teams) it waits until no other dialog of the page shows.
    QCoro::Task<> offerDownload(bool unasked = false);
    // Never throws; failures are shown.
    QCoro::Task<> downloadPackage(QSet<QString> ids);

private:
    static QCoro::Task<> runDownloadFor(QPointer<KvoRemoteStandalone> self, QStringList ids);
    QCoro::Task<> runDownload(QStringList ids);

    KvoRemoteStandaloneHost& m_host;
    KvoPreferences& m_preferences;
    KvoHttpClient& m_http;
    KvoClock& m_clock;
    KvoTaskChain m_downloads;
    bool m_downloadRunning = false;
    bool m_uploadRunning = false;
    // The connection generation in which the download offer was last shown: a connect does not
    // ask again what its own first poll has already asked.
    std::optional<int> m_downloadAskedInGeneration;
    // The last snapshot's texts: the next one is written into their room.
    KvoStandaloneSnapshotTexts m_snapshotTexts;
};
