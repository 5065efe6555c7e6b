#pragma once

#include "kvo_season_dialogs.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// "Neue Saison": the two labels and the confirmation word; "Saison archivieren" only while
// confirmed. The texts follow the current language.
class KvoSeasonArchiveConfirmDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the season dialogs")
    Q_PROPERTY(QString teamName READ teamName CONSTANT)
    Q_PROPERTY(bool english READ english CONSTANT)
    Q_PROPERTY(QString confirmWord READ confirmWord CONSTANT)
    Q_PROPERTY(QString archiveLabel READ archiveLabel WRITE setArchiveLabel NOTIFY changed)
    Q_PROPERTY(QString newSeasonLabel READ newSeasonLabel WRITE setNewSeasonLabel NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)

public:
    KvoSeasonArchiveConfirmDialogState(QString teamName, QString archiveLabel, QString newSeasonLabel,
                                       bool english, QObject* parent = nullptr);
    ~KvoSeasonArchiveConfirmDialogState() override;

    QString teamName() const { return m_teamName; }
    bool english() const { return m_english; }
    QString confirmWord() const;
    QString archiveLabel() const { return m_archiveLabel; }
    QString newSeasonLabel() const { return m_newSeasonLabel; }
    QString confirmation() const { return m_confirmation; }
    bool confirmed() const;
    void setArchiveLabel(const QString& text);
    void setNewSeasonLabel(const QString& text);
    void setConfirmation(const QString& text);

    // "Saison archivieren" or Enter in the confirmation field: closes with the trimmed labels
    // while confirmed, else nothing.
    Q_INVOKABLE void submit();
    // "Abbrechen" or the close button.
    Q_INVOKABLE void cancel();

    std::shared_ptr<KvoDialogOutcome<KvoSeasonChangeResult>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void changed();

private:
    QString m_teamName;
    bool m_english;
    QString m_archiveLabel;
    QString m_newSeasonLabel;
    QString m_confirmation;
    std::shared_ptr<KvoDialogOutcome<KvoSeasonChangeResult>> m_outcome;
};

// The season history of one team: its own copy of the entries, newest first, each row a map of
// "id", "label" and "line"; restore closes with the entry, delete asks and removes the row.
class KvoSeasonHistoryDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the season dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool english READ english CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    KvoSeasonHistoryDialogState(QString teamName, QList<KvoSeasonArchive> entries,
                                KvoSeasonArchiveDelete deleteArchive, bool english,
                                QObject* parent = nullptr);
    ~KvoSeasonHistoryDialogState() override;

    QString title() const;
    bool english() const { return m_english; }
    QVariantList rows() const;
    // Whether a row of that width shows its controls beside the text.
    Q_INVOKABLE bool controlsBeside(double rowWidth) const;

    Q_INVOKABLE void restore(const QString& id);
    // Asks (over this dialog) and deletes; the row goes when the delete succeeded and the dialog is open.
    Q_INVOKABLE void remove(const QString& id);
    // "Schließen" or a tap outside.
    Q_INVOKABLE void close();

    std::shared_ptr<KvoDialogOutcome<KvoSeasonArchive>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void rowsChanged();

private:
    QCoro::Task<> removeNow(KvoSeasonArchive archive);

    QString m_teamName;
    QList<KvoSeasonArchive> m_entries;
    KvoSeasonArchiveDelete m_delete;
    bool m_english;
    std::shared_ptr<KvoDialogOutcome<KvoSeasonArchive>> m_outcome;
};

// A yes/no question of the season archive (restore, delete): title, text and the two buttons.
class KvoSeasonQuestionDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the season dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(bool danger READ danger CONSTANT)

public:
    // "<label> wieder hochladen?" and "Saisonarchiv löschen?".
    static KvoSeasonQuestionDialogState* restoreQuestion(const KvoSeasonArchive& archive, bool english,
                                                         QObject* parent = nullptr);
    static KvoSeasonQuestionDialogState* deleteQuestion(const KvoSeasonArchive& archive, bool english,
                                                        QObject* parent = nullptr);
    ~KvoSeasonQuestionDialogState() override;

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QString cancelLabel() const { return m_cancelLabel; }
    QString confirmLabel() const { return m_confirmLabel; }
    bool danger() const { return m_danger; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    std::shared_ptr<KvoDialogOutcome<bool>> outcome() const { return m_outcome; }

private:
    KvoSeasonQuestionDialogState(QString title, QString text, QString cancelLabel, QString confirmLabel,
                                 bool danger, QObject* parent);

    QString m_title;
    QString m_text;
    QString m_cancelLabel;
    QString m_confirmLabel;
    bool m_danger;
    std::shared_ptr<KvoDialogOutcome<bool>> m_outcome;
};
