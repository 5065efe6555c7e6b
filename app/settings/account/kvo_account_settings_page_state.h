#pragma once

#include "kvo_account_page_rules.h"
#include "kvo_account_records.h"
#include "kvo_legal_links.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class KvoAccountDialogs;
class KvoAccountService;
class KvoClock;
class KvoTimer;
class KvoUrlOpener;

struct KvoAccountPageDeps {
    // The account service; none behaves as an unavailable service (nothing loads).
    KvoAccountService* service = nullptr;
    KvoClock& clock;
    KvoUrlOpener& opener;
    KvoLegalLinks links{};
    // The create-club and add-access dialogs; none: they close at once without a result.
    KvoAccountDialogs* dialogs = nullptr;
};

// The state of one open account and clubs page: the account snapshot it shows, the form fields,
// the busy flag, the notice and the view it chooses; every action of the page is an invokable.
// After close() (the page left the screen) nothing changes any more.
class KvoAccountSettingsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the account page's services")
    // "progress", "passwordReset", "signedIn", "unavailable" or "signIn".
    Q_PROPERTY(QString view READ view NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // The sign-out button: enabled unless an action runs (a reload alone does not hold it).
    Q_PROPERTY(bool signOutEnabled READ signOutEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool passwordRecoveryMode READ passwordRecoveryMode NOTIFY stateChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString repeatPassword READ repeatPassword WRITE setRepeatPassword NOTIFY fieldsChanged)
    // The form's field errors, set when the form is submitted (empty: valid).
    Q_PROPERTY(QString emailError READ emailError NOTIFY stateChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY stateChanged)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY stateChanged)
    Q_PROPERTY(QString repeatPasswordError READ repeatPasswordError NOTIFY stateChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY stateChanged)
    Q_PROPERTY(bool obscureNewPassword READ obscureNewPassword NOTIFY stateChanged)
    Q_PROPERTY(bool obscureRepeatPassword READ obscureRepeatPassword NOTIFY stateChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY stateChanged)
    Q_PROPERTY(QString signInMethods READ signInMethods NOTIFY stateChanged)
    Q_PROPERTY(bool googleLinked READ googleLinked NOTIFY stateChanged)
    Q_PROPERTY(bool appleLinked READ appleLinked NOTIFY stateChanged)
    Q_PROPERTY(QString unavailableMessage READ unavailableMessage NOTIFY stateChanged)
    // The clubs in the snapshot's order: { id, name, role, roleLabel, canManage, addEnabled,
    // administration, others }, each member { userId, displayName, email, roleLabel, administration,
    // currentUser }.
    Q_PROPERTY(QVariantList clubs READ clubs NOTIFY stateChanged)
    Q_PROPERTY(bool snackShown READ snackShown NOTIFY stateChanged)
    Q_PROPERTY(QString snackText READ snackText NOTIFY stateChanged)

public:
    static constexpr int snackDurationMs = 4000;

    KvoAccountSettingsPageState(KvoAccountPageDeps deps, bool passwordRecovery, QObject* parent = nullptr);
    ~KvoAccountSettingsPageState() override;

    QString view() const;
    bool busy() const { return m_busy; }
    bool signOutEnabled() const { return m_mounted && m_service && m_actionsRunning == 0; }
    bool passwordRecoveryMode() const { return m_passwordRecoveryMode; }
    bool hasMessage() const { return m_message.has_value(); }
    QString message() const { return m_message.value_or(QString()); }
    bool messageIsError() const { return m_messageIsError; }
    QString email() const { return m_email; }
    void setEmail(const QString& text);
    QString password() const { return m_password; }
    void setPassword(const QString& text);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& text);
    QString repeatPassword() const { return m_repeatPassword; }
    void setRepeatPassword(const QString& text);
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString newPasswordError() const { return m_newPasswordError; }
    QString repeatPasswordError() const { return m_repeatPasswordError; }
    bool obscurePassword() const { return m_obscurePassword; }
    bool obscureNewPassword() const { return m_obscureNewPassword; }
    bool obscureRepeatPassword() const { return m_obscureRepeatPassword; }
    bool signedIn() const;
    bool offline() const;
    QString displayName() const;
    QString accountEmail() const;
    QString signInMethods() const;
    bool googleLinked() const;
    bool appleLinked() const;
    QString unavailableMessage() const;
    QVariantList clubs() const;
    bool snackShown() const { return m_snackShown; }
    QString snackText() const { return m_snackText; }
    const std::optional<KvoAccountSnapshot>& snapshot() const { return m_snapshot; }
    bool mounted() const { return m_mounted; }

    // The account buttons stand in one row from an available width of 640 (unbounded too).
    Q_INVOKABLE bool buttonsInOneRow(double availableWidth) const;

    Q_INVOKABLE void _reload();
    Q_INVOKABLE void _submit();
    Q_INVOKABLE void _requestPasswordReset();
    Q_INVOKABLE void _signInWithGoogle();
    Q_INVOKABLE void _signInWithApple();
    Q_INVOKABLE void _updatePassword();
    Q_INVOKABLE void _signOut();
    Q_INVOKABLE void _linkGoogleIdentity();
    Q_INVOKABLE void _linkAppleIdentity();
    Q_INVOKABLE void _createClubWorkspace();
    Q_INVOKABLE void _addClubMember(const QString& clubId);
    // "password", "newPassword" or "repeatPassword".
    Q_INVOKABLE void toggleObscured(const QString& field);
    // The website button: the registration while not signed in, else the website.
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openPrivacy();
    Q_INVOKABLE void openImprint();
    Q_INVOKABLE void openAccountDeletion();
    // The page left the screen.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void stateChanged();
    void fieldsChanged();

private:
    void onChanges();
    // An action's start: false while busy; otherwise busy, and the notice cleared.
    bool beginAction();
    void succeed(const QString& message);
    void fail(KvoAccountPageAction action, const std::exception& error);
    void failUnknown(KvoAccountPageAction action);
    void endAction();
    // The action pattern: runs the step and shows the message it returns (none: the page or the
    // service went meanwhile) or the action's error text; then ends the action. Never throws.
    QCoro::Task<> runAction(KvoAccountPageAction action, std::function<QCoro::Task<std::optional<QString>>()> step);
    // After a change on the backend: the account loaded again and stored, unless a newer load
    // overtook it; false when the page or the service went meanwhile.
    QCoro::Task<bool> reloadAfterAction(QPointer<KvoAccountService> service);
    void setError(const QString& text);
    void _openWebPage(const QUrl& url);
    void showSnack(const QString& text);

    QCoro::Task<> reloadTask(int generation);
    QCoro::Task<> submitTask(QString email, QString password);
    QCoro::Task<> resetTask(QString email);
    QCoro::Task<> browserTask(KvoAccountPageAction action);
    QCoro::Task<> updatePasswordTask(QString password);
    QCoro::Task<> signOutTask();
    QCoro::Task<> createClubTask();
    QCoro::Task<> addMemberTask(KvoWorkspace club);

    QPointer<KvoAccountService> m_service;
    KvoClock& m_clock;
    KvoUrlOpener& m_opener;
    KvoLegalLinks m_links;
    KvoAccountDialogs* m_dialogs;
    std::unique_ptr<KvoTimer> m_snackTimer;
    QMetaObject::Connection m_changesSubscription;
    QMetaObject::Connection m_languageSubscription;

    std::optional<KvoAccountSnapshot> m_snapshot;
    bool m_mounted = true;
    bool m_busy = false;
    // Moves with every load the page starts: only the newest one stores its snapshot and ends the
    // reload's busy state, whatever order the loads finish in.
    int m_loadGeneration = 0;
    // Actions begun and not yet ended (busy also covers a reload).
    int m_actionsRunning = 0;
    bool m_passwordRecoveryMode = false;
    std::optional<QString> m_message;
    bool m_messageIsError = false;
    QString m_email;
    QString m_password;
    QString m_newPassword;
    QString m_repeatPassword;
    QString m_emailError;
    QString m_passwordError;
    QString m_newPasswordError;
    QString m_repeatPasswordError;
    bool m_obscurePassword = true;
    bool m_obscureNewPassword = true;
    bool m_obscureRepeatPassword = true;
    bool m_snackShown = false;
    QString m_snackText;
};
