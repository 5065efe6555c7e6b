// The state document served to remotes and peers, and the state the host pushes to itself.
#include "kvo_host_server.h"
#include "kvo_remote_apk.h"
#include "kvo_state_document.h"
#include "model/kvo_team_cap.h"
#include "store/kvo_state_apply.h"

// The fingerprint comes from the same cache entry as the teams in _nativeStatePayload and
// _nativeStateDocumentPieces, so the two belong together.
QString KvoHostServer::_localTeamsFingerprint() {
    return m_teamsDocumentCache.entryFor(m_host->hostTeams()).fingerprint;
}

// Gathers what both document builders share. The teams and their fingerprint are left out: each
// caller has to add them itself. pellarSongs is dropped unless includePellarDetails is set.
KvoStateDocumentInput KvoHostServer::_nativeStateDocumentInput(const QString& cid, bool includePellarDetails,
                                                               KvoJson pellarSongs) {
    // Has to run before m_remoteOnlineCount is read below, or the document could carry an outdated
    // count.
    _syncNativeRemoteCount();
    KvoStateDocumentInput in;
    // The page's part: it prunes the played marks of extra tracks before it lists them.
    m_host->hostFillStateDocument(in);
    in.cid = cid;
    in.masterRemoteId = m_masterRemoteId;
    const std::int64_t now = m_clock.nowMicros();
    // The lookup is handed over as a function, so the cache can decide from the time whether to
    // run it. Without an APK file it yields nullopt.
    in.remoteApk = m_stateDocumentApk.get(now, [this] {
        const std::optional<QString> apk = _nativeRemoteApkFile();
        return apk ? std::optional(kvoRemoteApkFacts(*apk)) : std::nullopt;
    });
    in.address = m_stateDocumentAddress.get(now, [this] { return _detectLocalIpAddress(); });
    in.port = _serverPortNumber();
    in.serverTs = m_serverTs;
    in.teamsTs = m_teamsTs;
    in.nowSeconds = m_clock.nowSeconds();
    in.remoteOnlineCount = m_remoteOnlineCount;
    in.remotes = _nativeRemoteSnapshot();
    in.remoteDeckSplitMode = m_remoteDeckSplitMode;
    in.powerDialogOpen = m_powerDialogOpen;
    in.powerDialogSource = m_powerDialogSource;
    if (includePellarDetails) {
        in.pellarSongs = std::move(pellarSongs);
    }
    return in;
}

KvoJson KvoHostServer::_nativeStatePayload(const QString& cid, bool includePellarDetails) {
    KvoStateDocumentInput in = _nativeStateDocumentInput(cid, includePellarDetails);
    in.teamsFingerprint = _localTeamsFingerprint();
    KvoJson document = kvoBuildStateDocument(std::move(in));
    // Set after the build, as a JSON value; _nativeStateDocumentPieces puts in the cached text
    // instead.
    document["teams"] = m_teamsDocumentCache.entryFor(m_host->hostTeams()).json;
    return document;
}

QByteArray KvoHostServer::_nativeStateDocumentText(const QString& cid, bool includePellarDetails,
                                                   bool withCommands, KvoJson pellarSongs) {
    return kvoJoinedPieces(
        _nativeStateDocumentPieces(cid, includePellarDetails, withCommands, std::move(pellarSongs)));
}

// Builds the document without its teams and lets kvoStateDocumentPieces insert their already
// written text, so the library is not serialised again here.
QList<QByteArray> KvoHostServer::_nativeStateDocumentPieces(const QString& cid, bool includePellarDetails,
                                                            bool withCommands, KvoJson pellarSongs) {
    KvoStateDocumentInput in = _nativeStateDocumentInput(cid, includePellarDetails, std::move(pellarSongs));
    // Both team values are stand-ins here; their written texts take their places.
    in.teamsFingerprint = QString();
    KvoJson document = kvoBuildStateDocument(std::move(in));
    if (withCommands) {
        // The list stays empty here; only the key is added.
        document["commands"] = KvoJson::array();
    }
    const KvoTeamsDocumentCache::Entry& teams = m_teamsDocumentCache.entryFor(m_host->hostTeams());
    return kvoStateDocumentPieces(document,
                                  {{"teams", teams.text}, {"teamsFingerprint", teams.fingerprintText}});
}

// An empty result means the state was applied, or ignored because the host is unmounted or the
// body is no object. Other text is the refusal. A failed save reaches the caller as an exception.
QCoro::Task<QString> KvoHostServer::_applyNativePushState(KvoJson body) {
    if (!m_host->hostMounted() || !body.is_object()) {
        co_return QString();
    }
    // Checked before anything is applied, so a refused push changes nothing. A body without teams
    // skips the check.
    if (const auto teams = body.find("teams"); teams != body.end()) {
        const qsizetype teamsAfter = kvoPushedTeamCount(*teams);
        if (kvoTeamCapRefuses(m_host->hostTeams().size(), teamsAfter)) {
            const QString refusal = kvoTooManyTeamsText(teamsAfter);
            m_host->hostAppendLog(QStringLiteral("Gesendeter Stand abgelehnt: die Bibliothek hätte ") +
                                  refusal);
            co_return refusal;
        }
    }
    const bool teams = m_host->hostApplyPushedState(body);
    m_host->hostRebuild();
    // Marked before the save, so a failed save does not take back the applied state.
    _markNativeStateChanged(teams);
    // The answer says so when the pushed state could not be saved.
    QCoro::Task<> saving = m_host->hostSaveLocalStateOrFail();
    // No member is used after this wait, so no check for a destroyed server is needed, unlike in
    // _pollServerState.
    co_await saving;
    co_return QString();
}
