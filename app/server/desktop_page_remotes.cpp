// The page's registry of connected remotes: who polls the host, who is online, who is the master.
#include "kvo_display_name.h"
#include "kvo_http_server_request.h"
#include "kvo_remote_registry.h"
#include "main/desktop_page_state.h"
#include "main/kvo_status_row_rules.h"

// A request without a cid is treated like one with an empty cid.
QString KorvantoDesktopPageState::_nativeRemoteCidFrom(const KvoHttpServerRequest& request) const {
    return kvoSanitizedRemoteIdentity(request.queryValue(QStringLiteral("cid")).value_or(QString()));
}

// Records a contact only when the caller yields a key and the page is mounted. The count is synced
// right after it, so a newly connected remote shows at once.
void KorvantoDesktopPageState::_registerNativeRemote(const KvoHttpServerRequest& request,
                                                     const KvoJson* payload) {
    const KvoRemoteCaller caller = kvoRegisteringCaller(request, payload);
    if (kvoNativeRemoteKey(caller).isEmpty() || !_mounted) {
        return;
    }
    kvoRecordRemoteContact(_nativeRemoteLastSeen, _nativeRemoteProfiles, caller, _masterRemoteId,
                           m_clock.nowMicros());
    _syncNativeRemoteCount();
}

// Only the last-seen entry goes; the remote's profile and the master id stay. The sync runs even
// without a key.
void KorvantoDesktopPageState::_unregisterNativeRemote(const KvoHttpServerRequest& request,
                                                       const KvoJson& body) {
    const QString key = kvoNativeRemoteKey(kvoDisconnectingCaller(request, body));
    if (!key.isEmpty()) {
        _nativeRemoteLastSeen.remove(key);
    }
    _syncNativeRemoteCount();
}

// Drops stale entries first and counts what is left. A rebuild is requested only when the number
// differs, so repeated polls by the same remotes cause none.
void KorvantoDesktopPageState::_syncNativeRemoteCount() {
    const int count = kvoDropStaleRemotes(_nativeRemoteLastSeen, m_clock.nowMicros());
    if (count != _remoteOnlineCount) {
        _remoteOnlineCount = count;
        _requestRebuild();
    }
}

// Not a plain read: the sync drops stale remotes before the snapshot is made, and may request a
// rebuild.
KvoJson KorvantoDesktopPageState::_nativeRemoteSnapshot() {
    _syncNativeRemoteCount();
    return kvoRemoteSnapshot(_nativeRemoteProfiles, _nativeRemoteLastSeen, _masterRemoteId,
                             m_clock.nowMicros());
}

void KorvantoDesktopPageState::_setNativeRemoteRole(const KvoJson& body) {
    // Nothing is saved and no marker moves: the next state document shows the new master.
    kvoApplyRemoteRole(body, _masterRemoteId, _nativeRemoteProfiles);
    // Runs after the role change so that it works with the master id as it now stands.
    kvoBoundRemoteRegistry(_nativeRemoteLastSeen, _nativeRemoteProfiles, _masterRemoteId,
                           m_clock.nowMicros());
}

QString KorvantoDesktopPageState::_hostRemoteStatusText() const {
    return kvoHostRemoteStatusText(_serverRunning, _remoteOnlineCount);
}
