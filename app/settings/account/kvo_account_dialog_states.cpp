/*
 * Holds the input of the account page's two dialogs and reports each answer through a shared
 * outcome. Submitting completes it with a value when the input passes; cancelling and destruction
 * complete it with nullopt, so a dialog destroyed unanswered still ends the wait. Destruction
 * completes it after a submit too, so the first completion has to be the one that counts.
 */
#include "kvo_account_dialog_states.h"

#include "kvo_account_page_rules.h"

#include <QVariantMap>

KvoCreateClubDialogState::KvoCreateClubDialogState(QObject* parent)
    : QObject(parent), m_outcome(std::make_shared<KvoDialogOutcome<QString>>()) {}

KvoCreateClubDialogState::~KvoCreateClubDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoCreateClubDialogState::submit(const QString& text) {
    // The cut comes before the trim, so leading spaces use up the limit: 119 spaces and "Verein"
    // leave "V", which is too short to close the dialog.
    const QString name = text.left(nameMaximumLength).trimmed();
    if (name.size() >= 2) {
        m_outcome->complete(name);
    }
}

void KvoCreateClubDialogState::cancel() {
    m_outcome->complete(std::nullopt);
}

KvoAddClubMemberDialogState::KvoAddClubMemberDialogState(QString clubName, bool canAddAdmin, QObject* parent)
    : QObject(parent), m_clubName(std::move(clubName)), m_canAddAdmin(canAddAdmin),
      m_outcome(std::make_shared<KvoDialogOutcome<KvoClubMemberRequest>>()) {}

KvoAddClubMemberDialogState::~KvoAddClubMemberDialogState() {
    m_outcome->complete(std::nullopt);
}

void KvoAddClubMemberDialogState::setEmail(const QString& email) {
    // Writing the same text back emits nothing, which keeps a two-way binding from looping.
    if (email == m_email) {
        return;
    }
    m_email = email;
    // Set before changed(), because email and emailValid share that signal.
    m_emailValid = kvoIsValidEmail(email.trimmed());
    Q_EMIT changed();
}

void KvoAddClubMemberDialogState::setRole(const QString& role) {
    const QString chosen = role.isEmpty() ? QStringLiteral("trainer") : role;
    if (chosen == m_role) {
        return;
    }
    m_role = chosen;
    Q_EMIT changed();
}

QVariantList KvoAddClubMemberDialogState::roleEntries(bool english) const {
    const auto entry = [](const char* value, const QString& label) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)}, {QStringLiteral("label"), label}};
    };
    // The values are the role names that setRole takes and submit passes on; only the labels
    // depend on the language.
    QVariantList entries{
        entry("trainer", QStringLiteral("Coach")),
        entry("technician", english ? QStringLiteral("Technician") : QStringLiteral("Techniker")),
        entry("viewer", english ? QStringLiteral("Read-only access") : QStringLiteral("Lesezugang")),
    };
    if (m_canAddAdmin) {
        entries.append(entry("admin", QStringLiteral("Admin")));
    }
    return entries;
}

void KvoAddClubMemberDialogState::submit() {
    const QString email = m_email.trimmed();
    if (!kvoIsValidEmail(email)) {
        return;
    }
    m_outcome->complete(KvoClubMemberRequest{email, m_role});
}

void KvoAddClubMemberDialogState::cancel() {
    m_outcome->complete(std::nullopt);
}
