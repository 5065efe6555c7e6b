/*
 * Checks with tables which IPv4 address is picked from a list of network interfaces, and which
 * address a server advertises for a given bind address. The listing is passed in as data, so the
 * result does not depend on the network of the machine that runs the tests.
 */
#include "server/kvo_lan_address.h"

#include <gtest/gtest.h>

TEST(LanAddress, InterfaceNamePrefixesDecideThenTheListingOrder) {
    struct Case {
        const char* what;
        QList<KvoInterfaceAddress> listing;
        const char* expected;
    };
    const Case cases[] = {
        {"wlan before eth", {{"eth0", "10.0.0.2"}, {"WLAN0", "192.168.178.20"}}, "192.168.178.20"},
        {"eth before an unknown name", {{"enp3s0", "10.1.1.1"}, {"eth1", "10.2.2.2"}}, "10.2.2.2"},
        {"equal scores keep the listing order", {{"eth0", "10.0.0.3"}, {"eth1", "10.0.0.4"}}, "10.0.0.3"},
        {"unknown names keep the listing order",
         {{"docker0", "172.17.0.1"}, {"enp0", "10.9.9.9"}},
         "172.17.0.1"},
        {"swlan before ap before usb",
         {{"usb0", "10.0.0.9"}, {"ap0", "10.0.0.8"}, {"swlan0", "10.0.0.7"}},
         "10.0.0.7"},
        {"loopback and link-local are no candidates",
         {{"wlan0", "169.254.3.4"}, {"lo", "127.0.0.1"}, {"tun0", "10.8.0.1"}},
         "10.8.0.1"},
        {"IPv6 only gives loopback", {{"wlan0", "fe80::1"}, {"eth0", "2001:db8::5"}}, "127.0.0.1"},
        {"nothing listed", {}, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoChooseLanAddress(c.listing), QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(LanAddress, aServerBoundToOneAddressAdvertisesThatAddress) {
    struct Case {
        QHostAddress bind;
        const char* expected;
    };
    const Case cases[] = {
        {QHostAddress(QHostAddress::AnyIPv4), "192.168.178.20"},
        {QHostAddress(QHostAddress::Any), "192.168.178.20"},
        {QHostAddress(), "192.168.178.20"},
        {QHostAddress(QStringLiteral("127.0.0.2")), "127.0.0.2"},
        {QHostAddress(QStringLiteral("10.0.0.7")), "10.0.0.7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoAdvertisedHostAddress(c.bind, QStringLiteral("192.168.178.20")),
                  QString::fromUtf8(c.expected))
            << c.bind.toString().toStdString();
    }
}
