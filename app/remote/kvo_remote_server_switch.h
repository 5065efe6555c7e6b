#pragma once

#include "kvo_remote_mirror.h"
#include "kvo_server_discovery.h"
#include "util/kvo_json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class KvoClock;
class KvoHttpClient;
class KvoPreferences;
class KvoRemoteConnector;
class KvoServerSelectionPageState;
class KvoServerSelectionViews;

// What the server switch and the QR connect use.
struct KvoServerSelectionDeps {
    // Shows the switch page and the address page; none: they close at once without a result.
    KvoServerSelectionViews* views = nullptr;
    // A new discovery per opening of the switch page; empty: the program's own.
    std::function<std::unique_ptr<KvoServerDiscovery>()> discoveryFactory{};
    // Whether the switch texts are English; empty: the app's language.
    std::function<bool()> english{};
};

// What the server switch reads and changes of the remote page.
class KvoRemoteServerSwitchHost {
public:
    virtual ~KvoRemoteServerSwitchHost() = default;
    virtual bool switchMounted() const = 0;
    virtual const KvoRemoteMirror& switchMirror() const = 0;
    virtual void switchSetMirror(KvoRemoteMirror mirror) = 0;
    // Applies the checked host's state document to the mirror.
    virtual void switchApplyState(const KvoJson& document) = 0;
    virtual void switchShowNotice(const QString& text) = 0;
    // The standalone copy's offers after a switch (not awaited).
    virtual void switchOfferTransfers() = 0;
};

// The remote's switch to another host (the server selection page, a host checked before the
// switch, the current connection kept until then) and the QR connect of the connect view.
class KvoRemoteServerSwitch : public QObject {
    Q_OBJECT
public:
    KvoRemoteServerSwitch(KvoRemoteServerSwitchHost& host, KvoRemoteConnector& connector, KvoClock& clock,
                          KvoHttpClient& http, KvoPreferences& preferences, KvoServerSelectionDeps deps,
                          QObject* parent = nullptr);
    ~KvoRemoteServerSwitch() override;

    // The server selection page is open.
    bool selectionOpen() const { return m_selectionOpen; }

    // The switch page: the current connection keeps working until a checked host is in hand;
    // then the switch. Throws only what the page's view throws.
    QCoro::Task<> _openServerSelection();
    // The address page, then a connect to its answer.
    QCoro::Task<> _scanQr();
    // The current host's name or connection changed: the open page's tile of it follows.
    void followCurrentHost();

private:
    bool english() const;
    // The host still plays and the remote can read its state: the switch waits (a notice says so).
    bool blockedByPlayback(bool english);
    // Step by step as one switch to a checked host.
    void switchToCheckedServer(const KvoRemoteServerConnection& connection, const QUrl& oldUri,
                               const QString& oldServerId);

    KvoRemoteServerSwitchHost& m_host;
    KvoRemoteConnector& m_connector;
    KvoClock& m_clock;
    KvoHttpClient& m_http;
    KvoPreferences& m_preferences;
    KvoServerSelectionDeps m_deps;
    bool m_selectionOpen = false;
    QPointer<KvoServerSelectionPageState> m_openPage;
};
