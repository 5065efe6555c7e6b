/*
 * Turns the account service's snapshot, the typed form fields and the running work into the view
 * name, flags and texts that the page binds to. A load replaces the snapshot and carries a
 * generation number, so a load overtaken by a newer one does not store its result. Most user
 * actions pass beginAction; runAction then awaits their step, records a message or an error, and
 * endAction clears busy. Sign-out begins by its own path so that a hanging reload cannot block it.
 * Awaited work can resume after the page was closed or destroyed, hence the QPointer and m_mounted
 * tests that follow awaits.
 */
#include "kvo_account_settings_page_state.h"

#include "kvo_account_dialogs.h"
#include "kvo_account_service.h"
#include "kvo_url_opener.h"
#include "l10n/kvo_locale_controller.h"
#include "util/kvo_clock.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <cmath>

namespace {

// Asked anew on each call rather than stored, so texts built in the getters follow a language
// switch as soon as stateChanged makes the page read them again.
bool accountPageEnglish() {
    return KvoLocaleController::instance().isEnglish();
}

// The role label is put into words here, so the map holds for one language and is rebuilt on each
// read of clubs(). The currentUser flag is plain id equality: with an empty currentUserId, no
// member that has an id is marked.
QVariantMap accountPageMemberMap(const KvoWorkspaceMember& member, const QString& currentUserId, bool english) {
    return {{QStringLiteral("userId"), member.userId},
            {QStringLiteral("displayName"), member.displayName},
            {QStringLiteral("email"), member.email},
            {QStringLiteral("roleLabel"), kvoWorkspaceRoleLabel(member.role, english)},
            {QStringLiteral("administration"), member.isAdministration()},
            {QStringLiteral("currentUser"), member.userId == currentUserId}};
}

} // namespace

// The order matters: the service's changes are connected before the first load starts, so a change
// that arrives during that load is not missed and leads to another load.
KvoAccountSettingsPageState::KvoAccountSettingsPageState(KvoAccountPageDeps deps, bool passwordRecovery,
                                                         QObject* parent)
    : QObject(parent), m_service(deps.service), m_clock(deps.clock), m_opener(deps.opener),
      m_links(std::move(deps.links)), m_dialogs(deps.dialogs) {
    // The request is consumed in either case.
    const bool requested = m_service && m_service->consumePasswordRecoveryRequest();
    // The recovery mode has two sources, the service's pending request and the caller's flag;
    // either one is enough. It shows only once the snapshot says signed in, see view().
    m_passwordRecoveryMode = requested || passwordRecovery;
    if (m_service) {
        // Listeners hear of changes on a later turn of the event loop.
        m_changesSubscription = connect(m_service.data(), &KvoAccountService::changes, this,
                                        &KvoAccountSettingsPageState::onChanges, Qt::QueuedConnection);
    }
    // A language switch alters no stored state. Forwarding it as stateChanged makes the bindings
    // read the getters again, which then build their texts in the new language. Texts already
    // stored, such as m_message and the field errors, keep the language they were made in.
    m_languageSubscription = connect(&KvoLocaleController::instance(), &KvoLocaleController::localizationsChanged,
                                     this, &KvoAccountSettingsPageState::stateChanged);
    // Once the program is ending the page has left the screen: nothing new starts.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &KvoAccountSettingsPageState::close);
    }
    m_snackTimer = m_clock.createTimer();
    m_snackTimer->setSingleShot(true);
    // Only the shown flag is cleared; snackText keeps its last value. A timeout that arrives after
    // close() changes nothing.
    connect(m_snackTimer.get(), &KvoTimer::timeout, this, [this]() {
        if (m_mounted && m_snackShown) {
            m_snackShown = false;
            Q_EMIT stateChanged();
        }
    });
    // Comes last because the coroutine runs at once up to its first suspension: it may emit
    // stateChanged, and may even finish, before the constructor returns.
    _reload();
}

KvoAccountSettingsPageState::~KvoAccountSettingsPageState() {
    close();
}

// Can run more than once: the page, the application's end and the destructor each call it. Running
// coroutines are not cancelled; they find m_mounted false when they resume and leave the page's
// state alone.
void KvoAccountSettingsPageState::close() {
    m_mounted = false;
    // A queued call that was posted before this disconnect can still be delivered, which is why
    // onChanges tests m_mounted as well.
    disconnect(m_changesSubscription);
    disconnect(m_languageSubscription);
    if (m_snackTimer) {
        m_snackTimer->stop();
    }
}

// The order of the tests decides which view wins. Example: in recovery mode with a signed-out
// snapshot the result is "signIn"; after the sign-in has loaded a signed-in snapshot it becomes
// "passwordReset", and after the password update "signedIn".
QString KvoAccountSettingsPageState::view() const {
    // Progress covers only the time before the first snapshot. Later loads and actions keep the
    // current view and show through busy alone.
    if (m_busy && !m_snapshot) {
        return QStringLiteral("progress");
    }
    // Without a snapshot and not busy, the first load has failed; the page then falls back to the
    // sign-in form.
    const KvoAccountState state = m_snapshot ? m_snapshot->state : KvoAccountState::signedOut;
    if (m_passwordRecoveryMode && state == KvoAccountState::signedIn) {
        return QStringLiteral("passwordReset");
    }
    if (state == KvoAccountState::signedIn) {
        return QStringLiteral("signedIn");
    }
    if (state == KvoAccountState::unavailable) {
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("signIn");
}

// The comparison ends the loop of a two-way binding: a text field that writes back the value it
// was just given causes no second signal. The other three field setters work the same way. They
// emit fieldsChanged rather than stateChanged, so typing does not make the page rebuild properties
// such as clubs.
void KvoAccountSettingsPageState::setEmail(const QString& text) {
    if (text != m_email) {
        m_email = text;
        Q_EMIT fieldsChanged();
    }
}

void KvoAccountSettingsPageState::setPassword(const QString& text) {
    if (text != m_password) {
        m_password = text;
        Q_EMIT fieldsChanged();
    }
}

void KvoAccountSettingsPageState::setNewPassword(const QString& text) {
    if (text != m_newPassword) {
        m_newPassword = text;
        Q_EMIT fieldsChanged();
    }
}

void KvoAccountSettingsPageState::setRepeatPassword(const QString& text) {
    if (text != m_repeatPassword) {
        m_repeatPassword = text;
        Q_EMIT fieldsChanged();
    }
}

bool KvoAccountSettingsPageState::signedIn() const {
    return m_snapshot && m_snapshot->state == KvoAccountState::signedIn;
}

bool KvoAccountSettingsPageState::offline() const {
    return m_snapshot && m_snapshot->offline;
}

// An absent name and an empty one are treated alike: both give the fallback title.
QString KvoAccountSettingsPageState::displayName() const {
    const QString name = m_snapshot ? m_snapshot->displayName.value_or(QString()) : QString();
    return name.isEmpty() ? QStringLiteral("Korvanto Konto") : name;
}

QString KvoAccountSettingsPageState::accountEmail() const {
    return m_snapshot ? m_snapshot->email.value_or(QString()) : QString();
}

// Without a snapshot the text is built from an empty provider list, so the wording for that case
// also comes from kvoSignInMethodsText.
QString KvoAccountSettingsPageState::signInMethods() const {
    return kvoSignInMethodsText(m_snapshot ? m_snapshot->linkedProviders : QStringList(), accountPageEnglish());
}

// The provider id must match exactly, including case: "google" counts, "Google" would not.
bool KvoAccountSettingsPageState::googleLinked() const {
    return m_snapshot && m_snapshot->linkedProviders.contains(QStringLiteral("google"));
}

bool KvoAccountSettingsPageState::appleLinked() const {
    return m_snapshot && m_snapshot->linkedProviders.contains(QStringLiteral("apple"));
}

QString KvoAccountSettingsPageState::unavailableMessage() const {
    // A message from the snapshot is shown as it stands, in whatever language it has and even when
    // empty; only an absent one leads to the localized fallback.
    if (m_snapshot && m_snapshot->message) {
        return *m_snapshot->message;
    }
    return accountPageEnglish() ? QStringLiteral("Unavailable.") : QStringLiteral("Nicht verfügbar.");
}

// Builds new lists on each read, so the labels and addEnabled reflect the present language, busy
// flag and offline flag. Without a snapshot the list is empty.
QVariantList KvoAccountSettingsPageState::clubs() const {
    QVariantList list;
    if (!m_snapshot) {
        return list;
    }
    const bool english = accountPageEnglish();
    const QString currentUserId = m_snapshot->userId.value_or(QString());
    for (const KvoWorkspace& club : m_snapshot->workspaces) {
        // Workspaces of another kind are left out here, and _addClubMember applies the same test
        // before it accepts an id.
        if (club.kind != KvoWorkspaceKind::club) {
            continue;
        }
        QVariantList administration;
        QVariantList others;
        // Splits the members into two lists and keeps their order within each. Example: members A
        // (administration), B (not), C (administration) give administration [A, C] and others [B].
        for (const KvoWorkspaceMember& member : club.members) {
            (member.isAdministration() ? administration : others)
                .append(accountPageMemberMap(member, currentUserId, english));
        }
        const bool canManage = kvoCanManageClub(club.role);
        list.append(QVariantMap{{QStringLiteral("id"), club.id},
                                {QStringLiteral("name"), club.name},
                                {QStringLiteral("role"), club.role},
                                {QStringLiteral("roleLabel"), kvoWorkspaceRoleLabel(club.role, english)},
                                {QStringLiteral("canManage"), canManage},
                                {QStringLiteral("addEnabled"), canManage && !m_busy && !m_snapshot->offline},
                                {QStringLiteral("administration"), administration},
                                {QStringLiteral("others"), others}});
    }
    return list;
}

bool KvoAccountSettingsPageState::buttonsInOneRow(double availableWidth) const {
    // Examples: 640 gives true, 639.5 gives false, infinity gives true. A width that is not a
    // number counts as too narrow.
    return std::isnan(availableWidth) ? false : availableWidth >= 640;
}

// Runs through a queued connection, so it can arrive after close(). The test comes before the
// request is consumed; otherwise a closed page would take a recovery request and not show it.
void KvoAccountSettingsPageState::onChanges() {
    if (!m_mounted) {
        return;
    }
    // The flag is only ever set here, not cleared, so a later change without a request does not
    // end a recovery already under way.
    if (m_service && m_service->consumePasswordRecoveryRequest()) {
        m_passwordRecoveryMode = true;
    }
    _reload();
}

// Each call starts a new load, even while another runs; the raised generation makes the older one
// give up its result.
void KvoAccountSettingsPageState::_reload() {
    if (!m_mounted) {
        return;
    }
    // Not refused while busy; the notice stays.
    m_busy = true;
    Q_EMIT stateChanged();
    reloadTask(++m_loadGeneration);
}

// The generation is taken by value, so it keeps the number this load started with while
// m_loadGeneration moves on.
QCoro::Task<> KvoAccountSettingsPageState::reloadTask(int generation) {
    QPointer<KvoAccountSettingsPageState> self(this);
    QPointer<KvoAccountService> service = m_service;
    std::optional<KvoAccountSnapshot> loaded;
    try {
        // Without a service an unavailable snapshot is made instead, so the page reaches the
        // "unavailable" view rather than staying on progress.
        if (service) {
            loaded = co_await service->load();
        } else {
            loaded = KvoAccountSnapshot::unavailable(QStringLiteral("Account-Dienst wurde noch nicht initialisiert."));
        }
    } catch (const std::exception& error) {
        qWarning("Account-Status konnte nicht geladen werden: %s", error.what());
    } catch (...) {
        qWarning("Account-Status konnte nicht geladen werden: unbekannter Fehler");
    }
    // A load the page started later has taken over; its end stores and clears the flag.
    if (!self || !m_mounted || generation != m_loadGeneration) {
        co_return;
    }
    // After a failed load the previous snapshot stays on show, but busy is still cleared so the
    // page can be used again.
    if (loaded) {
        m_snapshot = std::move(loaded);
    }
    m_busy = false;
    Q_EMIT stateChanged();
}

// The gate in front of the actions other than sign-out. A true result has to be matched by one
// endAction, which runAction provides. It also guarantees that m_service was set at the start,
// which the steps rely on when they call it.
bool KvoAccountSettingsPageState::beginAction() {
    if (!m_mounted || m_busy || !m_service) {
        return false;
    }
    ++m_actionsRunning;
    m_busy = true;
    m_message.reset();
    m_messageIsError = false;
    Q_EMIT stateChanged();
    return true;
}

// Emits nothing itself: runAction calls endAction right after it, whose stateChanged publishes the
// message together with the cleared busy flag.
void KvoAccountSettingsPageState::succeed(const QString& message) {
    m_message = message;
    m_messageIsError = false;
}

// Emits on its own because it is also used outside a running action, for an invalid email or a
// failed dialog, where no endAction follows.
void KvoAccountSettingsPageState::setError(const QString& text) {
    if (!m_mounted) {
        return;
    }
    m_message = text;
    m_messageIsError = true;
    Q_EMIT stateChanged();
}

void KvoAccountSettingsPageState::fail(KvoAccountPageAction action, const std::exception& error) {
    const QString text = kvoAccountActionErrorText(action, error);
    // The log entry is written before setError, so an error is recorded even when the page is
    // closed and shows nothing. The fixed "%s" format keeps percent signs in the text from being
    // read as placeholders.
    qWarning("%s", qPrintable(text));
    setError(text);
}

// Wraps the missing detail in an exception, so that anything thrown outside std::exception takes
// the same path to its text and log entry.
void KvoAccountSettingsPageState::failUnknown(KvoAccountPageAction action) {
    fail(action, std::runtime_error("unbekannter Fehler"));
}

// The step is a by-value parameter and therefore lives in this coroutine's frame until the action
// ends. That keeps the lambda's captures valid across its suspensions, although the task function
// that created it has long returned.
QCoro::Task<> KvoAccountSettingsPageState::runAction(KvoAccountPageAction action,
                                                      std::function<QCoro::Task<std::optional<QString>>()> step) {
    QPointer<KvoAccountSettingsPageState> self(this);
    try {
        const std::optional<QString> message = co_await step();
        if (self && m_mounted && message) {
            succeed(*message);
        }
    } catch (const std::exception& error) {
        if (self) {
            fail(action, error);
        }
    } catch (...) {
        if (self) {
            failUnknown(action);
        }
    }
    // Reached after success, error and an empty result alike, so the count and the busy flag are
    // released on each path while the page exists.
    if (self) {
        endAction();
    }
}

QCoro::Task<bool> KvoAccountSettingsPageState::reloadAfterAction(QPointer<KvoAccountService> service) {
    QPointer<KvoAccountSettingsPageState> self(this);
    if (!self || !service) {
        co_return false;
    }
    // Takes a new generation, so a reload that was already running can no longer overwrite the
    // state after the action with older data.
    const int generation = ++m_loadGeneration;
    // An exception from this load is not caught here. It reaches runAction, so the page shows the
    // action's error text even if the change on the backend went through.
    KvoAccountSnapshot snapshot = co_await service->load();
    if (!self || !m_mounted) {
        co_return false;
    }
    // Example: this load has generation 4 and a service change starts load 5 meanwhile. The older
    // snapshot is dropped, but true is returned all the same, because the action itself succeeded
    // and its message should show.
    if (generation == m_loadGeneration) {
        m_snapshot = std::move(snapshot);
    }
    co_return true;
}

// The count goes down even on a closed page, while busy and the signal are left alone there. The
// lower bound of zero keeps signOutEnabled from being locked by a negative count.
void KvoAccountSettingsPageState::endAction() {
    if (m_actionsRunning > 0) {
        --m_actionsRunning;
    }
    if (!m_mounted) {
        return;
    }
    m_busy = false;
    Q_EMIT stateChanged();
}

void KvoAccountSettingsPageState::_submit() {
    if (!m_mounted || m_busy) {
        return;
    }
    const bool english = accountPageEnglish();
    // Both fields are checked before returning, so both errors can show at once. Each submit
    // replaces the earlier errors, and a valid field gets an empty one; typing alone does not
    // clear them.
    m_emailError = kvoSignInEmailError(m_email, english);
    m_passwordError = kvoSignInPasswordError(m_password, english);
    if (!m_emailError.isEmpty() || !m_passwordError.isEmpty()) {
        Q_EMIT stateChanged();
        return;
    }
    if (beginAction()) {
        // The task receives copies, so what the user types while the request runs does not change
        // what is sent.
        submitTask(m_email, m_password);
    }
}

QCoro::Task<> KvoAccountSettingsPageState::submitTask(QString email, QString password) {
    return runAction(KvoAccountPageAction::submit, [this, email, password]() -> QCoro::Task<std::optional<QString>> {
        QPointer<KvoAccountService> service = m_service;
        const KvoAccountActionResult result = co_await service->signIn(email, password);
        const bool reloaded = co_await reloadAfterAction(service);
        if (!reloaded) {
            co_return std::nullopt;
        }
        // Cleared only after sign-in and reload have both gone through; after an error the typed
        // password stays for another try. The member is changed without its setter, so
        // fieldsChanged has to be emitted by hand. The email stays filled in.
        m_password.clear();
        Q_EMIT fieldsChanged();
        co_return result.message;
    });
}

void KvoAccountSettingsPageState::_requestPasswordReset() {
    if (!m_mounted || m_busy) {
        return;
    }
    // Spaces around the address are removed once, and the same trimmed text is both checked and
    // sent; the field itself keeps what was typed.
    const QString email = m_email.trimmed();
    if (!kvoIsValidEmail(email)) {
        setError(QStringLiteral("Bitte eine gültige E-Mail eingeben."));
        return;
    }
    if (beginAction()) {
        resetTask(email);
    }
}

// Changes nothing in the account snapshot, so no reload follows; only the service's message is
// shown.
QCoro::Task<> KvoAccountSettingsPageState::resetTask(QString email) {
    return runAction(KvoAccountPageAction::requestPasswordReset, [this, email]() -> QCoro::Task<std::optional<QString>> {
        const KvoAccountActionResult result = co_await m_service->requestPasswordReset(email);
        co_return result.message;
    });
}

void KvoAccountSettingsPageState::_signInWithGoogle() {
    if (beginAction()) {
        browserTask(KvoAccountPageAction::signInWithGoogle);
    }
}

void KvoAccountSettingsPageState::_signInWithApple() {
    if (beginAction()) {
        browserTask(KvoAccountPageAction::signInWithApple);
    }
}

void KvoAccountSettingsPageState::_linkGoogleIdentity() {
    if (beginAction()) {
        browserTask(KvoAccountPageAction::linkGoogleIdentity);
    }
}

void KvoAccountSettingsPageState::_linkAppleIdentity() {
    if (beginAction()) {
        browserTask(KvoAccountPageAction::linkAppleIdentity);
    }
}

// Serves four actions with one step. It does not reload afterwards: the snapshot stays as it is
// until a later load, such as the one onChanges starts when the service reports a change.
QCoro::Task<> KvoAccountSettingsPageState::browserTask(KvoAccountPageAction action) {
    return runAction(action, [this, action]() -> QCoro::Task<std::optional<QString>> {
        KvoAccountService& service = *m_service;
        KvoAccountActionResult result;
        switch (action) {
        case KvoAccountPageAction::signInWithApple:
            result = co_await service.signInWithApple();
            break;
        case KvoAccountPageAction::linkGoogleIdentity:
            result = co_await service.linkGoogleIdentity();
            break;
        case KvoAccountPageAction::linkAppleIdentity:
            result = co_await service.linkAppleIdentity();
            break;
        // Google sign-in is the default branch, so another action passed to this task would start
        // it as well; a further provider needs its own case.
        default:
            result = co_await service.signInWithGoogle();
            break;
        }
        co_return result.message;
    });
}

void KvoAccountSettingsPageState::_updatePassword() {
    if (!m_mounted || m_busy) {
        return;
    }
    // Both errors are worked out before either is tested, as in _submit, so the user sees them
    // together.
    m_newPasswordError = kvoValidateNewPassword(m_newPassword);
    m_repeatPasswordError = kvoRepeatPasswordError(m_newPassword, m_repeatPassword, accountPageEnglish());
    if (!m_newPasswordError.isEmpty() || !m_repeatPasswordError.isEmpty()) {
        Q_EMIT stateChanged();
        return;
    }
    if (beginAction()) {
        updatePasswordTask(m_newPassword);
    }
}

QCoro::Task<> KvoAccountSettingsPageState::updatePasswordTask(QString password) {
    return runAction(KvoAccountPageAction::updatePassword, [this, password]() -> QCoro::Task<std::optional<QString>> {
        QPointer<KvoAccountSettingsPageState> self(this);
        const KvoAccountActionResult result = co_await m_service->updatePassword(password);
        if (!self || !m_mounted) {
            co_return std::nullopt;
        }
        // Leaving recovery mode is what moves the view from "passwordReset" to "signedIn"; the
        // snapshot is not loaded again. If the update throws, this part is skipped and the form
        // stays with its entries.
        m_passwordRecoveryMode = false;
        m_newPassword.clear();
        m_repeatPassword.clear();
        Q_EMIT fieldsChanged();
        co_return result.message;
    });
}

void KvoAccountSettingsPageState::_signOut() {
    // Only another action refuses the sign-out: a reload that hangs on the backend must not keep
    // the user signed in. The sign-out takes over from a running reload, whose end then changes
    // nothing. It sets busy but leaves the notice.
    if (!signOutEnabled()) {
        return;
    }
    // Does by hand what beginAction would do, because that one refuses while busy. The count has
    // to go up here, since runAction's endAction takes it down again.
    ++m_actionsRunning;
    ++m_loadGeneration;
    m_busy = true;
    Q_EMIT stateChanged();
    signOutTask();
}

QCoro::Task<> KvoAccountSettingsPageState::signOutTask() {
    return runAction(KvoAccountPageAction::signOut, [this]() -> QCoro::Task<std::optional<QString>> {
        QPointer<KvoAccountSettingsPageState> self(this);
        co_await m_service->signOut();
        if (!self || !m_mounted) {
            co_return std::nullopt;
        }
        // The signed-out state is set locally instead of being loaded, so the page switches
        // without another call to the backend. If signOut throws, the previous snapshot stays.
        m_snapshot = KvoAccountSnapshot::signedOut();
        co_return QStringLiteral("Abgemeldet.");
    });
}

void KvoAccountSettingsPageState::_createClubWorkspace() {
    if (!m_mounted || m_busy) {
        return;
    }
    // The action has not begun yet: the page is not busy while the dialog is open, and reloads go
    // on behind it.
    createClubTask();
}

QCoro::Task<> KvoAccountSettingsPageState::createClubTask() {
    QPointer<KvoAccountSettingsPageState> self(this);
    std::optional<QString> name;
    try {
        if (m_dialogs) {
            name = co_await m_dialogs->askClubName();
        }
    } catch (...) {
        if (self) {
            failUnknown(KvoAccountPageAction::createClubWorkspace);
        }
        co_return;
    }
    // beginAction has to stand last, since it sets busy and clears the notice; a cancelled dialog
    // must cause neither. It also tests busy again, because other work may have started while the
    // dialog was open; the entered name is then dropped.
    if (!self || !m_mounted || !name || !beginAction()) {
        co_return;
    }
    // Made before it is awaited: no temporary of this statement lives across the suspension.
    QCoro::Task<> action = runAction(KvoAccountPageAction::createClubWorkspace,
                       [this, name = *name]() -> QCoro::Task<std::optional<QString>> {
                           QPointer<KvoAccountService> service = m_service;
                           const KvoAccountActionResult result = co_await service->createClubWorkspace(name);
                           const bool reloaded = co_await reloadAfterAction(service);
                           if (!reloaded) {
                               co_return std::nullopt;
                           }
                           co_return result.message;
                       });
    co_await std::move(action);
}

void KvoAccountSettingsPageState::_addClubMember(const QString& clubId) {
    if (!m_mounted || m_busy || !m_snapshot) {
        return;
    }
    // The id is looked up in the current snapshot. An id that is no longer there, or belongs to a
    // workspace of another kind, is ignored without a message.
    for (const KvoWorkspace& club : std::as_const(m_snapshot->workspaces)) {
        if (club.kind == KvoWorkspaceKind::club && club.id == clubId) {
            addMemberTask(club);
            return;
        }
    }
}

// The club is taken by value: a reload may replace m_snapshot while the dialog is open, and a
// reference into its workspaces would then dangle.
QCoro::Task<> KvoAccountSettingsPageState::addMemberTask(KvoWorkspace club) {
    QPointer<KvoAccountSettingsPageState> self(this);
    std::optional<KvoClubMemberRequest> request;
    try {
        if (m_dialogs) {
            // The second argument is true only for the role "owner"; a club with another role
            // opens the same dialog with false.
            request = co_await m_dialogs->askClubMember(club.name, club.role == QLatin1String("owner"));
        }
    } catch (...) {
        if (self) {
            failUnknown(KvoAccountPageAction::addClubMember);
        }
        co_return;
    }
    // The same order as in createClubTask: closed page and cancelled dialog first, then
    // beginAction with its side effects.
    if (!self || !m_mounted || !request || !beginAction()) {
        co_return;
    }
    // Made before it is awaited: no temporary of this statement lives across the suspension.
    QCoro::Task<> action = runAction(KvoAccountPageAction::addClubMember,
                       [this, request = *request, clubId = club.id]() -> QCoro::Task<std::optional<QString>> {
                           QPointer<KvoAccountService> service = m_service;
                           const KvoAccountActionResult result =
                               co_await service->addClubMember(request.requestEmail, request.requestRole, clubId);
                           const bool reloaded = co_await reloadAfterAction(service);
                           if (!reloaded) {
                               co_return std::nullopt;
                           }
                           co_return result.message;
                       });
    co_await std::move(action);
}

// Each password field has its own flag, so showing one leaves the others hidden. An unknown name
// returns before the signal, as nothing has changed.
void KvoAccountSettingsPageState::toggleObscured(const QString& field) {
    if (!m_mounted) {
        return;
    }
    if (field == QLatin1String("password")) {
        m_obscurePassword = !m_obscurePassword;
    } else if (field == QLatin1String("newPassword")) {
        m_obscureNewPassword = !m_obscureNewPassword;
    } else if (field == QLatin1String("repeatPassword")) {
        m_obscureRepeatPassword = !m_obscureRepeatPassword;
    } else {
        return;
    }
    Q_EMIT stateChanged();
}

void KvoAccountSettingsPageState::openWebsite() {
    // Decided at the moment of the click from the snapshot: without one, as before the first load,
    // the registration page is opened.
    _openWebPage(signedIn() ? m_links.websiteUri() : m_links.accountRegistrationUri());
}

void KvoAccountSettingsPageState::openPrivacy() {
    _openWebPage(m_links.privacyUri());
}

void KvoAccountSettingsPageState::openImprint() {
    _openWebPage(m_links.imprintUri());
}

void KvoAccountSettingsPageState::openAccountDeletion() {
    _openWebPage(m_links.accountDeletionUri());
}

// An empty or invalid address is not handed to the opener but counts as a failed attempt, so the
// user gets the same notice as when opening fails or throws.
void KvoAccountSettingsPageState::_openWebPage(const QUrl& url) {
    bool opened = false;
    if (url.isValid() && !url.isEmpty()) {
        try {
            opened = m_opener.openUrl(url);
        } catch (const std::exception& error) {
            qWarning("Webseite konnte nicht geöffnet werden: %s", error.what());
        }
    }
    if (!opened && m_mounted) {
        showSnack(QStringLiteral("Webseite konnte nicht geöffnet werden."));
    }
}

// There is one text and one timer, so a new notice replaces the one on show instead of waiting
// behind it. It is separate from m_message, which stays untouched.
void KvoAccountSettingsPageState::showSnack(const QString& text) {
    m_snackText = text;
    m_snackShown = true;
    m_snackTimer->start(snackDurationMs);
    Q_EMIT stateChanged();
}
