#include "kvo_remote_control_center_dialog_state.h"

KvoRemoteControlCenterDialogState::KvoRemoteControlCenterDialogState(KvoControlCenter* sheet, QObject* parent)
    : QObject(parent), m_sheet(sheet) {
    if (sheet) {
        connect(sheet, &KvoControlCenter::changed, this, &KvoRemoteControlCenterDialogState::follow);
        connect(sheet, &QObject::destroyed, this, [this] { m_outcome->complete(std::nullopt); });
    }
    follow();
}

void KvoRemoteControlCenterDialogState::follow() {
    if (!m_sheet || !m_sheet->isOpen()) {
        m_outcome->complete(true);
    }
}
