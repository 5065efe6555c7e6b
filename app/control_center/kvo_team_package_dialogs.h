#pragma once

#include "kvo_team_package_rules.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// What the send dialog "Teams senden" shows.
struct KvoTeamSendDialogModel {
    QString address; // the package address, also what "Adresse kopieren" copies
    QString payload; // the QR code's text
    int teamCount = 0;
};

// The dialogs and pages of the team packages, shown without blocking. The page holds one; tests
// answer with fakes. Without an implementation of the transfer views the send dialog closes at
// once and the receive page returns nothing.
class KvoTeamPackageDialogs {
public:
    virtual ~KvoTeamPackageDialogs() = default;
    // The import preview "Team-Paket importieren?": true for "Importieren", false for
    // "Abbrechen", none when it was closed otherwise.
    virtual QCoro::Task<std::optional<bool>> confirmImport(KvoTeamImportPreview preview) = 0;
    // The send dialog until it is closed; copyAddress runs for its "Adresse kopieren".
    virtual QCoro::Task<> showSendTeams(KvoTeamSendDialogModel model, std::function<void()> copyAddress) {
        static_cast<void>(model);
        static_cast<void>(copyAddress);
        co_return;
    }
    // The receive page "Teams empfangen": the scanned or typed text, trimmed; none after "Zurück".
    virtual QCoro::Task<std::optional<QString>> scanTeamSender() { co_return std::nullopt; }
};
