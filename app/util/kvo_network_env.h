#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

// What the environment says about the network a run may use.

// KVO_LAN_SCAN_HOSTS: nullopt when unset (discovery builds its candidates from the interfaces);
// an empty list when set but blank (discovery probes nothing); otherwise the comma-separated base
// addresses, trimmed, blanks dropped, trailing "/" removed.
std::optional<QStringList> kvoLanScanHostsOverride();

// KVO_SERVER_PORT: the host server's port; 8000 when unset, blank or not a port number.
quint16 kvoServerPort();

// KVO_SERVER_BIND: the address the host server listens on; all IPv4 addresses when unset,
// blank or not an address.
QHostAddress kvoServerBindAddress();

// Whether an address lies in 127.0.0.0/8.
bool kvoIsLoopbackIpv4(const QHostAddress& address);
