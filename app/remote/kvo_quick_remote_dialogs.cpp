// The remote page's dialogs as QML views on its one dialog layer.
#include "kvo_quick_remote_dialogs.h"

#include "cut_studio/kvo_cut_delete_dialog_state.h"
#include "kvo_remote_confirm_dialog_state.h"
#include "kvo_remote_control_center_dialog_state.h"
#include "kvo_remote_name_dialog_state.h"
#include "kvo_remote_power_dialog_state.h"
#include "kvo_server_scanner_page_state.h"
#include "kvo_server_selection_page_state.h"
#include "kvo_standalone_teams_dialog_state.h"
#include "store/kvo_dialog_view.h"
#include "util/kvo_clock.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <stdexcept>

KvoQuickRemoteDialogs::KvoQuickRemoteDialogs(QObject* parent) : QObject(parent) {}

void KvoQuickRemoteDialogs::setDialogLayer(QQuickItem* layer) {
    if (m_layer == layer) {
        return;
    }
    // The former layer must no longer steer which window is watched.
    disconnect(m_layerWindowWatch);
    m_layer = layer;
    if (m_layer) {
        m_layerWindowWatch =
            connect(m_layer, &QQuickItem::windowChanged, this, &KvoQuickRemoteDialogs::watchLayerWindow);
    }
    // Needed besides the signal: the new layer may already be in a window, and with no layer the
    // watching has to stop.
    watchLayerWindow();
}

void KvoQuickRemoteDialogs::setClock(KvoClock& clock) {
    // The new object knows no window and no earlier touch, so the window has to be handed to it
    // again.
    m_touches = std::make_unique<KvoCoachTouches>(clock);
    watchLayerWindow();
}

void KvoQuickRemoteDialogs::setPageCovered(bool covered) {
    if (m_pageCovered != covered) {
        m_pageCovered = covered;
        Q_EMIT pageCoveredChanged();
    }
}

// Clock, layer and window can arrive in any order, so each of their changes leads here. Until a
// clock is set there is nothing to watch with; a layer outside a window gives null, which ends the
// watching.
void KvoQuickRemoteDialogs::watchLayerWindow() {
    if (m_touches) {
        m_touches->watch(m_layer ? m_layer->window() : nullptr);
    }
}

KvoUnaskedQuestionScene KvoQuickRemoteDialogs::unaskedQuestionScene() const {
    KvoUnaskedQuestionScene scene;
    // An open dialog on the layer and a cover reported through setPageCovered count the same.
    scene.somethingOpen = m_pageCovered || kvoTopDialogView(m_layer) != nullptr;
    // Without a clock the touch fields keep their defaults, and only what is open tells the scene
    // apart.
    if (m_touches) {
        scene.lastTouchMs = m_touches->lastTouchMs();
        scene.touching = m_touches->touching();
    }
    return scene;
}

// ---- Name, server switch and address page ----

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::askRemoteName() {
    auto* state = new KvoRemoteNameDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoRemoteNameDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<KvoRemoteServerConnection>>
KvoQuickRemoteDialogs::showServerSelection(KvoServerSelectionPageState* page) {
    // The caller made this page; as a child of this object it is owned like the states the other
    // questions create here.
    page->setParent(this);
    return kvoAskDialogView(m_layer, QStringLiteral("KvoServerSelectionPage.qml"), page, page->outcome());
}

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::scanServerAddress() {
    auto* state = new KvoServerScannerPageState(kvoRemoteConnectScannerTexts(), m_cameras, this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemoteServerScannerPage.qml"), state, state->outcome());
}

// ---- Commands: notices, cut delete, power ----

void KvoQuickRemoteDialogs::showRemoteNotice(const QString& text) {
    qInfo("Korvanto: %s", qPrintable(text));
    Q_EMIT noticeShown(text);
}

QCoro::Task<std::optional<bool>> KvoQuickRemoteDialogs::confirmRemoteCutDelete() {
    auto* state = new KvoCutDeleteDialogState(QStringLiteral("Dieser Cut wird auf dem Host entfernt."), this);
    // No value means the dialog went without an answer, which the caller can tell from a false.
    return kvoAskDialogView(m_layer, QStringLiteral("CutDeleteConfirmDialog.qml"), state, state->outcome());
}

QCoro::Task<std::optional<QString>> KvoQuickRemoteDialogs::chooseRemotePowerAction() {
    auto* state = new KvoRemotePowerDialogState(this);
    return kvoAskDialogView(m_layer, QStringLiteral("RemotePowerDialog.qml"), state, state->outcome());
}

// ---- Standalone copy ----

QCoro::Task<std::optional<QSet<QString>>>
KvoQuickRemoteDialogs::askStandaloneTeams(KvoTeamList teams, QSet<QString> preselection, QString hostName) {
    auto* state = new KvoStandaloneTeamsDialogState(this);
    // The view gets plain maps instead of team objects; the ids in them are what its answer is
    // made of.
    QVariantList rows;
    for (const KvoTeam& team : std::as_const(teams)) {
        rows.append(QVariantMap{{QStringLiteral("id"), team.id()},
                                {QStringLiteral("name"), team.name()},
                                {QStringLiteral("category"), team.category()}});
    }
    state->setTeams(rows);
    QStringList initial = preselection.values();
    // The set's order is arbitrary; sorting makes the list the same for the same preselection.
    initial.sort();
    state->setInitialSelection(initial);
    state->setHostName(hostName);
    QCoro::Task<std::optional<QStringList>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("RemoteStandaloneTeamsPopup.qml"), state, state->outcome());
    const std::optional<QStringList> chosen = co_await std::move(asking);
    // Dismissed is not the same as nothing chosen: the first returns no value, the second an empty
    // set.
    if (!chosen) {
        co_return std::nullopt;
    }
    co_return QSet<QString>(chosen->cbegin(), chosen->cend());
}

QCoro::Task<bool> KvoQuickRemoteDialogs::askStandaloneUpload(QString title, QString text) {
    auto* state = new KvoRemoteConfirmDialogState(std::move(title), std::move(text), QStringLiteral("Server behalten"),
                                                  QStringLiteral("Auf Server übertragen"), this);
    QCoro::Task<std::optional<bool>> asking =
        kvoAskDialogView(m_layer, QStringLiteral("RemoteConfirmDialog.qml"), state, state->outcome());
    const std::optional<bool> answer = co_await std::move(asking);
    // Only an explicit true counts as consent; a dialog that goes unanswered gives false.
    co_return answer.value_or(false);
}

// Each round takes the scene, asks the rule and returns if a question may open now. Otherwise it
// sets up wake-ups for this round only, waits for the first of them and judges afresh, since a
// wake-up says that something changed but not that the page is free.
QCoro::Task<> KvoQuickRemoteDialogs::untilNoDialogShows() {
    QPointer<KvoQuickRemoteDialogs> self(this);
    // self is tested first: this object can be destroyed during the wait, and m_layer is a member
    // that must not be read then.
    while (self && m_layer) {
        // The same monotonic clock stamps the touches, so the two times can be compared.
        const std::int64_t now = m_touches ? m_touches->clock().monotonicMillis() : 0;
        const KvoUnaskedQuestionVerdict verdict = kvoUnaskedQuestionVerdict(unaskedQuestionScene(), now);
        if (verdict.openNow) {
            co_return;
        }
        // Looked at again on a turn of the event loop after a touch, a change of what lies over
        // the page, or once the quiet time is up; at once when the layer goes (the page ends).
        const auto changed = std::make_shared<KvoDialogOutcome<bool>>();
        // Queued so that the change which caused the signal is finished before the scene is read
        // again. The call captures the shared outcome and not this object, so it may still arrive
        // after the object is gone.
        const auto wakeLater = [changed] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [changed] { changed->complete(true); }, Qt::QueuedConnection);
        };
        // Context of this round's connections: it is destroyed at the end of the round and takes
        // them with it, so they do not pile up.
        QObject watch;
        connect(m_layer, &QQuickItem::childrenChanged, &watch, wakeLater);
        connect(m_layer, &QObject::destroyed, &watch, [changed] { changed->complete(true); });
        // Covers the views present now. One added later raises childrenChanged, and the next round
        // connects to it. Visibility is watched as well because a view can hide while it is still
        // a child.
        for (const QQuickItem* child : m_layer->childItems()) {
            connect(child, &QQuickItem::visibleChanged, &watch, wakeLater);
            connect(child, &QObject::destroyed, &watch, wakeLater);
        }
        connect(this, &KvoQuickRemoteDialogs::pageCoveredChanged, &watch, wakeLater);
        std::unique_ptr<KvoTimer> quiet;
        if (m_touches) {
            connect(m_touches.get(), &KvoCoachTouches::touched, &watch, wakeLater);
            // Without a wait time only the signals above wake the loop. With a waitMs of 800 the
            // timer wakes it after 800 ms, unless a touch comes sooner; the next round then asks
            // the rule for a new wait.
            if (verdict.waitMs > 0) {
                quiet = m_touches->clock().createTimer();
                quiet->setSingleShot(true);
                connect(quiet.get(), &KvoTimer::timeout, &watch, wakeLater);
                quiet->start(verdict.waitMs);
            }
        }
        auto waiting = kvoWaitFor(changed);
        co_await waiting;
    }
}

// ---- Control center ----

QCoro::Task<> KvoQuickRemoteDialogs::showControlCenter(KvoControlCenter* sheet) {
    auto* state = new KvoRemoteControlCenterDialogState(sheet, m_account, this);
    // A share of its own keeps the outcome alive if the state is deleted during the wait.
    const std::shared_ptr<KvoDialogOutcome<bool>> outcome = state->outcome();
    QPointer<QQuickItem> view =
        kvoShowDialogView(m_layer, QStringLiteral("RemoteControlCenterDialog.qml"), state);
    // Unlike the questions above, which end unanswered, a sheet that cannot be shown is an error
    // to the caller. The state has no view to go with, so it is deleted first.
    if (!view) {
        delete state;
        throw std::runtime_error("Kontrollzentrum konnte nicht angezeigt werden");
    }
    // View and state may both be gone when the wait ends; these pointers are then null instead of
    // dangling.
    QPointer<QObject> guard(state);
    auto waiting = kvoWaitFor(outcome);
    co_await waiting;
    kvoCloseDialogView(view, guard);
}
