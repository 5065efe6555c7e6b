#pragma once

#include "control_center/kvo_control_center.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

class KvoClock;
class KvoRemoteMenuHost;

// Where the remote's control center shows: a modal dialog holding the control center sheet.
class KvoRemoteControlCenterView {
public:
    virtual ~KvoRemoteControlCenterView() = default;
    // Shows the open sheet and completes when it closed; throws when it cannot be shown.
    virtual QCoro::Task<> showControlCenter(KvoControlCenter* sheet) = 0;
};

// The host's control center sheet shown on a remote: its values come from the remote page (the
// host's own settings are only shown, never changed from here), its team actions work on the
// standalone copy, and what only the host can do answers with a notice. It keeps the dialog's own
// host name, so that a rename shows at once while the page's host name follows the next state
// document. Part of the remote menu; it reaches the page through the menu's host.
class KvoRemoteControlCenter : public QObject {
    Q_OBJECT
public:
    KvoRemoteControlCenter(KvoRemoteMenuHost& host, KvoClock& clock, QObject* parent = nullptr);
    ~KvoRemoteControlCenter() override;

    KvoControlCenter* sheet() const { return m_sheet.get(); }
    const QString& dialogHostName() const { return m_dialogHostName; }
    // The dialog opens: it takes the page's host name as its own.
    void takeHostName(const QString& hostName) { m_dialogHostName = hostName; }

    // Where "Logs kopieren" puts its text; by default the system clipboard.
    void setClipboard(std::function<void(const QString&)> clipboard) { m_clipboard = std::move(clipboard); }

private:
    class Host;
    friend class Host;
    KvoRemoteMenuHost& m_host;
    QString m_dialogHostName;
    std::function<void(const QString&)> m_clipboard;
    std::unique_ptr<KvoControlCenter> m_sheet;
};
