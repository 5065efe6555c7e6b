/*
 * Holds what the season dialogs show and turns the user's actions into an answer: two labels for a
 * new season, an archive picked from the history, or a yes or no to a question. Each state keeps
 * its answer in a shared outcome object that can outlive it. Every destructor completes that
 * outcome with an empty value, so a dialog torn down without an answer counts as dismissed.
 * Deleting from the history is the exception: it runs through a callback while the dialog stays
 * open and only shortens the list.
 */
#include "kvo_season_dialog_states.h"

#include "kvo_season_archive_rules.h"

#include <QPointer>
#include <QVariantMap>

// ---- New season ----

KvoSeasonArchiveConfirmDialogState::KvoSeasonArchiveConfirmDialogState(QString teamName, QString archiveLabel,
                                                                       QString newSeasonLabel, bool english,
                                                                       QObject* parent)
    : QObject(parent), m_teamName(std::move(teamName)), m_english(english),
      m_archiveLabel(std::move(archiveLabel)), m_newSeasonLabel(std::move(newSeasonLabel)),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoSeasonChangeResult>>()) {}

// Also runs after submit() has delivered a result, so it relies on the outcome keeping its first
// answer.
KvoSeasonArchiveConfirmDialogState::~KvoSeasonArchiveConfirmDialogState() {
    m_outcome->complete(std::nullopt);
}

QString KvoSeasonArchiveConfirmDialogState::confirmWord() const {
    return kvoSeasonConfirmWord(m_english);
}

// Worked out anew from both labels and the typed word at each call, so a later edit to any of the
// three can withdraw the confirmation.
bool KvoSeasonArchiveConfirmDialogState::confirmed() const {
    return kvoSeasonChangeConfirmed(m_archiveLabel, m_newSeasonLabel, m_confirmation, m_english);
}

// Signals only a real change. A text field bound in both directions would otherwise keep answering
// its own update.
void KvoSeasonArchiveConfirmDialogState::setArchiveLabel(const QString& text) {
    if (text != m_archiveLabel) {
        m_archiveLabel = text;
        Q_EMIT changed();
    }
}

void KvoSeasonArchiveConfirmDialogState::setNewSeasonLabel(const QString& text) {
    if (text != m_newSeasonLabel) {
        m_newSeasonLabel = text;
        Q_EMIT changed();
    }
}

void KvoSeasonArchiveConfirmDialogState::setConfirmation(const QString& text) {
    if (text != m_confirmation) {
        m_confirmation = text;
        Q_EMIT changed();
    }
}

// Does nothing until confirmed() holds, so the rule does not depend on the view disabling its
// button. Blanks around the labels are cut off: " 2024/25 " is delivered as "2024/25".
void KvoSeasonArchiveConfirmDialogState::submit() {
    if (confirmed()) {
        m_outcome->complete(KvoSeasonChangeResult{m_archiveLabel.trimmed(), m_newSeasonLabel.trimmed()});
    }
}

void KvoSeasonArchiveConfirmDialogState::cancel() {
    m_outcome->complete(std::nullopt);
}

// ---- History ----

KvoSeasonHistoryDialogState::KvoSeasonHistoryDialogState(QString teamName, QList<KvoSeasonArchive> entries,
                                                         KvoSeasonArchiveDelete deleteArchive, bool english,
                                                         QObject* parent)
    : QObject(parent), m_teamName(std::move(teamName)), m_entries(std::move(entries)),
      m_delete(std::move(deleteArchive)), m_english(english),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoSeasonArchive>>()) {}

KvoSeasonHistoryDialogState::~KvoSeasonHistoryDialogState() {
    m_outcome->complete(std::nullopt);
}

QString KvoSeasonHistoryDialogState::title() const {
    return (m_english ? QStringLiteral("Season archive: ") : QStringLiteral("Saisonarchiv: ")) + m_teamName;
}

// Builds a fresh list from m_entries at each call, so a view has to read it again after
// rowsChanged. The id in each row is what restore() and remove() expect back.
QVariantList KvoSeasonHistoryDialogState::rows() const {
    QVariantList rows;
    for (const KvoSeasonArchive& entry : m_entries) {
        rows.append(QVariantMap{{QStringLiteral("id"), entry.id()},
                                {QStringLiteral("label"), entry.label()},
                                {QStringLiteral("line"), kvoSeasonHistoryLine(entry, m_english)}});
    }
    return rows;
}

bool KvoSeasonHistoryDialogState::controlsBeside(double rowWidth) const {
    return kvoSeasonHistoryControlsBeside(rowWidth);
}

// Completes the outcome with the whole archive, not just its id. An unknown id, such as that of a
// row deleted a moment ago, changes nothing and leaves the dialog open.
void KvoSeasonHistoryDialogState::restore(const QString& id) {
    for (const KvoSeasonArchive& entry : m_entries) {
        if (entry.id() == id) {
            m_outcome->complete(entry);
            return;
        }
    }
}

// Without a delete callback the request is ignored. The return right after the call matters,
// because removeNow may change m_entries, the list this loop walks through.
void KvoSeasonHistoryDialogState::remove(const QString& id) {
    for (const KvoSeasonArchive& entry : m_entries) {
        if (entry.id() == id && m_delete) {
            removeNow(entry);
            return;
        }
    }
}

// Takes the archive by value, since the entry it came from may leave m_entries while the delete is
// waiting for its confirmation.
QCoro::Task<> KvoSeasonHistoryDialogState::removeNow(KvoSeasonArchive archive) {
    // The dialog can be destroyed during the wait. The QPointer then turns null, and the copied
    // outcome pointer stays usable without touching this.
    QPointer<KvoSeasonHistoryDialogState> self(this);
    const std::shared_ptr<KvoDialogOutcome<KvoSeasonArchive>> outcome = m_outcome;
    bool deleted = false;
    try {
        QCoro::Task<bool> deleting = m_delete(archive, this);
        deleted = co_await deleting;
    } catch (...) {
        // The delete reports its own failures.
    }
    // self is tested first, as everything below uses members. A false result keeps the row, and a
    // finished outcome means the dialog has been answered already, so its list needs no update.
    if (!self || !deleted || outcome->done()) {
        co_return;
    }
    m_entries.removeIf([&](const KvoSeasonArchive& entry) { return entry.id() == archive.id(); });
    Q_EMIT rowsChanged();
}

void KvoSeasonHistoryDialogState::close() {
    m_outcome->complete(std::nullopt);
}

// ---- Questions ----

KvoSeasonQuestionDialogState::KvoSeasonQuestionDialogState(QString title, QString text, QString cancelLabel,
                                                           QString confirmLabel, bool danger, QObject* parent)
    : QObject(parent), m_title(std::move(title)), m_text(std::move(text)),
      m_cancelLabel(std::move(cancelLabel)), m_confirmLabel(std::move(confirmLabel)), m_danger(danger),
      m_outcome(std::make_shared<KvoDialogOutcome<bool>>()) {}

// The caller gets a raw pointer; the object belongs to the parent if one is given. The false
// before the parent marks the question as harmless, since the present season is archived before
// the restore.
KvoSeasonQuestionDialogState* KvoSeasonQuestionDialogState::restoreQuestion(const KvoSeasonArchive& archive,
                                                                            bool english, QObject* parent) {
    if (english) {
        return new KvoSeasonQuestionDialogState(
            QStringLiteral("Restore ") + archive.label() + QLatin1Char('?'),
            QStringLiteral("The current main track, extra tracks, and cuts will also be archived first. "
                           "Cadenzo remains unchanged."),
            QStringLiteral("Cancel"), QStringLiteral("Restore"), false, parent);
    }
    return new KvoSeasonQuestionDialogState(
        archive.label() + QStringLiteral(" wieder hochladen?"),
        QStringLiteral("Das aktuelle Hauptlied, die Einspieler und Cuts werden vorher ebenfalls archiviert. "
                       "Cadenzo bleibt unverändert."),
        QStringLiteral("Abbrechen"), QStringLiteral("Wieder hochladen"), false, parent);
}

// Same ownership as restoreQuestion, but marked as dangerous, because the archive file is removed
// for good.
KvoSeasonQuestionDialogState* KvoSeasonQuestionDialogState::deleteQuestion(const KvoSeasonArchive& archive,
                                                                           bool english, QObject* parent) {
    if (english) {
        return new KvoSeasonQuestionDialogState(
            QStringLiteral("Delete season archive?"),
            QStringLiteral("“") + archive.label() +
                QStringLiteral(
                    "” will be permanently deleted from this device. The archive will not be removed "
                    "from other devices."),
            QStringLiteral("Cancel"), QStringLiteral("Delete archive"), true, parent);
    }
    return new KvoSeasonQuestionDialogState(
        QStringLiteral("Saisonarchiv löschen?"),
        QStringLiteral("„") + archive.label() +
            QStringLiteral(
                "“ wird endgültig von diesem Gerät gelöscht. Das Archiv wird nicht auf anderen Geräten "
                "entfernt."),
        QStringLiteral("Abbrechen"), QStringLiteral("Archiv löschen"), true, parent);
}

// Dismissal leaves an empty answer, unlike cancel(), which gives an explicit false. Whoever waits
// for the outcome must treat both as a no.
KvoSeasonQuestionDialogState::~KvoSeasonQuestionDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoSeasonQuestionDialogState::confirm() {
    m_outcome->complete(true);
}

void KvoSeasonQuestionDialogState::cancel() {
    m_outcome->complete(false);
}
