#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

template <typename T> class KvoDialogOutcome;

// The state of the dialog that confirms removing one cut from the list. Its outcome completes
// once: true (delete), false (cancel) or none (dismissed, or the state went away unanswered).
class KvoCutDeleteDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's dialogs")

public:
    explicit KvoCutDeleteDialogState(QObject* parent = nullptr);
    ~KvoCutDeleteDialogState() override;

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    // A tap outside the dialog or Escape.
    Q_INVOKABLE void dismiss();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
