// The host server's registry of connected remotes: who polls the host, who is online, who is the master.
#include "kvo_display_name.h"
#include "kvo_host_server.h"
#include "kvo_http_server_request.h"
#include "kvo_remote_registry.h"
#include "main/kvo_status_row_rules.h"

QString KvoHostServer::_nativeRemoteCidFrom(const KvoHttpServerRequest& request) const {
    return kvoSanitizedRemoteIdentity(request.queryValue(QStringLiteral("cid")).value_or(QString()));
}

// A caller without a key is ignored, and so is a request sent before that remote's departure: a
// poll still under way during a disconnect would otherwise bring the remote back. payload is null
// when only the query identifies the caller.
void KvoHostServer::_registerNativeRemote(const KvoHttpServerRequest& request, const KvoJson* payload) {
    const KvoRemoteCaller caller = kvoRegisteringCaller(request, payload);
    if (kvoNativeRemoteKey(caller).isEmpty() || !m_host->hostMounted() ||
        kvoSentBeforeDeparture(m_remoteDepartures, caller, m_clock.nowMicros())) {
        return;
    }
    kvoRecordRemoteContact(m_remoteLastSeen, m_remoteProfiles, caller, m_masterRemoteId, m_clock.nowMicros());
    _syncNativeRemoteCount();
}

// The departure time is kept so that _registerNativeRemote can tell such late requests.
void KvoHostServer::_unregisterNativeRemote(const KvoHttpServerRequest& request, const KvoJson& body) {
    kvoRecordRemoteDeparture(m_remoteLastSeen, m_remoteDepartures, kvoDisconnectingCaller(request, body),
                             m_clock.nowMicros());
    _syncNativeRemoteCount();
}

// Runs on every registered contact, so the page is rebuilt only when the number differs: 3 to 3
// does nothing, 3 to 2 rebuilds.
void KvoHostServer::_syncNativeRemoteCount() {
    const int count = kvoDropStaleRemotes(m_remoteLastSeen, m_clock.nowMicros());
    if (count != m_remoteOnlineCount) {
        m_remoteOnlineCount = count;
        m_host->hostRebuild();
    }
}

KvoJson KvoHostServer::_nativeRemoteSnapshot() {
    // Drops stale remotes first, so the snapshot and the count agree.
    _syncNativeRemoteCount();
    return kvoRemoteSnapshot(m_remoteProfiles, m_remoteLastSeen, m_masterRemoteId, m_clock.nowMicros());
}

// Checks no rights itself; remoteProfileRoute calls it only for a POST with loopback privilege.
void KvoHostServer::_setNativeRemoteRole(const KvoJson& body) {
    // Nothing is saved and no marker moves: the next state document shows the new master.
    kvoApplyRemoteRole(body, m_masterRemoteId, m_remoteProfiles);
    // Comes after the role change, so the registry is bounded with the new master in mind.
    kvoBoundRemoteRegistry(m_remoteLastSeen, m_remoteProfiles, m_masterRemoteId, m_clock.nowMicros());
}

QString KvoHostServer::_hostRemoteStatusText() const {
    return kvoHostRemoteStatusText(m_serverRunning, m_remoteOnlineCount);
}
