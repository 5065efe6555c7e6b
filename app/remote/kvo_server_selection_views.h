#pragma once

#include "kvo_server_discovery.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

class KvoServerSelectionPageState;

// Where the remote shows its server switch page and the address page. Tests answer; the program
// shows the views on the remote page's dialog layer.
class KvoServerSelectionViews {
public:
    virtual ~KvoServerSelectionViews() = default;
    // Shows the switch page, which it takes over, until it closes: the chosen host's connection, or
    // none.
    virtual QCoro::Task<std::optional<KvoRemoteServerConnection>>
    showServerSelection(KvoServerSelectionPageState* page) = 0;
    // The address page of the remote connect: the scanned or typed text, or none.
    virtual QCoro::Task<std::optional<QString>> scanServerAddress() = 0;
};
