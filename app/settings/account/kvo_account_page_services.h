#pragma once

#include "kvo_account_settings_page_state.h"
#include "kvo_legal_links.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>


// What an account page needs from the program: the account service, the clock, the browser and
// the product website's address. Each opened page asks it for a state of its own.
class KvoAccountPageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's start")

public:
    // The service, clock and opener must outlive this object and every page state it makes.
    KvoAccountPageServices(KvoAccountService* service, KvoClock& clock, KvoUrlOpener& opener,
                           const QString& websiteUrl, QObject* parent = nullptr);

    // A page state owned by `page`, showing its dialogs on `dialogLayer`.
    Q_INVOKABLE KvoAccountSettingsPageState* createPageState(bool passwordRecovery, QQuickItem* page,
                                                             QQuickItem* dialogLayer);

private:
    QPointer<KvoAccountService> m_service;
    KvoClock& m_clock;
    KvoUrlOpener& m_opener;
    KvoLegalLinks m_links;
};
