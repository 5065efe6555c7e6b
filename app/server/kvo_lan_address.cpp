#include "kvo_lan_address.h"

#include "util/kvo_network_env.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace {

bool isDottedIpv4(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        if (part.isEmpty() || part.size() > 3) {
            return false;
        }
        return std::all_of(part.begin(), part.end(),
                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    });
}

// The rank is the index in the prefix list, lower being better: "wlan0" gives 0, "eth1" gives 3.
int interfaceScore(const QString& lowerName) {
    static const std::array<QLatin1String, 6> prefixes = {QLatin1String("wlan"), QLatin1String("swlan"),
                                                          QLatin1String("ap"),   QLatin1String("eth"),
                                                          QLatin1String("usb"),  QLatin1String("rmnet")};
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        if (lowerName.startsWith(prefixes[i])) {
            return static_cast<int>(i);
        }
    }
    // Behind every index, so a name such as "enp3s0" stays a candidate but loses to any listed
    // prefix.
    return 99;
}

} // namespace

QString kvoChooseLanAddress(const QList<KvoInterfaceAddress>& listing) {
    std::vector<std::pair<int, QString>> candidates;
    for (const KvoInterfaceAddress& entry : listing) {
        // A caller's source has not been through the filter of kvoMachineInterfaceAddresses, so
        // loopback and link-local addresses are dropped here as well.
        if (!isDottedIpv4(entry.address) || entry.address.startsWith(QLatin1String("127.")) ||
            entry.address.startsWith(QLatin1String("169.254."))) {
            continue;
        }
        candidates.emplace_back(interfaceScore(entry.interfaceName.toLower()), entry.address);
    }
    if (candidates.empty()) {
        return QStringLiteral("127.0.0.1");
    }
    // The sort must be stable to keep the listing's order among equal ranks: from eth0, wlan0,
    // wlan1 the address of wlan0 wins.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return candidates.front().second;
}

QList<KvoInterfaceAddress> kvoMachineInterfaceAddresses() {
    QList<KvoInterfaceAddress> listing;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& networkInterface : interfaces) {
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress address = entry.ip();
            // IPv6 addresses of other kinds pass here; kvoChooseLanAddress drops them by their
            // form.
            if (address.isLoopback() || address.isLinkLocal()) {
                continue;
            }
            listing.append({networkInterface.name(), address.toString()});
        }
    }
    return listing;
}

QString kvoDetectLocalIpAddress(const KvoInterfaceAddressSource& source,
                                const std::function<void(const QString&)>& log) {
    QString lanAddress;
    try {
        lanAddress = kvoChooseLanAddress(source ? source() : kvoMachineInterfaceAddresses());
    } catch (const std::exception& error) {
        // The log function must hold a callable, since calling an empty std::function throws out
        // of this handler.
        log(QStringLiteral("Lokale IP konnte nicht ermittelt werden: ") + QString::fromUtf8(error.what()));
        lanAddress = QStringLiteral("127.0.0.1");
    }
    // A server bound to one address (KVO_SERVER_BIND) is reached only there.
    return kvoAdvertisedHostAddress(kvoServerBindAddress(), lanAddress);
}

QString kvoAdvertisedHostAddress(const QHostAddress& bindAddress, const QString& lanAddress) {
    // A null or wildcard address names no single interface, so there is nothing in it a remote
    // could connect to.
    if (bindAddress.isNull() || bindAddress == QHostAddress(QHostAddress::AnyIPv4) ||
        bindAddress == QHostAddress(QHostAddress::Any) ||
        bindAddress == QHostAddress(QHostAddress::AnyIPv6)) {
        return lanAddress;
    }
    return bindAddress.toString();
}
