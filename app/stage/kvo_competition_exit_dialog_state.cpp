/*
 * Supplies the wording of the exit question and carries its answer to whoever waits for it. The
 * texts are chosen once, from the playback state and language, and handed to the dialog state.
 * Each button or dismissal completes a shared outcome, and destruction completes it as unanswered
 * so that a waiting caller is not left hanging.
 */
#include "kvo_competition_exit_dialog_state.h"

#include "store/kvo_dialog_outcome.h"

#include <utility>

KvoCompetitionExitTexts kvoCompetitionExitTexts(bool mainPlaying, bool english) {
    // Each list follows the struct's field order: title, text, keepLabel, confirmLabel. Swapping
    // the last two would put the leaving text on the button that answers false.
    if (mainPlaying) {
        if (english) {
            return {QStringLiteral("Playback is active"),
                    QStringLiteral("Music is currently playing. Pause it and close Brimlo?"),
                    QStringLiteral("Keep playing"), QStringLiteral("Pause & close")};
        }
        return {QStringLiteral("Aktive Wiedergabe läuft"),
                QStringLiteral("Die Musik läuft gerade. Wirklich pausieren und den Brimlo schließen?"),
                QStringLiteral("Weiter abspielen"), QStringLiteral("Pausieren & schließen")};
    }
    if (english) {
        return {QStringLiteral("Leave Brimlo?"),
                QStringLiteral("You will return to the regular training view."), QStringLiteral("Cancel"),
                QStringLiteral("Back to training")};
    }
    return {QStringLiteral("Brimlo verlassen?"),
            QStringLiteral("Du kommst zurück zur normalen Trainingsansicht."), QStringLiteral("Abbrechen"),
            QStringLiteral("Zurück zu Training")};
}

// The outcome is shared, so a holder can still read it after this object has gone.
KvoCompetitionExitDialogState::KvoCompetitionExitDialogState(KvoCompetitionExitTexts texts, QObject* parent)
    : QObject(parent), m_texts(std::move(texts)), m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

KvoCompetitionExitDialogState::~KvoCompetitionExitDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoCompetitionExitDialogState::confirm() {
    m_outcome->complete(true);
}

void KvoCompetitionExitDialogState::keep() {
    m_outcome->complete(false);
}

void KvoCompetitionExitDialogState::dismiss() {
    m_outcome->complete(std::nullopt);
}
