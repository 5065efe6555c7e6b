/*
 * Builds the state of an account page together with its dialogs, from the service, clock, opener
 * and links held here.
 */
#include "kvo_account_page_services.h"

#include "kvo_account_service.h"
#include "kvo_account_settings_page_state.h"
#include "kvo_quick_account_dialogs.h"

#include <QQmlEngine>

KvoAccountPageServices::KvoAccountPageServices(KvoAccountService* service, KvoClock& clock, KvoUrlOpener& opener,
                                               const QString& websiteUrl, QObject* parent)
    : QObject(parent), m_service(service), m_clock(clock), m_opener(opener),
      m_links(KvoLegalLinks::fromWebsite(websiteUrl)) {}

KvoAccountSettingsPageState* KvoAccountPageServices::createPageState(bool passwordRecovery, QQuickItem* page,
                                                                     QQuickItem* dialogLayer) {
    auto* dialogs = new KvoQuickAccountDialogs(dialogLayer);
    auto* state = new KvoAccountSettingsPageState(
        KvoAccountPageDeps{m_service.data(), m_clock, m_opener, m_links, dialogs}, passwordRecovery, page);
    // The state's constructor needs the dialogs, so they can become its children only now; from
    // here on the state deletes them.
    dialogs->setParent(state);
    // Explicit C++ ownership keeps QML's garbage collector from deleting the returned state.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}
