#pragma once

#include "control_center/kvo_control_center.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The remote control center dialog's state: the sheet it shows; it ends when the sheet closes.
class KvoRemoteControlCenterDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the remote's control center")
    Q_PROPERTY(KvoControlCenter* sheet READ sheet CONSTANT)

public:
    explicit KvoRemoteControlCenterDialogState(KvoControlCenter* sheet, QObject* parent = nullptr);

    KvoControlCenter* sheet() const { return m_sheet; }
    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    void follow();

    QPointer<KvoControlCenter> m_sheet;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome = std::make_shared<KvoDialogOutcome<bool>>();
};
