#pragma once

#include "kvo_account_dialogs.h"
#include "store/kvo_dialog_outcome.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The create-club dialog (KvoCreateClubDialog): "Anlegen" and Enter close it with the trimmed name
// when that has at least 2 characters, and do nothing otherwise; "Abbrechen" closes it without one.
class KvoCreateClubDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the account page")
    Q_PROPERTY(int maximumLength READ maximumLength CONSTANT)

public:
    static constexpr int nameMaximumLength = 120;

    explicit KvoCreateClubDialogState(QObject* parent = nullptr);
    ~KvoCreateClubDialogState() override;

    int maximumLength() const { return nameMaximumLength; }
    Q_INVOKABLE void submit(const QString& text);
    Q_INVOKABLE void cancel();

    std::shared_ptr<KvoDialogOutcome<QString>> outcome() const { return m_outcome; }

private:
    std::shared_ptr<KvoDialogOutcome<QString>> m_outcome;
};

// The add-access dialog (KvoAddClubMemberDialog): the e-mail field decides on every change whether
// "Hinzufügen" is enabled; the role starts at "trainer" and "admin" is offered only to the club's
// owner. Submitting closes it with the trimmed e-mail and the role when the e-mail is valid.
class KvoAddClubMemberDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the account page")
    Q_PROPERTY(QString clubName READ clubName CONSTANT)
    Q_PROPERTY(bool canAddAdmin READ canAddAdmin CONSTANT)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(bool emailValid READ emailValid NOTIFY changed)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY changed)

public:
    KvoAddClubMemberDialogState(QString clubName, bool canAddAdmin, QObject* parent = nullptr);
    ~KvoAddClubMemberDialogState() override;

    QString clubName() const { return m_clubName; }
    bool canAddAdmin() const { return m_canAddAdmin; }
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    bool emailValid() const { return m_emailValid; }
    QString role() const { return m_role; }
    // A selection without a value falls back to "trainer".
    void setRole(const QString& role);

    // The role selector's entries as { value, label } in their order.
    Q_INVOKABLE QVariantList roleEntries(bool english) const;
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

    std::shared_ptr<KvoDialogOutcome<KvoClubMemberRequest>> outcome() const { return m_outcome; }

Q_SIGNALS:
    void changed();

private:
    QString m_clubName;
    bool m_canAddAdmin;
    QString m_email;
    bool m_emailValid = false;
    QString m_role = QStringLiteral("trainer");
    std::shared_ptr<KvoDialogOutcome<KvoClubMemberRequest>> m_outcome;
};
