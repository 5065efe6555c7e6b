/*
 * Keeps a copy of the host's teams on this device and moves teams between the two in either
 * direction. The copy, its fingerprint and the chosen team ids live in the preferences;
 * saveSnapshot refreshes the first two from the mirror's confirmed teams, and the change tests
 * compare them with that mirror. The offers run these tests, ask the coach through the host's
 * dialogs and then send a zip package or queue a download and import. After a connect the upload
 * comes first, and a download is offered if nothing was uploaded. Members are used after a wait
 * once a QPointer shows the object still exists.
 */
#include "kvo_remote_standalone.h"

#include "control_center/kvo_team_package_download.h"
#include "control_center/kvo_worker_task.h"
#include "kvo_remote_connector.h"
#include "kvo_remote_identity.h"
#include "kvo_remote_server_uri.h"
#include "kvo_remote_standalone_package.h"
#include "kvo_remote_standalone_snapshot.h"
#include "kvo_upload_staging.h"
#include "model/kvo_team_id.h"
#include "model/kvo_team_modified_marker.h"
#include "server/kvo_display_name.h"
#include "store/kvo_paths.h"
#include "store/kvo_preferences.h"
#include "store/kvo_store_error.h"
#include "util/kvo_clock.h"
#include "util/kvo_event_loop_turn.h"
#include "util/kvo_free_space.h"
#include "util/kvo_http_client.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"
#include "util/kvo_random.h"
#include "util/kvo_task_failure.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace {

QString standaloneKey(const char* key) {
    return QString::fromLatin1(key);
}

QString standaloneLibraryRoot() {
    return kvoDataRoot() + QStringLiteral("/library");
}

QString standaloneErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Runs the download offer nobody awaits; a failure is logged.
QCoro::Task<> runStandaloneOfferUnawaited(QCoro::Task<> task) {
    // The task is a parameter taken by value, so this frame owns it to its end. A null text means
    // success; an empty but non-null one is still logged as a failure.
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull()) {
        qWarning("Korvanto: Standalone-Angebot fehlgeschlagen: %s", qPrintable(failure));
    }
}

} // namespace

// Host, preferences, HTTP client and clock are held as references and must outlive this object.
KvoRemoteStandalone::KvoRemoteStandalone(KvoRemoteStandaloneHost& host, KvoPreferences& preferences,
                                         KvoHttpClient& http, KvoClock& clock, QObject* parent)
    : QObject(parent), m_host(host), m_preferences(preferences), m_http(http), m_clock(clock) {}

KvoRemoteStandalone::~KvoRemoteStandalone() = default;

// ---- Snapshot and change tests ----

void KvoRemoteStandalone::saveSnapshot(bool overDeviceEdits) {
    // The host's teams: an edit made here that the host has not confirmed yet is not stored.
    const KvoRemoteValues& values = m_host.standaloneMirrorValues();
    // Without confirmed teams the copy on the device stays as it is, so an empty mirror does not
    // wipe it.
    if (values.confirmedTeams.isEmpty()) {
        return;
    }
    // runDownload passes true right after it has stored an import, because that text is meant to
    // be replaced by the host's teams.
    if (!overDeviceEdits) {
        // A copy without a change marker that differs from the host was changed on this device
        // (the player saves its state there): it waits for the upload offer instead of being
        // overwritten by the host's teams.
        // The copy this device stored last and nothing changed since: its marker is known
        // without reading the copy again.
        const std::optional<std::string_view> storedText =
            m_preferences.getUtf8(standaloneKey(kvoLocalPlayerStateKey));
        // Equal texts mean that the stored copy is still the one this object wrote; the cached
        // marker then holds for it.
        const bool ownLastCopy =
            storedText && !m_snapshotTexts.state.empty() && *storedText == m_snapshotTexts.state;
        if (!ownLastCopy || m_snapshotTexts.marker <= 0) {
            const std::optional<KvoJson> stored = loadState();
            // A copy with marker 0 and other teams than the host's is left alone here. One with
            // marker 1700, or with the same teams, goes on and may be overwritten.
            if (stored && kvoRemoteStateMarker(*stored) <= 0 && localDiffersFromServer(*stored)) {
                return;
            }
        }
    }
    const std::optional<QSet<QString>> selection = kvoStandaloneSelection(
        m_preferences.getStringList(standaloneKey(kvoRemoteStandaloneTeamIdsKey)));
    // Without a selection, or when it leaves no team, the earlier copy stays untouched.
    if (!selection) {
        return;
    }
    const KvoTeamList chosen = kvoTeamsForDeviceSelection(values.confirmedTeams, selection);
    if (chosen.isEmpty()) {
        return;
    }
    const KvoRemoteConnection& connection = m_host.standaloneConnection();
    // The mirror takes the snapshot while it applies a document, before the poll records the
    // document's team marker; the marker of that document is the one the snapshot belongs to.
    const double teamsTs = connection.snapshotTeamsTs > 0 ? connection.snapshotTeamsTs : connection.lastTeamsTs;
    // A snapshot marker of 200 goes before a last marker of 150; with the snapshot marker at 0,
    // the 150 is written.
    kvoWriteStandaloneSnapshotTexts(m_snapshotTexts, chosen, values, connection.lastServerTs, teamsTs);
    // State and fingerprint go in one call, since serverTeamsChanged reads them together and must
    // not meet a new state with an old fingerprint.
    if (!m_preferences.setUtf8Strings(
            {{standaloneKey(kvoLocalPlayerStateKey), m_snapshotTexts.state},
             {standaloneKey(kvoStandaloneFingerprintKey), m_snapshotTexts.fingerprint}})) {
        throw KvoStoreError(m_preferences.lastError());
    }
}

QString KvoRemoteStandalone::storedFingerprint() const {
    return m_preferences.getString(standaloneKey(kvoStandaloneFingerprintKey)).value_or(QString());
}

std::optional<KvoJson> KvoRemoteStandalone::loadState() const {
    return kvoDecodeStandaloneState(m_preferences.getUtf8(standaloneKey(kvoLocalPlayerStateKey)));
}

// A caller can hand in a fingerprint it read earlier, because saveSnapshot may have replaced the
// stored one by the time this runs. With none given, the stored one counts.
bool KvoRemoteStandalone::serverTeamsChanged(const std::optional<QString>& fingerprintBefore) const {
    return kvoServerTeamsChangedForStandalone(
        m_host.standaloneMirrorValues().confirmedTeams, loadState(),
        m_preferences.getStringList(standaloneKey(kvoRemoteStandaloneTeamIdsKey)),
        fingerprintBefore.value_or(storedFingerprint()));
}

// Compares with the confirmed teams, not with the mirror's teams list, so an edit the host has not
// confirmed is not taken for the host's state.
bool KvoRemoteStandalone::localDiffersFromServer(const KvoJson& state) const {
    return kvoLocalStandaloneDiffersFromServer(state, m_host.standaloneMirrorValues().confirmedTeams);
}

// ---- Offers ----

QCoro::Task<> KvoRemoteStandalone::checkDownloadAfterTeamChange(bool fetchTeams,
                                                               std::optional<QString> fingerprintBefore) {
    QPointer<KvoRemoteStandalone> self(this);
    // Kept to notice a change of connection during the fetch: if the number differs afterwards,
    // this call belongs to an earlier connection and makes no offer.
    const int generation = m_host.standaloneConnection().connectionGeneration;
    if (fetchTeams) {
        co_await m_host.standaloneFetchTeams();
    }
    if (!self || !m_host.standaloneMounted() || m_host.standaloneConnection().connectionGeneration != generation ||
        !m_host.standaloneConnection().connected || m_host.standaloneMirrorValues().teams.isEmpty()) {
        co_return;
    }
    if (serverTeamsChanged(fingerprintBefore)) {
        co_await offerDownload(true);
    }
}

// The upload is offered before the download, so that changes made on the device can reach the host
// before its teams replace them. A declined or failed upload returns false, and the download test
// still follows.
QCoro::Task<> KvoRemoteStandalone::offerConnectedTransfers() {
    QPointer<KvoRemoteStandalone> self(this);
    const int generation = m_host.standaloneConnection().connectionGeneration;
    bool uploaded = false;
    if (m_host.standaloneMounted() && m_host.standaloneConnection().connected) {
        uploaded = co_await offerUploadIfNewer();
    }
    if (!self || !m_host.standaloneMounted() || m_host.standaloneConnection().connectionGeneration != generation ||
        !m_host.standaloneConnection().connected || uploaded || m_host.standaloneMirrorValues().teams.isEmpty()) {
        co_return;
    }
    // The first poll of this connect may have asked already (and the coach declined before this
    // point was reached): a declined offer is not shown twice.
    if (m_downloadAskedInGeneration == generation) {
        co_return;
    }
    if (serverTeamsChanged()) {
        runStandaloneOfferUnawaited(offerDownload(true));
    }
}

QCoro::Task<bool> KvoRemoteStandalone::offerUploadIfNewer() {
    if (m_uploadRunning || !m_host.standaloneConnection().serverUri) {
        co_return false;
    }
    const std::optional<KvoJson> state = loadState();
    if (!state) {
        co_return false;
    }
    const double marker = kvoRemoteStateMarker(*state);
    const double lastTeamsTs = m_host.standaloneConnection().lastTeamsTs;
    // Marker 200 is newer than 150, and a positive marker is newer than a host marker of 0. Marker
    // 0 is never newer; such a copy is offered just when its teams differ.
    const bool newer = marker > 0 && (lastTeamsTs <= 0 || marker > lastTeamsTs);
    const bool different = localDiffersFromServer(*state);
    if (!newer && !different) {
        co_return false;
    }
    QPointer<KvoRemoteStandalone> self(this);
    // Set after the last early return: from here both the catch-all and the normal end clear it,
    // as a flag left set would block later offers.
    m_uploadRunning = true;
    bool uploaded = false;
    try {
        const KvoJson& teams = kvoField(*state, "teams");
        const int count = teams.is_array() ? static_cast<int>(teams.size()) : 0;
        if (m_host.standaloneMounted() && count >= 1) {
            // The offer comes unasked: it waits until nothing lies over the page and the coach's
            // fingers have rested for a moment.
            QCoro::Task<> waiting = m_host.standaloneDialogs().untilNoDialogShows();
            co_await std::move(waiting);
        }
        // The page may have closed during the wait, so the mounted test runs again before a dialog
        // opens.
        if (self && m_host.standaloneMounted() && count >= 1) {
            // Every awaited task is made first: no temporary of the call lives across the wait.
            QCoro::Task<bool> asking = m_host.standaloneDialogs().askStandaloneUpload(
                QStringLiteral("Standalone-Änderungen gefunden"), kvoStandaloneUploadQuestion(newer, count));
            const bool agreed = co_await std::move(asking);
            if (self && agreed) {
                try {
                    QCoro::Task<> uploading = uploadPackage(*state);
                    co_await std::move(uploading);
                    if (self) {
                        // Fetches before lastTeamsTs is read, so that the marker stored below is
                        // the one after the upload and not the one before it.
                        co_await m_host.standaloneFetchTeams();
                    }
                    if (self) {
                        const double teamsTs = m_host.standaloneConnection().lastTeamsTs;
                        if (teamsTs > 0) {
                            m_preferences.setDouble(standaloneKey(kvoStandaloneTeamsTsKey), teamsTs);
                        }
                        if (m_host.standaloneMounted()) {
                            m_host.showStandaloneNotice(QStringLiteral("Standalone-Stand auf Server übertragen"));
                        }
                        uploaded = true;
                    }
                } catch (const std::exception& error) {
                    // The user agreed: a failure is shown, and the connect or switch goes on.
                    if (self && m_host.standaloneMounted()) {
                        // uploaded stays false on a failure, so offerConnectedTransfers can still
                        // go on to the download test.
                        m_host.showStandaloneFailure(
                            QStringLiteral("Standalone-Stand konnte nicht übertragen werden: ") +
                            standaloneErrorText(error));
                    }
                }
            }
        }
    } catch (...) {
        if (self) {
            m_uploadRunning = false;
        }
        throw;
    }
    if (self) {
        m_uploadRunning = false;
    }
    co_return uploaded;
}

QCoro::Task<> KvoRemoteStandalone::uploadPackage(KvoJson state) {
    // The address is copied before packing, so the package goes to the host that was connected
    // when packing began, even if the connection changes meanwhile.
    const std::optional<QUrl> server = m_host.standaloneConnection().serverUri;
    if (!server) {
        co_return;
    }
    QPointer<KvoRemoteStandalone> self(this);
    const QString remoteName = m_host.standaloneConnection().remoteName;
    const QString folder = kvoIncomingDir();
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
    // The folder and the package in it go when the upload ends, however it ends.
    auto staging = std::make_shared<KvoUploadStaging>(folder);
    if (!staging->isValid()) {
        throw KvoStoreError(QStringLiteral("Temporärer Ordner konnte nicht angelegt werden: ") +
                            staging->errorString());
    }
    const QString zipPath = staging->filePath(QStringLiteral("standalone.zip"));
    const QString libraryRoot = standaloneLibraryRoot();
    // The clock is read here and not in the packer, which gets plain values and touches no member
    // from the worker.
    const QString exportedAt = kvoIsoFromMicros(m_clock.nowMicros());
    // The packer holds a share of the folder: it may still write there after this object is gone.
    std::function<KvoStandalonePacked()> pack = [state = std::move(state), libraryRoot, zipPath, exportedAt,
                                                 staging]() {
        return kvoWriteStandalonePackage(state, libraryRoot, zipPath, exportedAt);
    };
    QCoro::Task<KvoStandalonePacked> packing = kvoRunOnWorker<KvoStandalonePacked>(*this, std::move(pack));
    const KvoStandalonePacked packed = co_await std::move(packing);
    if (!self) {
        co_return;
    }
    KvoHttpRequest request;
    request.method = "POST";
    request.url = remoteApiUrl(*server, QStringLiteral("/api/team_package_import"));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    request.headers.append(qMakePair(QByteArray("x-korvanto-source"), kvoStandaloneSourceName(remoteName).toUtf8()));
    request.headers.append(qMakePair(QByteArray("x-korvanto-team-count"), QByteArray::number(packed.teamCount)));
    // The request names the file by its path, so staging in this frame must live until the answer
    // is there.
    request.bodyFile = zipPath;
    request.connectTimeoutMs = 8000;
    request.responseTimeoutMs = 45000;
    // No total deadline: the package may be large. The response time-out starts over with every
    // piece of it sent; the answer then has the stall time-out.
    request.maxBodyBytes = 4 * 1024 * 1024;
    QCoro::Task<KvoHttpResponse> sending = m_http.send(request);
    const KvoHttpResponse response = co_await std::move(sending);
    if (!response.ok()) {
        throw KvoStoreError(response.errorMessage.isEmpty() ? response.errorCode : response.errorMessage);
    }
    // A completed exchange can still be a refusal: status 204 passes, 404 throws.
    if (response.status < 200 || response.status > 299) {
        // The host's answer ends up in a log line: it stays on that line.
        throw KvoStoreError(QStringLiteral("HTTP ") + QString::number(response.status) + QStringLiteral(": ") +
                            kvoOneLineText(QString::fromUtf8(response.body)));
    }
}

QCoro::Task<> KvoRemoteStandalone::offerDownload(bool unasked) {
    if (m_downloadRunning || !m_host.standaloneConnection().serverUri) {
        co_return;
    }
    QPointer<KvoRemoteStandalone> self(this);
    m_downloadRunning = true;
    try {
        if (unasked) {
            QCoro::Task<> waiting = m_host.standaloneDialogs().untilNoDialogShows();
            co_await std::move(waiting);
        }
        if (self && m_host.standaloneConnection().serverUri) {
            co_await m_host.standaloneFetchTeams();
        }
        if (self && !m_host.standaloneMirrorValues().teams.isEmpty() && m_host.standaloneMounted()) {
            const KvoRemoteValues& values = m_host.standaloneMirrorValues();
            QSet<QString> preselection;
            const std::optional<QStringList> stored =
                m_preferences.getStringList(standaloneKey(kvoRemoteStandaloneTeamIdsKey));
            // The last stored choice is preselected again; without one, each team of the host is.
            if (stored && !stored->isEmpty()) {
                preselection = QSet<QString>(stored->begin(), stored->end());
            } else {
                for (const KvoTeam& team : values.teams) {
                    preselection.insert(team.id());
                }
            }
            // Recorded before the answer, so that a declined question counts as asked for this
            // connection and offerConnectedTransfers does not repeat it.
            m_downloadAskedInGeneration = m_host.standaloneConnection().connectionGeneration;
            QCoro::Task<std::optional<QSet<QString>>> asking =
                m_host.standaloneDialogs().askStandaloneTeams(values.teams, preselection, values.hostName);
            const std::optional<QSet<QString>> chosen = co_await std::move(asking);
            // No answer and an empty choice both end without a download, and the stored selection
            // stays.
            if (self && chosen && !chosen->isEmpty()) {
                QCoro::Task<> downloading = downloadPackage(*chosen);
                co_await std::move(downloading);
            }
        }
    } catch (...) {
        if (self) {
            m_downloadRunning = false;
        }
        throw;
    }
    if (self) {
        m_downloadRunning = false;
    }
}

QCoro::Task<> KvoRemoteStandalone::downloadPackage(QSet<QString> ids) {
    if (!m_host.standaloneConnection().serverUri || ids.isEmpty()) {
        co_return;
    }
    // Ids are trimmed before the duplicate test: " a" and "a" become one entry, and a blank id
    // falls out.
    QStringList trimmed;
    for (const QString& id : ids) {
        if (!id.trimmed().isEmpty() && !trimmed.contains(id.trimmed())) {
            trimmed.append(id.trimmed());
        }
    }
    if (trimmed.isEmpty()) {
        co_return;
    }
    // A QSet has no fixed order; sorting makes the query and the stored id list the same for the
    // same choice.
    std::sort(trimmed.begin(), trimmed.end());
    // One download at a time: a second one waits for the first, so that two never write the
    // library or the stored state together.
    QPointer<KvoRemoteStandalone> self(this);
    try {
        // The step holds a QPointer and a copy of the ids, not this, because it may start long
        // after the call.
        KvoTaskChain::Step step = [self, trimmed]() { return runDownloadFor(self, trimmed); };
        QCoro::Task<> queued = m_downloads.run(std::move(step));
        co_await std::move(queued);
    } catch (const KvoContextEnded&) {
        // Queued when this object went: never started, nothing to report.
    } catch (const std::exception& error) {
        // Failures end in the log and are not thrown on, so offerDownload returns normally and
        // clears its flag.
        qWarning("Korvanto: Standalone-Download fehlgeschlagen: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Standalone-Download fehlgeschlagen: unbekannter Fehler");
    }
}

// Takes its arguments by value, so the coroutine frame owns them and does not lean on the lambda
// that made it. A turn that comes after the object went does nothing.
QCoro::Task<> KvoRemoteStandalone::runDownloadFor(QPointer<KvoRemoteStandalone> self, QStringList ids) {
    if (self) {
        co_await self->runDownload(std::move(ids));
    }
}

QCoro::Task<> KvoRemoteStandalone::runDownload(QStringList ids) {
    // Read when the turn comes and not when the download was queued: a disconnect in between ends
    // it here, before the busy state is set.
    const std::optional<QUrl> server = m_host.standaloneConnection().serverUri;
    if (!server) {
        co_return;
    }
    QPointer<KvoRemoteStandalone> self(this);
    if (m_host.standaloneMounted()) {
        m_host.setStandaloneBusy(true);
    }
    try {
        const KvoRemoteConnection& connection = m_host.standaloneConnection();
        KvoRemoteQuery query{{QStringLiteral("cid"), connection.remoteId},
                             {QStringLiteral("cname"), connection.remoteName},
                             {QStringLiteral("native"), QStringLiteral("1")}};
        // Each id becomes its own teamId parameter: a and b give teamId=a&teamId=b after the three
        // fixed ones.
        for (const QString& id : ids) {
            query.append({QStringLiteral("teamId"), id});
        }
        const QString remoteName = connection.remoteName;
        KvoTeamPackageDownloadLimits limits;
        limits.connectTimeoutMs = 8000;
        limits.responseTimeoutMs = 45000;
        // The package goes to a temporary file beside the library, never whole into memory.
        QCoro::Task<std::unique_ptr<QTemporaryFile>> downloading =
            kvoDownloadTeamPackage(m_http, remoteApiUrl(*server, QStringLiteral("/api/team_package"), query),
                                   kvoIncomingDir(), limits);
        std::shared_ptr<QTemporaryFile> file;
        try {
            file = co_await std::move(downloading);
        } catch (const KvoTeamPackageHttpError& error) {
            // The status says what failed; the host's answer body is not shown.
            throw KvoStoreError(QStringLiteral("HTTP ") + QString::number(error.status()));
        }
        if (!self) {
            co_return;
        }
        // The device's state is read after the download, so edits stored while it ran are in the
        // base of the import.
        const KvoJson current =
            kvoStandaloneStateForImport(m_preferences.getString(standaloneKey(kvoLocalPlayerStateKey)));
        const QString libraryRoot = standaloneLibraryRoot();
        // The job gets just the path. file must stay alive through the import, as QTemporaryFile
        // removes its file when destroyed.
        const QString zipPath = file->fileName();
        const double nowSeconds = kvoNowMarker(m_clock);
        const std::int64_t nowMillis = m_clock.nowMillis();
        // Runs on a worker, so it captures values and no members; the random source is made inside
        // it and outlives the id callback that refers to it.
        std::function<KvoStandaloneImport()> importJob = [zipPath, current, remoteName, libraryRoot,
                                                          nowSeconds, nowMillis]() {
            KvoSystemRandom random;
            return kvoImportStandaloneTeamPackage(
                zipPath, current, remoteName, libraryRoot, kvoFreeBytesOf(libraryRoot), nowSeconds,
                [nowMillis, &random]() { return kvoNewTeamId(nowMillis, random); });
        };
        QCoro::Task<KvoStandaloneImport> importing =
            kvoRunOnWorker<KvoStandaloneImport>(*this, std::move(importJob));
        const KvoStandaloneImport imported = co_await std::move(importing);
        file.reset();
        if (!self) {
            co_return;
        }
        const QString stateText = QString::fromUtf8(kvoJsonCompact(imported.state));
        // The state is stored before the ids; if the first store fails, the || stops there and the
        // old id list stays.
        if (!m_preferences.setStrings({{standaloneKey(kvoPendingStandaloneImportKey), stateText},
                                       {standaloneKey(kvoLocalPlayerStateKey), stateText}}) ||
            !m_preferences.setStringList(standaloneKey(kvoRemoteStandaloneTeamIdsKey), ids)) {
            throw KvoStoreError(m_preferences.lastError());
        }
        m_host.setStandaloneTeamIds(QSet<QString>(ids.begin(), ids.end()));
        // Must follow the storing of the ids, because saveSnapshot reads the selection from the
        // preferences. A failure in it lands in the catch below and is shown like a failed
        // download.
        saveSnapshot(true);
        const double teamsTs = m_host.standaloneConnection().lastTeamsTs;
        if (teamsTs > 0) {
            m_preferences.setDouble(standaloneKey(kvoStandaloneTeamsTsKey), teamsTs);
        }
        if (m_host.standaloneMounted()) {
            m_host.showStandaloneNotice(kvoStandaloneLoadedNotice(imported.teamCount));
        }
    } catch (const std::exception& error) {
        if (self && m_host.standaloneMounted()) {
            m_host.showStandaloneFailure(QStringLiteral("Teams konnten nicht geladen werden: ") +
                                         standaloneErrorText(error));
        }
    }
    // Both the good and the failed run come here; the early returns inside the try skip it just
    // when this object is gone.
    if (self && m_host.standaloneMounted()) {
        m_host.setStandaloneBusy(false);
    }
}
