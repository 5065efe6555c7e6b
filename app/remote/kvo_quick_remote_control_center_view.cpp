/*
 * Shows the control center sheet as a dialog and waits until the sheet is closed. The dialog state
 * watches the sheet and completes its outcome when the sheet closes or is destroyed;
 * showControlCenter waits for that outcome and then removes the view.
 */
#include "kvo_quick_remote_control_center_view.h"

#include "store/kvo_dialog_view.h"

#include <stdexcept>

KvoRemoteControlCenterDialogState::KvoRemoteControlCenterDialogState(KvoControlCenter* sheet,
                                                                     KvoRemoteControlCenterAccount account,
                                                                     QObject* parent)
    : QObject(parent), m_sheet(sheet), m_account(std::move(account)) {
    if (sheet) {
        connect(sheet, &KvoControlCenter::changed, this, &KvoRemoteControlCenterDialogState::follow);
        // A sheet can go without a last change signal, and the waiting must end then too.
        connect(sheet, &QObject::destroyed, this, [this] { m_outcome->complete(std::nullopt); });
    }
    // Looked at once right away: a missing or already closed sheet may send no change, and the
    // waiting would not end.
    follow();
}

void KvoRemoteControlCenterDialogState::follow() {
    if (!m_sheet || !m_sheet->isOpen()) {
        m_outcome->complete(true);
    }
}

KvoQuickRemoteControlCenterView::KvoQuickRemoteControlCenterView(QObject* parent) : QObject(parent) {}

QCoro::Task<> KvoQuickRemoteControlCenterView::showControlCenter(KvoControlCenter* sheet) {
    auto* state = new KvoRemoteControlCenterDialogState(sheet, m_account, this);
    // Held here as well, so the outcome survives if the state is deleted during the wait.
    const std::shared_ptr<KvoDialogOutcome<bool>> outcome = state->outcome();
    QPointer<QQuickItem> view =
        kvoShowDialogView(m_layer, QStringLiteral("RemoteControlCenterDialog.qml"), state);
    if (!view) {
        // No view has taken the state, so it is deleted here.
        delete state;
        throw std::runtime_error("Kontrollzentrum konnte nicht angezeigt werden");
    }
    QPointer<QObject> guard(state);
    auto waiting = kvoWaitFor(outcome);
    co_await waiting;
    kvoCloseDialogView(view, guard);
}
