/*
 * Presents the pairing question to QML as constant properties and takes back one of three answers
 * through invokable methods. The caller creates the object with the host's data, keeps the outcome
 * and waits on it. The automatic answer goes through only if the constructor was told that it is
 * possible.
 */
#pragma once

#include "kvo_pellar_pairing.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The pairing dialog of a found host: its texts in the current language and the three answers.
// "Wenn verfügbar verbinden" answers only when the host sent a server id.
class KvoPellarPairingDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the pairing dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString question READ question CONSTANT)
    Q_PROPERTY(QString declineLabel READ declineLabel CONSTANT)
    Q_PROPERTY(QString sessionLabel READ sessionLabel CONSTANT)
    Q_PROPERTY(QString automaticLabel READ automaticLabel CONSTANT)
    Q_PROPERTY(bool automaticEnabled READ automaticEnabled CONSTANT)

public:
    KvoPellarPairingDialogState(const QString& hostName, const QString& address, bool automaticPossible,
                                bool english, QObject* parent = nullptr);
    ~KvoPellarPairingDialogState() override;

    QString title() const { return m_texts.title; }
    QString question() const { return m_texts.question; }
    QString declineLabel() const { return m_texts.declineLabel; }
    QString sessionLabel() const { return m_texts.sessionLabel; }
    QString automaticLabel() const { return m_texts.automaticLabel; }
    bool automaticEnabled() const { return m_automaticPossible; }

    Q_INVOKABLE void decline();
    Q_INVOKABLE void connectForSession();
    // Ignored unless automaticEnabled.
    Q_INVOKABLE void connectAutomatically();

    // Shared with the waiting side, so the answer remains readable after the dialog object has
    // been deleted.
    std::shared_ptr<KvoDialogOutcome<KvoPellarPairingChoice>> outcome() const { return m_outcome; }

private:
    // Filled once in the constructor; the properties are CONSTANT, so changing these texts later
    // would not update the dialog.
    KvoPellarPairingTexts m_texts;
    // Decides both what automaticEnabled reports and whether connectAutomatically answers, so the
    // two cannot disagree.
    bool m_automaticPossible;
    std::shared_ptr<KvoDialogOutcome<KvoPellarPairingChoice>> m_outcome;
};
