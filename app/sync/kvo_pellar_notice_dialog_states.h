/*
 * Gives QML the state of the song-offer and notice dialogs: fixed texts to show and methods to
 * call when a button is pressed. A caller takes the outcome from the object, waits on it, and
 * receives the pressed button's value or none if the object was destroyed first. QML can use these
 * types but not create them, because the content has to come from C++.
 */
#pragma once

#include "kvo_pellar_notice.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The song-offer dialog: title, the intro, one row per offer ({first, second}) and the three
// buttons; a tap beside it does not close it.
class KvoPellarSongOfferDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Pellar dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QString laterLabel READ laterLabel CONSTANT)
    Q_PROPERTY(QString keepLabel READ keepLabel CONSTANT)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)

public:
    explicit KvoPellarSongOfferDialogState(KvoPellarSongOfferContent content, QObject* parent = nullptr);
    ~KvoPellarSongOfferDialogState() override;

    QString title() const { return m_content.title; }
    QString intro() const { return m_content.intro; }
    // Builds a new list on each call by pairing the two line lists of the content by index.
    QVariantList rows() const;
    QString laterLabel() const { return m_content.laterLabel; }
    QString keepLabel() const { return m_content.keepLabel; }
    QString acceptLabel() const { return m_content.acceptLabel; }

    Q_INVOKABLE void later();
    Q_INVOKABLE void keep();
    Q_INVOKABLE void accept();

    // Returned as a shared pointer so that the waiting side can hold the outcome beyond the life
    // of this object, whose destructor still completes it.
    std::shared_ptr<KvoDialogOutcome<KvoPellarSongChoice>> outcome() const { return m_outcome; }

private:
    // Set by the constructor and not changed afterwards; the CONSTANT properties depend on this,
    // as they have no change signal to make QML read them again.
    KvoPellarSongOfferContent m_content;
    std::shared_ptr<KvoDialogOutcome<KvoPellarSongChoice>> m_outcome;
};

// The notice dialog: the notice's title and text and "Schließen".
class KvoPellarNoticeDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Pellar dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    KvoPellarNoticeDialogState(QString title, QString message, QObject* parent = nullptr);
    ~KvoPellarNoticeDialogState() override;

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString closeLabel() const { return QStringLiteral("Schließen"); }

    Q_INVOKABLE void close();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    QString m_title;
    QString m_message;
    // The answer carries no choice: true means that close() was called, none that the dialog ended
    // without it.
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
