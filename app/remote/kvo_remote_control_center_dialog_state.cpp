/*
 * Ties a dialog's outcome to the sheet it shows: the outcome completes as soon as a check finds
 * the sheet closed or gone, and with no value when the sheet is destroyed.
 */
#include "kvo_remote_control_center_dialog_state.h"

#include <utility>

KvoRemoteControlCenterDialogState::KvoRemoteControlCenterDialogState(KvoControlCenter* sheet,
                                                                     KvoRemoteControlCenterAccount account,
                                                                     QObject* parent)
    : QObject(parent), m_sheet(sheet), m_account(std::move(account)) {
    if (sheet) {
        connect(sheet, &KvoControlCenter::changed, this, &KvoRemoteControlCenterDialogState::follow);
        connect(sheet, &QObject::destroyed, this, [this] { m_outcome->complete(std::nullopt); });
    }
    // Checked once at the start too, since a null sheet can never signal a change.
    follow();
}

void KvoRemoteControlCenterDialogState::follow() {
    if (!m_sheet || !m_sheet->isOpen()) {
        m_outcome->complete(true);
    }
}
