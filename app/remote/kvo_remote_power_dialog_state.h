#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

template <typename T> class KvoDialogOutcome;

// The state of the remote's power question ("PC herunterfahren"). Its outcome completes once with
// "cancel", "reboot" or "poweroff", or with none when the state goes unanswered. A tap outside the
// dialog gives no answer and leaves it open.
class KvoRemotePowerDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the remote page's dialogs")

public:
    explicit KvoRemotePowerDialogState(QObject* parent = nullptr);
    ~KvoRemotePowerDialogState() override;

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void reboot();
    Q_INVOKABLE void powerOff();

    std::shared_ptr<KvoDialogOutcome<QString>> outcome() const { return m_outcome; }

private:
    std::shared_ptr<KvoDialogOutcome<QString>> m_outcome;
};
