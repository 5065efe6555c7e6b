#pragma once

#include "util/kvo_ordered_set.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

// Packages handed over by the native side: each path is imported once per run, one at a time,
// and at most one more waits (the latest). A package that arrives during the boot waits for its end.
class KvoIncomingTeamPackages : public QObject {
    Q_OBJECT
public:
    // What the queue needs of the page.
    struct Host {
        std::function<bool()> bootDone;
        // Imports the file; never fails to the caller in the page, but may here.
        std::function<QCoro::Task<>(QString path, QString sourceLabel)> importFromPath;
        // Runs a task nobody awaits; its failure is logged there.
        std::function<void(QCoro::Task<>)> startUnawaited;
    };

    explicit KvoIncomingTeamPackages(Host host, QObject* parent = nullptr);

    QCoro::Task<> _handleIncomingTeamPackage(QString path, QString name);
    // The boot has ended: a package that waited for it is started.
    void bootFinished();

    const std::optional<std::pair<QString, QString>>& queued() const { return m_queued; } // name, path
    bool handled(const QString& path) const { return m_handled.contains(path); }
    bool running() const { return m_running; }

private:
    void startQueued();

    Host m_host;
    std::optional<std::pair<QString, QString>> m_queued{};
    KvoOrderedSet m_handled{};
    bool m_running = false;
};
