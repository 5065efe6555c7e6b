/*
 * Links the buttons of the two dialogs to whoever waits for the answer. Each state object creates
 * a shared outcome, each button completes it with its own value, and the destructor completes it
 * with none, so a dialog destroyed unanswered does not leave the waiter hanging. The destructor
 * also runs after a button was pressed, so the code relies on the first completion being the one
 * that counts.
 */
#include "kvo_pellar_notice_dialog_states.h"

#include <QVariantMap>

KvoPellarSongOfferDialogState::KvoPellarSongOfferDialogState(KvoPellarSongOfferContent content,
                                                             QObject* parent)
    : QObject(parent), m_content(std::move(content)),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoPellarSongChoice>>()) {}

KvoPellarSongOfferDialogState::~KvoPellarSongOfferDialogState() {
    m_outcome->complete(std::nullopt);
}

QVariantList KvoPellarSongOfferDialogState::rows() const {
    QVariantList rows;
    for (qsizetype i = 0; i < m_content.firstLines.size(); ++i) {
        // value(i) yields an empty text when secondLines is shorter, where at(i) would be out of
        // range; firstLines alone sets the number of rows.
        rows.append(QVariantMap{{QStringLiteral("first"), m_content.firstLines.at(i)},
                                {QStringLiteral("second"), m_content.secondLines.value(i)}});
    }
    return rows;
}

void KvoPellarSongOfferDialogState::later() {
    m_outcome->complete(KvoPellarSongChoice::Later);
}

void KvoPellarSongOfferDialogState::keep() {
    m_outcome->complete(KvoPellarSongChoice::Keep);
}

void KvoPellarSongOfferDialogState::accept() {
    m_outcome->complete(KvoPellarSongChoice::Accept);
}

KvoPellarNoticeDialogState::KvoPellarNoticeDialogState(QString title, QString message, QObject* parent)
    : QObject(parent), m_title(std::move(title)), m_message(std::move(message)),
      m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

KvoPellarNoticeDialogState::~KvoPellarNoticeDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoPellarNoticeDialogState::close() {
    m_outcome->complete(true);
}
