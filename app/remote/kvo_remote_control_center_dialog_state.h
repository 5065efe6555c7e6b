#pragma once

#include "control_center/kvo_control_center.h"
#include "settings/account/kvo_account_service.h"
#include "store/kvo_dialog_outcome.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The account the sheet's settings show: the program's one account service, and what opens the
// account page (called with a function to run once the page has closed), as the host's sheet has.
struct KvoRemoteControlCenterAccount {
    QPointer<KvoAccountService> service;
    QJSValue openAccountCallback;
};

// The remote control center dialog's state: the sheet it shows; it ends when the sheet closes.
class KvoRemoteControlCenterDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the remote's control center")
    Q_PROPERTY(KvoControlCenter* sheet READ sheet CONSTANT)
    Q_PROPERTY(KvoAccountService* accountService READ accountService CONSTANT)
    Q_PROPERTY(QJSValue openAccountCallback READ openAccountCallback CONSTANT)

public:
    explicit KvoRemoteControlCenterDialogState(KvoControlCenter* sheet, KvoRemoteControlCenterAccount account = {},
                                               QObject* parent = nullptr);

    KvoControlCenter* sheet() const { return m_sheet; }
    KvoAccountService* accountService() const { return m_account.service; }
    QJSValue openAccountCallback() const { return m_account.openAccountCallback; }
    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    void follow();

    QPointer<KvoControlCenter> m_sheet;
    KvoRemoteControlCenterAccount m_account;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome = std::make_shared<KvoDialogOutcome<bool>>();
};
