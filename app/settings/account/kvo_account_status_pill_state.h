#pragma once

#include "kvo_account_records.h"
#include "kvo_account_service.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <optional>


// The account pill's own copy of the account: loaded when it is shown, again on every change the
// service reports and when the account page it opened closes. Only the newest reload stores its
// snapshot; a failed load shows the account as unavailable with the failure as tooltip.
class KvoAccountStatusPillState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(KvoAccountService* service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY snapshotChanged)
    Q_PROPERTY(QString label READ label NOTIFY snapshotChanged)
    Q_PROPERTY(QString compactLabel READ compactLabel NOTIFY snapshotChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY snapshotChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY snapshotChanged)
    Q_PROPERTY(QString color READ color NOTIFY snapshotChanged)
    // The card's action word: "Anmelden" signed out, else "Verwalten".
    Q_PROPERTY(QString action READ action NOTIFY snapshotChanged)
    // Whether the pill form may collapse to its icon: signed in and online.
    Q_PROPERTY(bool collapsible READ collapsible NOTIFY snapshotChanged)

public:
    explicit KvoAccountStatusPillState(QObject* parent = nullptr);
    ~KvoAccountStatusPillState() override;

    void classBegin() override;
    void componentComplete() override;

    KvoAccountService* service() const { return m_service; }
    void setService(KvoAccountService* service);
    bool loaded() const { return m_snapshot.has_value(); }
    const std::optional<KvoAccountSnapshot>& snapshot() const { return m_snapshot; }
    QString label() const;
    QString compactLabel() const;
    QString tooltip() const;
    QString icon() const;
    QString color() const;
    QString action() const;
    bool collapsible() const;
    int reloadGeneration() const { return m_reloadGeneration; }

    Q_INVOKABLE void _reload();
    // The account page that the pill opened has closed.
    Q_INVOKABLE void accountPageClosed();
    // The pill goes (its view, or the program, ends): nothing starts or is stored any more.
    void dispose();

Q_SIGNALS:
    void serviceChanged();
    void snapshotChanged();

private:
    void start();
    QCoro::Task<> reloadTask(int generation);

    QPointer<KvoAccountService> m_service;
    QMetaObject::Connection m_changesSubscription;
    std::optional<KvoAccountSnapshot> m_snapshot;
    int m_reloadGeneration = 0;
    bool m_complete = true;
    bool m_mounted = true;
};
