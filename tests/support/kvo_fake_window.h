#pragma once

#include "util/kvo_method_channel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// A fake of the program's window channel "kvo/window": keeps a fullscreen flag, answers like the
// program does and records every call as "method" or "method(true|false)".
struct KvoFakeWindow {
    explicit KvoFakeWindow(KvoChannelHub& hub);

    bool fullscreen = false;
    // When set, every call is answered with this error code.
    QString failWith{};
    QStringList calls{};
};

// A player stand-in that counts its stop() calls.
class KvoCountingPlayer : public QObject {
    Q_OBJECT
public:
    int stops = 0;
public Q_SLOTS:
    void stop() { ++stops; }
};
