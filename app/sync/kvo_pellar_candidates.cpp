/*
 * Builds the list of addresses that a LAN sweep probes. Configured scan hosts replace everything
 * else; otherwise the machine's own addresses are filtered to usable IPv4 ones, and each /24
 * prefix among them is expanded to its hosts on port 8000. When the interfaces cannot be read, one
 * detected address takes their place.
 */
#include "kvo_pellar_candidates.h"

#include "kvo_pellar_peer_base.h"
#include "util/kvo_network_env.h"

#include <QSet>

#include <algorithm>
#include <exception>

namespace {

// Takes one to three ASCII digits up to 255: "255" passes, "256", "+1" and an empty part do not.
// isDigit alone would accept digits of other scripts, and the length check keeps toInt within
// range.
bool isPellarCandidateOctet(const QString& part) {
    if (part.isEmpty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; })) {
        return false;
    }
    return part.toInt() <= 255;
}

} // namespace

bool kvoIsUsablePellarDiscoveryHost(const QString& address) {
    if (address.isEmpty() || address.startsWith(QLatin1String("127.")) ||
        address.startsWith(QLatin1String("169.254."))) {
        return false;
    }
    // split keeps empty parts, so "10.0.0." has four as well; the octet check is what rejects it.
    const QStringList parts = address.split(QLatin1Char('.'));
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), isPellarCandidateOctet);
}

QList<QUrl> kvoPellarDiscoveryCandidates(const QStringList& addresses) {
    QSet<QString> own;
    QStringList prefixes;
    for (const QString& address : addresses) {
        if (!kvoIsUsablePellarDiscoveryHost(address)) {
            continue;
        }
        own.insert(address);
        const QString prefix = address.section(QLatin1Char('.'), 0, 2);
        if (!prefixes.contains(prefix)) {
            prefixes.append(prefix);
        }
    }
    QList<QUrl> candidates;
    for (const QString& prefix : prefixes) {
        for (int last = 1; last <= 254; ++last) {
            const QString host = prefix + QLatin1Char('.') + QString::number(last);
            if (!own.contains(host)) {
                candidates.append(QUrl(QStringLiteral("http://") + host + QStringLiteral(":8000")));
            }
        }
    }
    return candidates;
}

QList<QUrl> kvoPellarScanHostCandidates(const QStringList& hosts) {
    QList<QUrl> candidates;
    for (const QString& text : hosts) {
        if (const std::optional<QUrl> base = kvoNormalizePellarPeerBase(text)) {
            candidates.append(*base);
        }
    }
    return candidates;
}

QList<QUrl> kvoPellarProgramCandidates(const KvoPellarCandidateInputs& inputs) {
    // A set override returns here even when none of its hosts normalises, so the sweep does not
    // fall back to the interfaces.
    if (const std::optional<QStringList> hosts = kvoLanScanHostsOverride()) {
        return kvoPellarScanHostCandidates(*hosts);
    }
    QStringList addresses;
    try {
        for (const KvoInterfaceAddress& entry : inputs.interfaces()) {
            addresses.append(entry.address);
        }
    } catch (const std::exception& error) {
        inputs.log(QStringLiteral("Pellar-Netzwerkadressen konnten nicht gelesen werden: ") +
                   QString::fromUtf8(error.what()));
        const QString lan = inputs.detectLocalIpAddress();
        return kvoIsUsablePellarDiscoveryHost(lan) ? kvoPellarDiscoveryCandidates({lan}) : QList<QUrl>();
    }
    return kvoPellarDiscoveryCandidates(addresses);
}
