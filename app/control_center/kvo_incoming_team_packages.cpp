/*
 * Imports handed-over packages one after another, with a single waiting place that a later arrival
 * overwrites. A call during the boot or a running import only fills that place; bootFinished or
 * the end of the import then starts it through the same entry.
 */
#include "kvo_incoming_team_packages.h"

#include <QPointer>

#include <exception>

KvoIncomingTeamPackages::KvoIncomingTeamPackages(Host host, QObject* parent)
    : QObject(parent), m_host(std::move(host)) {}

QCoro::Task<> KvoIncomingTeamPackages::_handleIncomingTeamPackage(QString path, QString name) {
    path = path.trimmed();
    if (path.isEmpty() || m_handled.contains(path)) {
        co_return;
    }
    if (!m_host.bootDone() || m_running) {
        m_queued = std::make_pair(name.trimmed(), path);
        co_return;
    }
    // Marked before the import, so a path whose import fails is not taken again.
    m_handled.insert(path);
    m_running = true;
    const QString label = name.trimmed().isEmpty() ? QStringLiteral("Geteiltes Team-Paket") : name.trimmed();
    QPointer<KvoIncomingTeamPackages> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> importing = m_host.importFromPath(path, label);
        co_await importing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Must be cleared first, or the waiting package would only queue itself again.
        m_running = false;
        startQueued();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void KvoIncomingTeamPackages::bootFinished() {
    if (!m_running) {
        startQueued();
    }
}

void KvoIncomingTeamPackages::startQueued() {
    if (!m_queued) {
        return;
    }
    const auto [name, path] = *m_queued;
    m_queued.reset();
    m_host.startUnawaited(_handleIncomingTeamPackage(path, name));
}
