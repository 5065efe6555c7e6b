/*
 * Carries typed text to the application's value and back. Typing lands in edit(); a loss of focus
 * or finishEditing() leads to commit(), which submits a changed text and leaves the comparison
 * with the value to afterFrame(). m_committing spans that wait, and further commits within it do
 * nothing. While the field is focused, an event filter on its window turns a press elsewhere into
 * finishEditing().
 */
#include "kvo_inline_cut_text_commit.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QTimer>
#include <QTouchEvent>

KvoInlineCutTextCommit::KvoInlineCutTextCommit(QObject* parent) : QObject(parent) {}

KvoInlineCutTextCommit::~KvoInlineCutTextCommit() {
    watchOutsidePresses(false);
}

void KvoInlineCutTextCommit::setValue(const QString& value) {
    if (value == m_value) {
        return;
    }
    m_value = value;
    Q_EMIT valueChanged();
    if (!m_focused && m_text != m_value) {
        replaceText(m_value);
    }
}

void KvoInlineCutTextCommit::setField(QQuickItem* field) {
    if (field == m_field) {
        return;
    }
    watchOutsidePresses(false);
    m_field = field;
    watchOutsidePresses(m_focused);
    Q_EMIT fieldChanged();
}

void KvoInlineCutTextCommit::setFocused(bool focused) {
    if (focused == m_focused) {
        return;
    }
    m_focused = focused;
    watchOutsidePresses(focused);
    Q_EMIT focusedChanged();
    if (!focused) {
        commit();
    }
}

void KvoInlineCutTextCommit::edit(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    Q_EMIT textChanged();
}

void KvoInlineCutTextCommit::commit() {
    // finishEditing() commits and then asks for the focus to go, and the loss of focus calls
    // commit() again; this guard keeps the same text from being submitted twice.
    if (m_committing) {
        return;
    }
    m_committing = true;
    Q_EMIT committingChanged();
    if (m_text != m_value) {
        Q_EMIT submitted(m_text);
    }
    QQuickWindow* window = m_field ? m_field->window() : nullptr;
    if (window && window->isExposed()) {
        connect(window, &QQuickWindow::frameSwapped, this, &KvoInlineCutTextCommit::afterFrame,
                Qt::SingleShotConnection);
        // A window with nothing to redraw may draw no frame on its own, so one is requested;
        // without it afterFrame() could stay away and m_committing would remain true.
        window->update();
    } else {
        // No frame will come for a window that is not shown: the next turn of the loop instead.
        QTimer::singleShot(0, this, &KvoInlineCutTextCommit::afterFrame);
    }
}

void KvoInlineCutTextCommit::finishEditing() {
    commit();
    Q_EMIT focusReleaseRequested();
}

void KvoInlineCutTextCommit::afterFrame() {
    // A field that was focused again during the wait keeps its text, since the user may be typing
    // in it.
    if (!m_focused && m_text != m_value) {
        replaceText(m_value);
    }
    m_committing = false;
    Q_EMIT committingChanged();
}

void KvoInlineCutTextCommit::replaceText(const QString& text) {
    m_text = text;
    Q_EMIT textChanged();
    Q_EMIT textReplaced();
}

void KvoInlineCutTextCommit::watchOutsidePresses(bool watch) {
    // The old filter goes first, so repeated calls never leave two windows watched.
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow.clear();
    }
    QQuickWindow* window = m_field ? m_field->window() : nullptr;
    if (watch && window) {
        window->installEventFilter(this);
        m_watchedWindow = window;
    }
}

bool KvoInlineCutTextCommit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_watchedWindow || !m_field || !m_focused) {
        return false;
    }
    QPointF scenePosition;
    if (event->type() == QEvent::MouseButtonPress) {
        scenePosition = static_cast<QMouseEvent*>(event)->scenePosition();
    } else if (event->type() == QEvent::TouchBegin) {
        const auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty()) {
            return false;
        }
        scenePosition = touch->points().first().scenePosition();
    } else {
        return false;
    }
    // contains() expects the field's own coordinates, so the scene position is mapped before the
    // test.
    if (!m_field->contains(m_field->mapFromScene(scenePosition))) {
        finishEditing();
    }
    return false; // the press still reaches what lies there
}
