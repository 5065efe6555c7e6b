#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

template <typename T> class KvoDialogOutcome;

// The four texts of the question before the stage mode is left.
struct KvoCompetitionExitTexts {
    QString title;
    QString text;
    QString keepLabel;    // answers false
    QString confirmLabel; // answers true
};

// The texts follow whether the main track played when the dialog opened; German unless English.
KvoCompetitionExitTexts kvoCompetitionExitTexts(bool mainPlaying, bool english);

// The open exit question. Its outcome completes once: true (leave), false (stay) or none
// (dismissed, or the state went away unanswered).
class KvoCompetitionExitDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the stage's sheets")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString keepLabel READ keepLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)

public:
    KvoCompetitionExitDialogState(KvoCompetitionExitTexts texts, QObject* parent = nullptr);
    ~KvoCompetitionExitDialogState() override;

    QString title() const { return m_texts.title; }
    QString text() const { return m_texts.text; }
    QString keepLabel() const { return m_texts.keepLabel; }
    QString confirmLabel() const { return m_texts.confirmLabel; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void keep();
    // A tap outside the dialog or Escape.
    Q_INVOKABLE void dismiss();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    KvoCompetitionExitTexts m_texts;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
