#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "store/kvo_dialog_outcome.h"

#include <memory>

// The name dialog (KvoRemoteNameDialog): "Speichern" closes it with the trimmed name unless that is
// blank; "Abbrechen" closes it without one. A tap outside does nothing.
class KvoRemoteNameDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the remote page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    explicit KvoRemoteNameDialogState(QObject* parent = nullptr);
    ~KvoRemoteNameDialogState() override;

    QString title() const { return QStringLiteral("Remote benennen"); }
    QString message() const {
        return QStringLiteral("Gib diesem Gerät einen Namen, damit es am Server eindeutig angezeigt wird.");
    }
    QString fieldLabel() const { return QStringLiteral("Remote-Name"); }
    QString hint() const { return QStringLiteral("z.B. Tablet Trainer 1"); }

    // "Speichern" and the field's done action.
    Q_INVOKABLE void save(const QString& text);
    // "Abbrechen".
    Q_INVOKABLE void cancel();

    std::shared_ptr<KvoDialogOutcome<QString>> outcome() const { return m_outcome; }

private:
    std::shared_ptr<KvoDialogOutcome<QString>> m_outcome;
};
