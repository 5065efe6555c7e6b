#pragma once

#include "kvo_team_package_dialogs.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// The line above the QR code of the send dialog.
QString kvoTeamSendDialogMessage(int teamCount);

// The send dialog "Teams senden": the QR code of the sender payload, the package address and its
// copy button. Its outcome completes when the dialog is closed.
class KvoTeamSendDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the team dialogs")
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString payload READ payload CONSTANT)
    Q_PROPERTY(int teamCount READ teamCount CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    KvoTeamSendDialogState(KvoTeamSendDialogModel model, std::function<void()> copyAddress,
                           QObject* parent = nullptr);
    ~KvoTeamSendDialogState() override;

    QString address() const { return m_model.address; }
    QString payload() const { return m_model.payload; }
    int teamCount() const { return m_model.teamCount; }
    QString message() const { return kvoTeamSendDialogMessage(m_model.teamCount); }

    // "Adresse kopieren".
    Q_INVOKABLE void copyAddress();
    Q_INVOKABLE void close();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    KvoTeamSendDialogModel m_model;
    std::function<void()> m_copyAddress;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
