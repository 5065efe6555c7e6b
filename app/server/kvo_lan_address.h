#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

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

// The address the host advertises: the one the server is bound to when it listens on one address
// only, else the chosen LAN address.
QString kvoAdvertisedHostAddress(const QHostAddress& bindAddress, const QString& lanAddress);
