#pragma once

#include "kvo_remote_server_uri.h"
#include "util/kvo_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class KvoClock;
class KvoHttpClient;

// A host of this program found on the network or checked before a switch.
struct KvoRemoteServer {
    // Scheme, host and port, no path.
    QUrl uri;
    // The host's device name (its hostName, cleaned and trimmed), else the host part of uri.
    QString name;
    // As the host sent it; empty when missing.
    QString pellarServerId;

    bool operator==(const KvoRemoteServer&) const = default;
};

// A checked host with the state document it answered.
struct KvoRemoteServerConnection {
    KvoRemoteServer server;
    KvoJson state;
};

// Why a check failed. what() is the text: "Discovery closed", "HTTP <status>", the decoder's error,
// "Not a Korvanto server", or the transport's message for a time-out or a refused connection.
class KvoServerDiscoveryError : public std::runtime_error {
public:
    enum class Kind { closed, timeout, transport, http, decode, format };
    KvoServerDiscoveryError(Kind kind, const QString& text, QUrl uri = {})
        : std::runtime_error(text.toStdString()), m_kind(kind), m_uri(std::move(uri)) {}
    Kind kind() const { return m_kind; }
    const QUrl& uri() const { return m_uri; }

private:
    Kind m_kind;
    QUrl m_uri;
};

// The most a check reads of an answer's body; a longer answer is no host.
inline constexpr qint64 kvoServerDiscoveryMaxBodyBytes = 16LL * 1024 * 1024;
// Probes of one scan that run at the same time, and the time each one has.
inline constexpr int kvoServerDiscoveryWorkers = 12;
inline constexpr int kvoServerDiscoveryProbeMs = 900;
inline constexpr int kvoServerDiscoveryVerifyMs = 3000;

// The addresses one scan probes around the seed (the host in use).
using KvoServerCandidateSource = std::function<QList<QUrl>(const QUrl& seed)>;
// The machine's own address texts.
using KvoDiscoveryAddressSource = std::function<QStringList()>;

// The machine's interface addresses of every family without loopback and link-local ones. In a
// loopback-only build (every test build) none: a test never sweeps a real network.
QStringList kvoServerDiscoveryInterfaceAddresses();

// The program's candidate source. KVO_LAN_SCAN_HOSTS set: the seed, then exactly the listed base
// addresses, each with its own port (the seed alone when the list is blank). Unset: candidates()
// over the addresses of `interfaces` (kvoServerDiscoveryInterfaceAddresses when empty).
KvoServerCandidateSource kvoProgramServerCandidates(KvoDiscoveryAddressSource interfaces = {});

// Finds hosts of this program on the local network by a GET of /api/state, and checks one given
// address. One discovery per opening of the server switch page; after dispose() it stays closed.
// Everything runs on the event loop. Requests that are still running when the discovery is
// destroyed end as after dispose(); a scan never calls onFound after dispose().
class KvoServerDiscovery {
public:
    KvoServerDiscovery(KvoClock& clock, KvoHttpClient& http, KvoServerCandidateSource source = {});
    ~KvoServerDiscovery();
    KvoServerDiscovery(const KvoServerDiscovery&) = delete;
    KvoServerDiscovery& operator=(const KvoServerDiscovery&) = delete;

    // One sweep over the candidates of the seed with 12 probes at a time, each a verify() of
    // 900 ms; onFound gets each host in the order the probes finish. Never throws.
    QCoro::Task<> scan(QUrl seed, std::function<void(const KvoRemoteServer&)> onFound);

    // The seed, then for each IPv4 /24 prefix of the addresses and then of the seed's host
    // (loopback and 169.254. left out; each prefix once, in the order first met) the hosts .1 to
    // .254 as http://…:8000, each followed by the same host with the seed's scheme and port when
    // that port is not 8000. Every URI once. Pure.
    static QList<QUrl> candidates(const QStringList& addresses, const QUrl& seed);

    // Checks one address: GET /api/state with exactly `query`, the whole request bounded by
    // timeoutMs. Throws KvoServerDiscoveryError.
    QCoro::Task<KvoRemoteServerConnection> verify(QUrl uri, KvoRemoteQuery query = defaultQuery(),
                                                  int timeoutMs = kvoServerDiscoveryVerifyMs);
    static KvoRemoteQuery defaultQuery() {
        return {{QStringLiteral("pellarDiscovery"), QStringLiteral("1")}};
    }

    // Closes the discovery: every running request ends at once.
    void dispose();
    bool closed() const;

    // A typed or scanned address as a host URI: blanks removed, "http://" in front when the text
    // has no "://", only http and https, the given port else 8000 (also for https); path, query
    // and fragment dropped. None for an empty, unparsable or host-less text.
    static std::optional<QUrl> normalizeAddress(const QString& text);

    // The server a state document describes at `uri`, or none when it is no host of this program
    // (not an object, serverKind not "sarn-native", teams not a list).
    static std::optional<KvoRemoteServer> serverFromState(const QUrl& uri, const KvoJson& state);

    // Requests running now (for tests).
    int runningRequests() const;

private:
    struct Shared;
    static QCoro::Task<KvoRemoteServerConnection> verifyWith(std::shared_ptr<Shared> shared, QUrl uri,
                                                             KvoRemoteQuery query, int timeoutMs);

    std::shared_ptr<Shared> m_shared;
    KvoServerCandidateSource m_source;
};
