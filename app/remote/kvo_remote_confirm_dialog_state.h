#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

template <typename T> class KvoDialogOutcome;

// The state of a yes-or-no question of the remote page (the standalone upload offer): a title, a
// text and two buttons. Its outcome completes once: true for the confirm button, false for the
// other one, none for a tap outside or when the state goes unanswered.
class KvoRemoteConfirmDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the remote page's dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)

public:
    KvoRemoteConfirmDialogState(QString title, QString text, QString cancelLabel, QString confirmLabel,
                                QObject* parent = nullptr);
    ~KvoRemoteConfirmDialogState() override;

    const QString& title() const { return m_title; }
    const QString& text() const { return m_text; }
    const QString& cancelLabel() const { return m_cancelLabel; }
    const QString& confirmLabel() const { return m_confirmLabel; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    // A tap outside the card or Escape.
    Q_INVOKABLE void dismiss();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    QString m_title;
    QString m_text;
    QString m_cancelLabel;
    QString m_confirmLabel;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
