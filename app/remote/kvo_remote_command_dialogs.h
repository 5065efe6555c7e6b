#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

// What the remote's commands and edits show the user: floating notices, the cut delete question
// and the power choice. The remote page holds one of these; tests answer with fakes.
class KvoRemoteCommandDialogs {
public:
    virtual ~KvoRemoteCommandDialogs() = default;
    // A short floating notice (not kept).
    virtual void showRemoteNotice(const QString& text) = 0;
    // "Cut löschen?" with the remote's text: true for "Löschen", false for "Abbrechen", none when
    // dismissed or when it cannot be shown.
    virtual QCoro::Task<std::optional<bool>> confirmRemoteCutDelete() = 0;
    // "PC herunterfahren": "cancel", "reboot" or "poweroff"; none when the dialog went without an
    // answer or cannot be shown.
    virtual QCoro::Task<std::optional<QString>> chooseRemotePowerAction() = 0;
};
