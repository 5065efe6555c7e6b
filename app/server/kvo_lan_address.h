#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// One address of one network interface, as the machine lists them.
struct KvoInterfaceAddress {
    QString interfaceName;
    QString address;
};

// The IPv4 address the host advertises on the LAN: of the listed IPv4 addresses (four dot-separated
// numbers) outside 127.0.0.0/8 and 169.254.0.0/16, the one whose interface name (in lower case)
// begins with the earliest of "wlan", "swlan", "ap", "eth", "usb", "rmnet"; among equals, and among
// names that fit none, the one listed first. "127.0.0.1" when there is none.
QString kvoChooseLanAddress(const QList<KvoInterfaceAddress>& listing);

// The machine's interfaces with their addresses, loopback and link-local addresses left out.
QList<KvoInterfaceAddress> kvoMachineInterfaceAddresses();

// Where the interface addresses come from: kvoMachineInterfaceAddresses in the program, a made-up
// listing in tests. Throws a std::exception when the listing fails.
using KvoInterfaceAddressSource = std::function<QList<KvoInterfaceAddress>()>;

// The address the host advertises (kvoAdvertisedHostAddress with KVO_SERVER_BIND) over the chosen
// LAN address of the source's listing (the machine's when the source is empty); when the listing
// fails, "127.0.0.1" after the log line "Lokale IP konnte nicht ermittelt werden: <error>".
QString kvoDetectLocalIpAddress(const KvoInterfaceAddressSource& source,
                                const std::function<void(const QString&)>& log);

// The address the host advertises: the one the server is bound to when it listens on one address
// only, else the chosen LAN address.
QString kvoAdvertisedHostAddress(const QHostAddress& bindAddress, const QString& lanAddress);
