#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

template <typename T> class KvoDialogOutcome;

// The state of the dialog that confirms removing one cut from the list. Its outcome completes
// once: true (delete), false (cancel) or none (dismissed, or the state went away unanswered).
class KvoCutDeleteDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's dialogs")
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    explicit KvoCutDeleteDialogState(QObject* parent = nullptr);
    // With another line under the title (the remote says where the cut goes).
    KvoCutDeleteDialogState(QString message, QObject* parent);
    ~KvoCutDeleteDialogState() override;

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    // A tap outside the dialog or Escape.
    Q_INVOKABLE void dismiss();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }
    const QString& message() const { return m_message; }

private:
    QString m_message = QStringLiteral("Dieser Cut wird aus der aktuellen Liste entfernt.");
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
