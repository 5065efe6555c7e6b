/*
 * Finds servers by requesting /api/state from candidate addresses and turns each answer into a
 * connection or a typed error. A scan gets its candidates from a source, either a configured host
 * list or the neighbours of the machine's and the seed's IPv4 addresses, and several workers draw
 * from that one list, each checking through verifyWith. The closed flag and the open requests sit
 * in a shared block that running coroutines keep alive, so they do not need the object itself.
 * After dispose, open requests are aborted, new checks throw and workers take no further
 * candidate.
 */
#include "kvo_server_discovery.h"

#include "server/kvo_display_name.h"
#include "server/kvo_lan_address.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "util/kvo_lenient.h"
#include "util/kvo_network_env.h"

#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>

#include <qcorosignal.h>

#include <exception>
#include <utility>
#include <vector>

// Owned jointly by the object and every running check, so a check that resumes after the object's
// destruction can still read closed. The clock and the HTTP client are plain references and must
// outlive the last check.
struct KvoServerDiscovery::Shared {
    Shared(KvoClock& c, KvoHttpClient& h) : clock(c), http(h) {}
    KvoClock& clock;
    KvoHttpClient& http;
    bool closed = false;
    // The request of every check that still runs.
    QList<QPointer<KvoHttpStream>> streams;
};

namespace {

// The candidates of one scan and the next one to take, shared by its workers.
struct KvoDiscoveryScanRun {
    QList<QUrl> candidates;
    qsizetype next = 0;
};

// Sets nothing but scheme, host and port. Path, query and user info of an input fall away, so two
// spellings of one server compare equal when duplicates are dropped.
QUrl discoveryHostUri(const QString& scheme, const QString& host, int port) {
    QUrl uri;
    uri.setScheme(scheme);
    uri.setHost(host);
    uri.setPort(port);
    return uri;
}

} // namespace

QStringList kvoServerDiscoveryInterfaceAddresses() {
#ifdef KVO_LOOPBACK_ONLY
    // With no interface addresses only the seed can contribute a network to scan.
    return {};
#else
    QStringList texts;
    for (const KvoInterfaceAddress& entry : kvoMachineInterfaceAddresses()) {
        texts.append(entry.address);
    }
    return texts;
#endif
}

KvoServerCandidateSource kvoProgramServerCandidates(KvoDiscoveryAddressSource interfaces) {
    if (!interfaces) {
        interfaces = kvoServerDiscoveryInterfaceAddresses;
    }
    return [interfaces = std::move(interfaces)](const QUrl& seed) {
        // Asked anew for each scan. When a list is set it replaces the network sweep completely:
        // the seed comes first, then the entries that can be read as an address, without
        // duplicates.
        if (const std::optional<QStringList> hosts = kvoLanScanHostsOverride()) {
            QList<QUrl> listed{seed};
            for (const QString& text : *hosts) {
                const std::optional<QUrl> base = KvoServerDiscovery::normalizeAddress(text);
                if (base && !listed.contains(*base)) {
                    listed.append(*base);
                }
            }
            return listed;
        }
        return KvoServerDiscovery::candidates(interfaces(), seed);
    };
}

KvoServerDiscovery::KvoServerDiscovery(KvoClock& clock, KvoHttpClient& http, KvoServerCandidateSource source)
    : m_shared(std::make_shared<Shared>(clock, http)), m_source(std::move(source)) {
    if (!m_source) {
        m_source = kvoProgramServerCandidates();
    }
}

KvoServerDiscovery::~KvoServerDiscovery() {
    dispose();
}

bool KvoServerDiscovery::closed() const {
    return m_shared->closed;
}

int KvoServerDiscovery::runningRequests() const {
    int running = 0;
    for (const QPointer<KvoHttpStream>& stream : m_shared->streams) {
        // A stream may be finished while its check has not yet resumed to take it off the list, so
        // finished ones are not counted.
        if (stream && !stream->isFinished()) {
            ++running;
        }
    }
    return running;
}

void KvoServerDiscovery::dispose() {
    // The flag is set before the aborts so that a check ended by them reports closed and no worker
    // starts another request. The list is emptied first because a resuming check removes its
    // stream from it, which must not disturb the loop. A second call finds nothing to abort.
    m_shared->closed = true;
    const QList<QPointer<KvoHttpStream>> streams = std::exchange(m_shared->streams, {});
    for (const QPointer<KvoHttpStream>& stream : streams) {
        if (stream) {
            stream->abort();
        }
    }
}

// The seed stays first and is therefore tried first. With one network and a seed on port 9000
// inside it, 254 hosts on two ports give 508 entries, the seed among them; on port 8000 over http
// it is 254.
QList<QUrl> KvoServerDiscovery::candidates(const QStringList& addresses, const QUrl& seed) {
    QList<QUrl> result{seed};
    QSet<QUrl> seen{seed};
    const auto add = [&result, &seen](const QUrl& uri) {
        if (!seen.contains(uri)) {
            seen.insert(uri);
            result.append(uri);
        }
    };
    QStringList prefixes;
    QStringList texts = addresses;
    texts.append(seed.host());
    for (const QString& text : texts) {
        QHostAddress address;
        // setAddress reads only literal addresses, so a seed given by host name adds no network.
        // IPv6, loopback and link-local addresses are left out too.
        if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol ||
            address.isLoopback() || text.startsWith(QLatin1String("169.254."))) {
            continue;
        }
        // The first three octets stand for the network, whatever its real mask is. Several
        // interfaces in one network give one prefix.
        const QString prefix = address.toString().section(QLatin1Char('.'), 0, 2);
        if (!prefixes.contains(prefix)) {
            prefixes.append(prefix);
        }
    }
    const int seedPort = seed.port(8000);
    for (const QString& prefix : prefixes) {
        // 0 and 255 are left out as the network and broadcast addresses of such a range.
        for (int last = 1; last <= 254; ++last) {
            const QString host = prefix + QLatin1Char('.') + QString::number(last);
            add(discoveryHostUri(QStringLiteral("http"), host, 8000));
            if (seedPort != 8000) {
                add(discoveryHostUri(seed.scheme(), host, seedPort));
            }
        }
    }
    return result;
}

std::optional<QUrl> KvoServerDiscovery::normalizeAddress(const QString& text) {
    QString compact;
    compact.reserve(text.size());
    // Whitespace is removed everywhere, not just at the ends: "my-pc : 9000" becomes host my-pc
    // with port 9000.
    for (const QChar c : text) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    if (compact.isEmpty()) {
        return std::nullopt;
    }
    // The scheme has to be there before parsing, since the part before the colon in "my-pc:9000"
    // could otherwise be read as a scheme.
    if (!compact.contains(QLatin1String("://"))) {
        compact.prepend(QLatin1String("http://"));
    }
    const QUrl parsed(compact, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    // A missing port becomes 8000, for https as well. Anything after host and port is dropped.
    const QUrl uri = discoveryHostUri(scheme, parsed.host(), parsed.port(8000));
    if (!uri.isValid()) {
        return std::nullopt;
    }
    return uri;
}

// An answer counts as a server only with the expected serverKind text and a teams list, so another
// service that returns JSON is turned down. The list may be empty.
std::optional<KvoRemoteServer> KvoServerDiscovery::serverFromState(const QUrl& uri, const KvoJson& state) {
    if (!state.is_object() || !kvoField(state, "serverKind").is_string() ||
        kvoReadText(kvoField(state, "serverKind")) != QLatin1String("sarn-native") ||
        !kvoField(state, "teams").is_array()) {
        return std::nullopt;
    }
    // A name that is empty after sanitizing is replaced by the address's host.
    const QString name = kvoSanitizedHostName(kvoReadText(kvoField(state, "hostName")));
    return KvoRemoteServer{uri, name.isEmpty() ? uri.host() : name,
                           kvoReadText(kvoField(state, "pellarServerId"))};
}

QCoro::Task<KvoRemoteServerConnection> KvoServerDiscovery::verify(QUrl uri, KvoRemoteQuery query,
                                                                  int timeoutMs) {
    return verifyWith(m_shared, std::move(uri), std::move(query), timeoutMs);
}

// Static in effect: it works on the shared block passed by value and never on the object, which
// may be destroyed while the request runs.
QCoro::Task<KvoRemoteServerConnection> KvoServerDiscovery::verifyWith(std::shared_ptr<Shared> shared,
                                                                      QUrl uri, KvoRemoteQuery query,
                                                                      int timeoutMs) {
    if (shared->closed) {
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::closed,
                                      QStringLiteral("Discovery closed"), uri);
    }
    KvoHttpRequest request;
    request.url = remoteApiUrl(uri, QStringLiteral("/api/state"), query);
    request.connectTimeoutMs = timeoutMs;
    request.responseTimeoutMs = timeoutMs;
    // The whole request, body included, has timeoutMs.
    request.totalTimeoutMs = timeoutMs;
    request.maxBodyBytes = kvoServerDiscoveryMaxBodyBytes;
    QString refusal;
    std::unique_ptr<KvoHttpStream> stream(shared->http.open(request, &refusal));
    if (!stream) {
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::transport, refusal, uri);
    }
    // Listed so that dispose can abort it and runningRequests can count it; taken off again as
    // soon as it has finished.
    shared->streams.append(stream.get());
    QByteArray body;
    // body is captured by reference and lives in the coroutine's frame across the await. The
    // stream is also the connection's context, so the connection ends with it.
    QObject::connect(stream.get(), &KvoHttpStream::dataReceived, stream.get(),
                     [&body](const QByteArray& chunk) { body.append(chunk); });
    auto finished = qCoro(stream.get(), &KvoHttpStream::finished);
    co_await finished;
    shared->streams.removeAll(stream.get());
    // Copied out because the stream is destroyed before the results are judged.
    const int status = stream->status();
    const QString errorCode = stream->errorCode();
    const QString errorMessage = stream->errorMessage();
    stream.reset();

    if (errorCode == QLatin1String("connect_timeout") || errorCode == QLatin1String("response_timeout") ||
        errorCode == QLatin1String("stall_timeout") || errorCode == QLatin1String("total_timeout")) {
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::timeout,
                                      QStringLiteral("Zeitüberschreitung nach %1 ms").arg(timeoutMs), uri);
    }
    if (!errorCode.isEmpty()) {
        // An abort by dispose arrives here as an error code; the flag tells it apart from a real
        // transport failure.
        if (shared->closed) {
            throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::closed,
                                          QStringLiteral("Discovery closed"), uri);
        }
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::transport,
                                      errorMessage.isEmpty() ? errorCode : errorMessage, uri);
    }
    // Only 200 is accepted; a 204, for example, is an error too.
    if (status != 200) {
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::http,
                                      QStringLiteral("HTTP ") + QString::number(status), uri);
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoded text itself is not needed; decoding shows whether the bytes are valid UTF-8, and
    // the parser below works on the raw body.
    const QString decoded = decoder(body);
    Q_UNUSED(decoded);
    if (decoder.hasError()) {
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::decode,
                                      QStringLiteral("Antwort ist kein gültiges UTF-8"), uri);
    }
    KvoJsonResult parsed = kvoParseJson(body);
    if (!parsed.ok()) {
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::decode,
                                      QStringLiteral("Antwort ist kein JSON: ") + parsed.error, uri);
    }
    std::optional<KvoRemoteServer> server = serverFromState(uri, *parsed.value);
    if (!server) {
        throw KvoServerDiscoveryError(KvoServerDiscoveryError::Kind::format,
                                      QStringLiteral("Not a Korvanto server"), uri);
    }
    // The state is moved out only now, after serverFromState has read it.
    co_return KvoRemoteServerConnection{std::move(*server), std::move(*parsed.value)};
}

namespace {

QCoro::Task<> discoveryScanWorker(std::function<QCoro::Task<KvoRemoteServerConnection>(QUrl)> probe,
                                  std::function<bool()> closed, std::shared_ptr<KvoDiscoveryScanRun> run,
                                  std::shared_ptr<std::function<void(const KvoRemoteServer&)>> onFound) {
    while (!closed() && run->next < run->candidates.size()) {
        // Taking and advancing happen with no await in between, so workers on the same thread
        // never get the same candidate.
        const QUrl uri = run->candidates.at(run->next++);
        try {
            QCoro::Task<KvoRemoteServerConnection> probing = probe(uri);
            const KvoRemoteServerConnection found = co_await probing;
            // Checked again because dispose may have run during the await; a server found too late
            // is not reported. Servers are reported in the order they answer, not in candidate
            // order.
            if (!closed() && *onFound) {
                (*onFound)(found.server);
            }
        } catch (...) {
            // No host there, or none that answered in time: the next candidate.
        }
    }
}

} // namespace

QCoro::Task<> KvoServerDiscovery::scan(QUrl seed, std::function<void(const KvoRemoteServer&)> onFound) {
    // A local copy, as the object may be gone after the first await. m_source is used before that
    // point.
    const std::shared_ptr<Shared> shared = m_shared;
    try {
        if (shared->closed) {
            co_return;
        }
        auto run = std::make_shared<KvoDiscoveryScanRun>();
        run->candidates = m_source(seed);
        auto found = std::make_shared<std::function<void(const KvoRemoteServer&)>>(std::move(onFound));
        const auto probe = [shared](QUrl uri) {
            return verifyWith(shared, std::move(uri), defaultQuery(), kvoServerDiscoveryProbeMs);
        };
        const auto closed = [shared] { return shared->closed; };
        std::vector<QCoro::Task<>> workers;
        workers.reserve(kvoServerDiscoveryWorkers);
        for (int i = 0; i < kvoServerDiscoveryWorkers; ++i) {
            // QCoro tasks start when created, so each worker begins its first check here and they
            // all run side by side. The loop below merely waits until the last one has ended.
            workers.push_back(discoveryScanWorker(probe, closed, run, found));
        }
        for (QCoro::Task<>& worker : workers) {
            co_await std::move(worker);
        }
    } catch (...) {
        // A scan never fails; what it found so far has been reported.
    }
}
