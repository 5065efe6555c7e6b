#pragma once

#include "kvo_remote_connector.h"
#include "kvo_remote_mirror.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <qcorotask.h>

class KvoRemoteStandalone;

// What the remote menu, its training card and the control center it shows read and change of the
// remote page.
class KvoRemoteMenuHost {
public:
    virtual ~KvoRemoteMenuHost() = default;
    virtual bool menuMounted() const = 0;
    virtual const KvoRemoteMirror& menuMirror() const = 0;
    virtual void menuSetMirror(KvoRemoteMirror mirror) = 0;
    virtual const KvoRemoteConnection& menuConnection() const = 0;
    // The connected host's address as text, "" without one.
    virtual QString menuServerUrl() const = 0;
    virtual KvoTeamList menuVisibleTeams() const = 0;
    virtual bool menuHostCanPowerOff() const = 0;
    // The menu's switch "Willkommensbildschirm".
    virtual bool menuWelcomeScreenEnabled() const = 0;
    virtual void menuSetWelcomeScreenEnabled(bool enabled) = 0;
    virtual void menuMarkInteraction() = 0;
    virtual void menuShowNotice(const QString& text) = 0;
    // A command to the host; completes after its post.
    virtual QCoro::Task<> menuSend(QString action, KvoJson args) = 0;
    virtual QCoro::Task<> menuPostJson(QString path, KvoJson fields) = 0;
    // The quick chips: reconnect, switch server, disconnect, power.
    virtual QCoro::Task<> menuConnect(QString address) = 0;
    virtual void menuOpenServerSelection() = 0;
    virtual QCoro::Task<> menuDisconnect() = 0;
    virtual QCoro::Task<> menuConfirmPoweroff() = 0;
    // The root view's mode switch (mode text, remember).
    virtual void menuSelectMode(const QString& mode, bool remember) = 0;
    // Enters (true) or leaves the stage view together with the host.
    virtual QCoro::Task<> menuSwitchBrimlo(bool enter) = 0;
    // The standalone copy, for the control center's team actions.
    virtual KvoRemoteStandalone& menuStandalone() = 0;
};
