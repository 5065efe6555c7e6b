// The page's side of Pellar that other subsystems call already.
#include "main/desktop_page_state.h"

bool KorvantoDesktopPageState::_pellarPeerKnown() const {
    if (!_pellarPeerAddressByServerId.isEmpty()) {
        return true;
    }
    for (const QString& address : _pellarPeers.values()) {
        bool hasServerId = false;
        for (const auto& entry : _pellarPeerAddressByServerId.entries()) {
            hasServerId = hasServerId || entry.second == address;
        }
        if (!hasServerId) {
            return true;
        }
    }
    return false;
}

void KorvantoDesktopPageState::_queuePellarEvent(const QString& type, const KvoJson& payload,
                                                 const std::optional<QString>& teamId) {
    Q_UNUSED(type);
    Q_UNUSED(payload);
    Q_UNUSED(teamId);
    // Without a known peer nothing is queued: that is the normal case of a single host. Peers
    // become known only through Pellar's discovery and pairing, which bring the outbox with them.
    if (!_pellarPeerKnown()) {
        return;
    }
}
