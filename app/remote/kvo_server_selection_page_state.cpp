/*
 * Drives the choice of another host: a search fills the list, and a tile, a typed address or a
 * scanned code leads to one check whose connection completes the outcome. The invokable methods
 * start coroutines and return without waiting; scanned text runs through _submit() and then
 * _choose(), so each way in gets the same check. Late results are held back by two tests after an
 * await: a QPointer for a destroyed page and m_closed for one that was left.
 */
#include "kvo_server_selection_page_state.h"

#include "util/kvo_task_failure.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace {

// Runs a step of the page nobody awaits; a failure is logged.
QCoro::Task<> runSelectionPageStep(QCoro::Task<> task) {
    // Failure arrives as text instead of an exception, because no caller is there to catch one. A
    // null string means success, so a failure with an empty message is still logged.
    QCoro::Task<QString> running = kvoTaskFailure(std::move(task));
    const QString failure = co_await running;
    if (!failure.isNull()) {
        qWarning("Korvanto: Serverauswahl fehlgeschlagen: %s", qPrintable(failure));
    }
}

} // namespace

KvoServerSelectionPageState::KvoServerSelectionPageState(KvoRemoteServer current, bool connected,
                                                         bool english, KvoServerSelectionCalls calls,
                                                         QObject* parent)
    : QObject(parent), m_current(std::move(current)), m_connected(connected),
      m_texts(kvoServerSelectionTexts(english)), m_calls(std::move(calls)),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoRemoteServerConnection>>()) {}

KvoServerSelectionPageState::~KvoServerSelectionPageState() {
    // Set before the outcome completes: a QPointer to this page is not yet null while this body
    // runs, so code resumed by complete() needs the flag to see that the page is gone.
    m_closed = true;
    m_outcome->complete(std::nullopt);
}

void KvoServerSelectionPageState::setCurrent(const QString& name, bool connected) {
    // A blank name falls back to the host part of the address, so the tile keeps a label. The
    // comparison uses the trimmed name: " Halle 2 " against a stored "Halle 2" with the same
    // connection state emits nothing.
    const QString shown = name.trimmed().isEmpty() ? m_current.uri.host() : name.trimmed();
    if (shown == m_current.name && connected == m_connected) {
        return;
    }
    m_current.name = shown;
    m_connected = connected;
    Q_EMIT changed();
}

QList<KvoServerTile> KvoServerSelectionPageState::tileList() const {
    return kvoServerSelectionTiles(m_found, m_current, m_connected);
}

QVariantList KvoServerSelectionPageState::tiles() const {
    QVariantList result;
    for (const KvoServerTile& tile : tileList()) {
        result.append(QVariantMap{{QStringLiteral("name"), tile.server.name},
                                  {QStringLiteral("line"), kvoServerTileLine(tile, m_texts)},
                                  {QStringLiteral("uri"), tile.server.uri.toString()},
                                  {QStringLiteral("current"), tile.current}});
    }
    return result;
}

QString KvoServerSelectionPageState::progressText() const {
    // A host can be chosen while a search still runs, so both flags may be set; the check then
    // takes precedence.
    if (m_connecting) {
        return m_texts.checking;
    }
    return m_searching ? m_texts.searching : QString();
}

bool KvoServerSelectionPageState::noneFound() const {
    // The list holds the current host besides the found ones, so a single tile means that the
    // search added nothing.
    return !m_searching && tileList().size() <= 1;
}

void KvoServerSelectionPageState::merge(const KvoRemoteServer& server) {
    if (m_closed) {
        return;
    }
    kvoMergeFoundServer(m_found, server, m_current.uri);
    Q_EMIT changed();
}

QCoro::Task<> KvoServerSelectionPageState::_search() {
    if (m_searching || m_connecting || !m_calls.search) {
        co_return;
    }
    m_found.clear();
    // Set before the first await, so a second call made during the search returns at the guard
    // above. Results of the previous search are dropped, while a failed search keeps what it has
    // merged so far.
    m_searching = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<KvoServerSelectionPageState> self(this);
    // Named, not a temporary inside the await: what the await holds must outlive it exactly once.
    std::function<void(const KvoRemoteServer&)> onFound = [self](const KvoRemoteServer& server) {
        if (self) {
            self->merge(server);
        }
    };
    try {
        QCoro::Task<> searching = m_calls.search(onFound);
        co_await searching;
    } catch (...) {
        // A search that fails has found what it found.
    }
    if (self) {
        m_searching = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> KvoServerSelectionPageState::_choose(QUrl uri) {
    if (m_connecting || gone()) {
        co_return;
    }
    // Only a connected current host ends the page without a check. If the connection is lost,
    // choosing the same host goes on to the check below and can return a fresh connection.
    if (uri == m_current.uri && m_connected) {
        m_outcome->complete(std::nullopt);
        co_return;
    }
    m_connecting = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<KvoServerSelectionPageState> self(this);
    try {
        QCoro::Task<KvoRemoteServerConnection> checking = m_calls.connect(uri);
        KvoRemoteServerConnection connection = co_await checking;
        // The page may have been left or destroyed during the check; the connection is then
        // discarded and the outcome stays as it was.
        if (self && !m_closed) {
            m_outcome->complete(std::move(connection));
        }
    } catch (const std::exception& error) {
        // Logged even when the page is gone: uri belongs to the coroutine, not to the page. The
        // user sees one general text for every kind of failure.
        qWarning("Korvanto: Server %s konnte nicht geprüft werden: %s", qPrintable(uri.toString()),
                 error.what());
        if (self && !m_closed) {
            m_error = m_texts.unreachable;
        }
    } catch (...) {
        if (self && !m_closed) {
            m_error = m_texts.unreachable;
        }
    }
    if (self && !m_closed) {
        m_connecting = false;
        Q_EMIT changed();
    }
}

QCoro::Task<> KvoServerSelectionPageState::_submit(QString text) {
    if (m_connecting || gone()) {
        co_return;
    }
    const std::optional<QUrl> uri = KvoServerDiscovery::normalizeAddress(text);
    // Text that gives no usable address shows an error and sends no request. A bare "halle" is
    // accepted and gets http and port 8000.
    if (!uri) {
        m_error = m_texts.invalidAddress;
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<> choosing = _choose(*uri);
    co_await choosing;
}

QCoro::Task<> KvoServerSelectionPageState::_scanQr() {
    if (m_connecting || gone() || !m_calls.scanQr) {
        co_return;
    }
    QPointer<KvoServerSelectionPageState> self(this);
    QCoro::Task<std::optional<QString>> scanning = m_calls.scanQr();
    const std::optional<QString> answer = co_await scanning;
    // Leaving the scan without a code is no error, so the page stays unchanged. No flag marks a
    // running scan; _submit() therefore tests again whether a check has begun or the page has
    // answered meanwhile.
    if (!self || m_closed || !answer || answer->trimmed().isEmpty()) {
        co_return;
    }
    QCoro::Task<> submitting = _submit(*answer);
    co_await submitting;
}

void KvoServerSelectionPageState::search() {
    runSelectionPageStep(_search());
}

void KvoServerSelectionPageState::choose(const QString& uri) {
    runSelectionPageStep(_choose(QUrl(uri)));
}

void KvoServerSelectionPageState::submit(const QString& text) {
    runSelectionPageStep(_submit(text));
}

void KvoServerSelectionPageState::scanQr() {
    runSelectionPageStep(_scanQr());
}

void KvoServerSelectionPageState::back() {
    // A running check is not cancelled here; the flag makes its late result and error go unused.
    m_closed = true;
    m_outcome->complete(std::nullopt);
}
