#pragma once

#include "kvo_server_discovery.h"
#include "kvo_server_selection_rules.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What the switch page runs: a LAN scan, the check of a chosen host, and the address page.
struct KvoServerSelectionCalls {
    std::function<QCoro::Task<>(std::function<void(const KvoRemoteServer&)>)> search;
    // Fails when the host is unusable.
    std::function<QCoro::Task<KvoRemoteServerConnection>(QUrl)> connect;
    std::function<QCoro::Task<std::optional<QString>>()> scanQr;
};

// The server switch page (KvoServerSelectionPage): the hosts a search finds, the current one
// first; a chosen host is checked and the page closes with its connection. The current
// connection is untouched while the page is open. After the back action nothing that arrives late
// changes the page.
class KvoServerSelectionPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the remote page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QString searchAgainLabel READ searchAgainLabel CONSTANT)
    Q_PROPERTY(QString scanQrLabel READ scanQrLabel CONSTANT)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString switchLabel READ switchLabel CONSTANT)
    // Maps of name, line, hostPort, uri and current, in display order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool noneFound READ noneFound NOTIFY changed)
    Q_PROPERTY(QString noneFoundText READ noneFoundText CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    KvoServerSelectionPageState(KvoRemoteServer current, bool connected, bool english,
                                KvoServerSelectionCalls calls, QObject* parent = nullptr);
    ~KvoServerSelectionPageState() override;

    // The host in use changed its name or connection while the page is open.
    void setCurrent(const QString& name, bool connected);

    const KvoServerSelectionTexts& texts() const { return m_texts; }
    QString title() const { return m_texts.title; }
    QString intro() const { return m_texts.intro; }
    QString searchAgainLabel() const { return m_texts.searchAgain; }
    QString scanQrLabel() const { return m_texts.scanQr; }
    QString fieldLabel() const { return m_texts.fieldLabel; }
    QString hint() const { return QStringLiteral("192.168.178.101:8000"); }
    QString switchLabel() const { return m_texts.switchButton; }
    QVariantList tiles() const;
    QList<KvoServerTile> tileList() const;
    const KvoFoundServers& found() const { return m_found; }
    bool searching() const { return m_searching; }
    bool connecting() const { return m_connecting; }
    bool closed() const { return m_closed; }
    QString progressText() const;
    bool noneFound() const;
    QString noneFoundText() const { return m_texts.noneFound; }
    QString errorText() const { return m_error.value_or(QString()); }
    const KvoRemoteServer& currentServer() const { return m_current; }
    bool currentConnected() const { return m_connected; }

    // One search (the page's start and "Erneut suchen"); nothing while searching or connecting.
    QCoro::Task<> _search();
    // Checks the host and closes the page with its connection; the current host while connected
    // only closes the page.
    QCoro::Task<> _choose(QUrl uri);
    // A typed or scanned address.
    QCoro::Task<> _submit(QString text);
    // "QR-Code scannen".
    QCoro::Task<> _scanQr();

    Q_INVOKABLE void search();
    Q_INVOKABLE void choose(const QString& uri);
    Q_INVOKABLE void submit(const QString& text);
    Q_INVOKABLE void scanQr();
    // The back action: the page closes without a result.
    Q_INVOKABLE void back();

    std::shared_ptr<KvoDialogOutcome<KvoRemoteServerConnection>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void changed();

private:
    void merge(const KvoRemoteServer& server);
    // The page has answered or was left.
    bool gone() const { return m_closed || m_outcome->done(); }

    KvoRemoteServer m_current;
    bool m_connected;
    KvoServerSelectionTexts m_texts;
    KvoServerSelectionCalls m_calls;
    KvoFoundServers m_found;
    bool m_searching = false;
    bool m_connecting = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    std::shared_ptr<KvoDialogOutcome<KvoRemoteServerConnection>> m_outcome;
};
