/*
 * Starts the account service and carries out its actions on the backend client. At start the
 * backend runs against a timer; the first to settle a shared race decides between the working
 * service and one that refuses its actions. The working service reads the account in steps
 * (profile, workspaces, club members) and shares a running read between callers through
 * m_runningLoad. Actions go to the client, and those that change account data afterwards queue a
 * change signal, on which listeners can load again. Coroutines started without being awaited
 * handle their own errors, since nobody receives their exceptions.
 */
#include "kvo_account_service.h"

#include "kvo_account_config.h"
#include "kvo_account_errors.h"
#include "kvo_backend_client.h"

#include <QMetaObject>
#include <QPointer>

#include <qcorosignal.h>

#include <cstdint>
#include <exception>

namespace {

// Whichever of the backend's start and the time-out settles first decides.
class KvoAccountStartRace : public QObject {
    Q_OBJECT
public:
    // Takes the first result and ignores later ones. If the timer settles at 5000 ms and the
    // backend delivers at 6000 ms, the late service is destroyed together with this parameter. The
    // flag is set before the signal, so a second settle from within a handler changes nothing.
    void settle(std::unique_ptr<KvoAccountService> service, const QString& error) {
        if (m_settled) {
            return; // the loser's result is dropped
        }
        m_settled = true;
        m_service = std::move(service);
        m_error = error;
        Q_EMIT settled();
    }
    bool isSettled() const { return m_settled; }
    std::unique_ptr<KvoAccountService> takeService() { return std::move(m_service); }
    const QString& error() const { return m_error; }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    std::unique_ptr<KvoAccountService> m_service;
    QString m_error;
};

std::unique_ptr<KvoAccountService> unavailable(const QString& error) {
    return std::make_unique<KvoUnavailableAccountService>(
        QStringLiteral("Account-Dienst konnte nicht initialisiert werden: ") + error);
}

// Runs unawaited: catches everything at its top.
QCoro::Task<> runBackendStart(std::shared_ptr<KvoAccountStartRace> race, KvoAccountBackendStart start) {
    // Both parameters are held by value in the coroutine's frame. The race therefore still exists
    // when a slow backend settles after the waiting caller has gone, and so does the function
    // object behind `start`, whose captures the running task may use.
    try {
        std::unique_ptr<KvoAccountService> service = co_await start();
        // An empty result needs an error text of its own here, because the waiting side recognises
        // failure by a null service and shows the text stored with it.
        if (!service) {
            race->settle(nullptr, QStringLiteral("kein Dienst erhalten"));
        } else {
            race->settle(std::move(service), {});
        }
    } catch (const std::exception& error) {
        race->settle(nullptr, QString::fromUtf8(error.what()));
    } catch (...) {
        race->settle(nullptr, QStringLiteral("unbekannter Fehler"));
    }
}

} // namespace

// ---- the unavailable service ------------------------------------------------------------------

void KvoUnavailableAccountService::refuse() const {
    // As this is [[noreturn]], the actions need no return statement. Giving one of them a
    // co_return would turn it into a coroutine, and its exception would then appear at the
    // co_await instead of at the call.
    throw KvoAccountStateError(m_errorText);
}

// Reports the failure as a state instead of throwing, so a page can load this service in the same
// way as a working one.
QCoro::Task<KvoAccountSnapshot> KvoUnavailableAccountService::load() {
    co_return KvoAccountSnapshot::unavailable(m_errorText);
}

QCoro::Task<> KvoUnavailableAccountService::signOut() {
    co_return;
}

// The actions below are no coroutines: they throw at the call itself.
QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::signIn(QString, QString) {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::signInWithGoogle() {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::signInWithApple() {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::linkGoogleIdentity() {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::linkAppleIdentity() {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::requestPasswordReset(QString) {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::updatePassword(QString) {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::createClubWorkspace(QString) {
    refuse();
}

QCoro::Task<KvoAccountActionResult> KvoUnavailableAccountService::addClubMember(QString, QString, QString) {
    refuse();
}

// ---- the service on the backend ---------------------------------------------------------------

// One read of the account, shared by the callers for the same user while it runs and is young.
class KvoAccountRunningLoad : public QObject {
    Q_OBJECT
public:
    explicit KvoAccountRunningLoad(std::int64_t started) : startedMs(started) {}
    const std::int64_t startedMs; // monotonic
    // Needed besides the signal: a caller that starts waiting after finished() was emitted would
    // never be woken.
    bool done = false;
    KvoAccountSnapshot snapshot;

Q_SIGNALS:
    void finished();
};

KvoSupabaseAccountService::KvoSupabaseAccountService(std::unique_ptr<KvoBackendClient> client, KvoClock& clock,
                                                     QObject* parent)
    : KvoAccountService(parent), m_client(std::move(client)), m_clock(clock) {
    // Connected before start(), so an event the client emits while starting is not missed.
    connect(m_client.get(), &KvoBackendClient::authEvent, this,
            [this](KvoAuthEvent event) { onAuthEvent(static_cast<int>(event)); });
    m_client->start();
}

// Defined here and not in the header, where KvoBackendClient is only declared: the unique_ptr
// needs the complete type to delete it.
KvoSupabaseAccountService::~KvoSupabaseAccountService() = default;

// The event comes as an int because the header does not declare KvoAuthEvent. Every event leads to
// a change signal; a recovery sign-in queues its own signal first, so listeners hear of that
// before changes().
void KvoSupabaseAccountService::onAuthEvent(int event) {
    if (static_cast<KvoAuthEvent>(event) == KvoAuthEvent::passwordRecovery) {
        // Set at once, while the signal waits for the event loop. A view that connects too late
        // for the signal can still find the pending request.
        m_passwordRecoveryPending = true;
        QMetaObject::invokeMethod(
            this, [this]() { Q_EMIT passwordRecoveryRequests(); }, Qt::QueuedConnection);
    }
    notifyChanged();
}

// Calls are not merged: two changes in a row give two signals. With `this` as context, a queued
// signal is dropped when the service is destroyed first.
void KvoSupabaseAccountService::notifyChanged() {
    // Listeners hear of it from the event loop, never inside the call that changed the account.
    QMetaObject::invokeMethod(
        this, [this]() { Q_EMIT changes(); }, Qt::QueuedConnection);
}

bool KvoSupabaseAccountService::consumePasswordRecoveryRequest() {
    return std::exchange(m_passwordRecoveryPending, false);
}

// Joins the running read or starts a new one, then waits for its end. A read started at 10000 ms
// is shared up to 11999 ms; a call at 12000 ms starts another. A changed user id also starts a new
// one, so nobody gets the previous user's account.
QCoro::Task<KvoAccountSnapshot> KvoSupabaseAccountService::load() {
    const std::optional<QString> userId = m_client->currentUserId();
    const std::int64_t now = m_clock.monotonicMillis();
    std::shared_ptr<KvoAccountRunningLoad> running = m_runningLoad;
    if (!running || m_runningLoadUserId != userId || now - running->startedMs >= loadShareMs) {
        // The read it replaces runs on for its own callers; its end leaves this one in place.
        running = std::make_shared<KvoAccountRunningLoad>(now);
        // Both fields must be set before runLoad(), which can finish within the call and then
        // clears them. Set afterwards, they would keep a finished read registered.
        m_runningLoad = running;
        m_runningLoadUserId = userId;
        // May end at once (signed out): the fields are cleared again then, the result is kept here.
        runLoad(running);
    }
    // A read that ended within runLoad() has already emitted its signal, so waiting for it would
    // hang. The local shared_ptr keeps the read alive after the service has let go of it.
    if (!running->done) {
        co_await qCoro(running.get(), &KvoAccountRunningLoad::finished);
    }
    // A copy: the task's co_return moves from what it is given, and other callers share this one.
    KvoAccountSnapshot snapshot = running->snapshot;
    co_return snapshot;
}

// Runs unawaited: catches everything at its top (the snapshot load itself never throws).
QCoro::Task<> KvoSupabaseAccountService::runLoad(std::shared_ptr<KvoAccountRunningLoad> running) {
    // The read can outlast the service, so the members are touched at the end only if this pointer
    // still holds.
    QPointer<KvoSupabaseAccountService> self(this);
    KvoAccountSnapshot snapshot;
    try {
        snapshot = co_await loadAccountSnapshot();
    } catch (const std::exception& error) {
        qWarning("Korvanto: Account konnte nicht geladen werden: %s", error.what());
        snapshot = KvoAccountSnapshot::signedOut();
    }
    // The order matters: waiting callers resume inside finished() and read the snapshot there, so
    // it must be in place first. The registration is also cleared before the signal, so a resumed
    // caller that loads again starts a fresh read instead of joining this finished one.
    running->snapshot = std::move(snapshot);
    running->done = true;
    if (self && m_runningLoad == running) {
        m_runningLoad.reset();
        m_runningLoadUserId.reset();
    }
    Q_EMIT running->finished();
}

// Reads one step after the other and ends in one of three ways: signed out without a user or
// profile, signed in with the data, or offline when a step throws. The user is fetched once at the
// start, and the results are combined with that value.
QCoro::Task<KvoAccountSnapshot> KvoSupabaseAccountService::loadAccountSnapshot() {
    const std::optional<KvoJson> user = m_client->currentUser();
    if (!user) {
        co_return KvoAccountSnapshot::signedOut();
    }
    const QString userId = kvoAccountReadField(*user, "id", {});
    try {
        // The query lists are built before the co_await: GCC 12 mishandles a braced list inside one.
        const KvoQueryItems profileQuery{{QStringLiteral("select"), QStringLiteral("display_name")},
                                         {QStringLiteral("id"), QStringLiteral("eq.") + userId}};
        const KvoJson profiles = co_await m_client->select(QStringLiteral("profiles"), profileQuery);
        if (profiles.empty()) {
            // An account without a profile counts as signed out.
            try {
                // A failed sign-out is swallowed on purpose: left to the outer catch, it would
                // produce the offline snapshot, whose state is signedIn, for an account that has
                // to count as signed out.
                co_await m_client->signOut();
            } catch (const std::exception&) {
            }
            co_return KvoAccountSnapshot::signedOut();
        }
        if (profiles.size() > 1) {
            // Caught at the end of this function, so callers see the offline snapshot and not this
            // error.
            throw KvoAccountQueryError(QStringLiteral("Mehr als ein Profil für den Account."), {}, 200);
        }
        // The snapshot keeps the rows in the order they arrive, so this sorting decides how
        // workspaces are listed; within a kind, those without a name come last.
        const KvoQueryItems workspaceQuery{
            {QStringLiteral("select"), QStringLiteral("workspace_id,kind,name,role")},
            {QStringLiteral("user_id"), QStringLiteral("eq.") + userId},
            {QStringLiteral("order"), QStringLiteral("kind.asc,name.asc.nullslast")}};
        const KvoJson workspaces =
            co_await m_client->select(QStringLiteral("account_workspace_overview"), workspaceQuery);
        // Handles its own failure and then gives an empty hash, so losing the member list does not
        // turn the whole account offline.
        const QHash<QString, QList<KvoWorkspaceMember>> members = co_await loadClubMembers();
        co_return kvoSignedInSnapshot(*user, profiles.front(), workspaces, members);
    } catch (const std::exception& error) {
        qWarning("Korvanto: Account-Daten konnten nicht gelesen werden: %s", error.what());
    }
    // Reached only after a caught error. The user is known locally, so name and e-mail can still
    // be shown.
    co_return kvoOfflineSnapshot(*user);
}

QCoro::Task<QHash<QString, QList<KvoWorkspaceMember>>> KvoSupabaseAccountService::loadClubMembers() {
    try {
        const KvoJson rows =
            co_await m_client->rpc(QStringLiteral("account_club_member_overview"), KvoJson::object());
        co_return kvoClubMembersFromRows(rows);
    } catch (const std::exception& error) {
        qWarning("Korvanto: Vereinsmitglieder konnten nicht gelesen werden: %s", error.what());
    }
    co_return QHash<QString, QList<KvoWorkspaceMember>>();
}

QCoro::Task<> KvoSupabaseAccountService::signOut() {
    co_await m_client->signOut();
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::signIn(QString email, QString password) {
    // The e-mail loses surrounding blanks, but the password goes out exactly as typed, since
    // blanks can belong to it.
    co_await m_client->signInWithPassword(email.trimmed(), password);
    // The account as it is now: without a profile it counts as signed out (the read has ended the
    // session again), and the sign-in has not succeeded.
    const KvoAccountSnapshot account = co_await load();
    // An offline snapshot has the state signedIn too, so a sign-in still succeeds when the
    // password was accepted but the account data could not be read.
    if (account.state != KvoAccountState::signedIn) {
        throw KvoAccountAuthError(kvoAccountNoProfileText, 0, QStringLiteral("profile_missing"));
    }
    co_return KvoAccountActionResult{QStringLiteral("Anmeldung erfolgreich.")};
}

// Success here means that the browser was opened, not that anyone is signed in. The sign-in is
// completed later, when the browser's link arrives through receiveLink().
QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::signInWithGoogle() {
    if (!m_client->signInWithProvider(QStringLiteral("google"), {})) {
        throw KvoAccountStateError(QStringLiteral("Google-Anmeldung konnte nicht geöffnet werden."));
    }
    co_return KvoAccountActionResult{QStringLiteral("Google-Anmeldung wurde im Browser geöffnet.")};
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::signInWithApple() {
    if (!m_client->signInWithProvider(QStringLiteral("apple"), QStringLiteral("name email"))) {
        throw KvoAccountStateError(QStringLiteral("Apple-Anmeldung konnte nicht geöffnet werden."));
    }
    co_return KvoAccountActionResult{QStringLiteral("Apple-Anmeldung wurde im Browser geöffnet.")};
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::linkGoogleIdentity() {
    // Awaited apart from the test: GCC 12 miscompiles a co_await inside a condition.
    const bool opened = co_await m_client->linkIdentity(QStringLiteral("google"), {});
    if (!opened) {
        throw KvoAccountStateError(QStringLiteral("Google-Verknüpfung konnte nicht geöffnet werden."));
    }
    co_return KvoAccountActionResult{QStringLiteral("Google-Verknüpfung wurde im Browser geöffnet.")};
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::linkAppleIdentity() {
    const bool opened = co_await m_client->linkIdentity(QStringLiteral("apple"), QStringLiteral("name email"));
    if (!opened) {
        throw KvoAccountStateError(QStringLiteral("Apple-Verknüpfung konnte nicht geöffnet werden."));
    }
    co_return KvoAccountActionResult{QStringLiteral("Apple-Verknüpfung wurde im Browser geöffnet.")};
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::requestPasswordReset(QString email) {
    // An error from the client passes to the caller; otherwise the confirmation leaves open
    // whether the address belongs to an account.
    co_await m_client->resetPasswordForEmail(email.trimmed());
    co_return KvoAccountActionResult{
        QStringLiteral("Falls ein Account besteht, wurde eine Rücksetzmail versendet.")};
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::updatePassword(QString password) {
    co_await m_client->updatePassword(password);
    // Cleared only after the backend took the new password. If the call above throws, the recovery
    // request stays pending and no change is announced.
    m_passwordRecoveryPending = false;
    notifyChanged();
    co_return KvoAccountActionResult{QStringLiteral("Das Passwort wurde geändert.")};
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::createClubWorkspace(QString name) {
    KvoJson parameters = KvoJson::object();
    // The keys are the names of the backend function's parameters and must match them. The text is
    // converted because the JSON value holds UTF-8, not QString's UTF-16.
    parameters["workspace_name"] = kvoToUtf8(name.trimmed());
    co_await m_client->rpc(QStringLiteral("create_club_workspace"), std::move(parameters));
    notifyChanged();
    co_return KvoAccountActionResult{QStringLiteral("Verein wurde angelegt.")};
}

QCoro::Task<KvoAccountActionResult> KvoSupabaseAccountService::addClubMember(QString email, QString role,
                                                                             QString workspaceId) {
    // Role and workspace id are sent unchanged; only the e-mail is trimmed. The role is the
    // backend's word, and the label is made just for the confirmation: "technician" gives
    // "Techniker wurde hinzugefügt."
    KvoJson parameters = KvoJson::object();
    parameters["target_workspace_id"] = kvoToUtf8(workspaceId);
    parameters["member_email"] = kvoToUtf8(email.trimmed());
    parameters["member_role"] = kvoToUtf8(role);
    co_await m_client->rpc(QStringLiteral("add_club_member"), std::move(parameters));
    notifyChanged();
    co_return KvoAccountActionResult{kvoClubMemberRoleLabel(role) + QStringLiteral(" wurde hinzugefügt.")};
}

// Drops the returned task, so the caller neither waits nor sees an error. handleLink() takes the
// link by value because the coroutine can outlive the reference given here.
void KvoSupabaseAccountService::receiveLink(const QString& link) {
    handleLink(link);
}

// Runs unawaited: catches everything at its top.
QCoro::Task<> KvoSupabaseAccountService::handleLink(QString link) {
    try {
        co_await m_client->handleLink(std::move(link));
    } catch (const std::exception& error) {
        qWarning("Korvanto: Anmeldung aus dem Browser konnte nicht abgeschlossen werden: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Anmeldung aus dem Browser konnte nicht abgeschlossen werden: unbekannter Fehler");
    }
}

std::unique_ptr<KvoAccountService> kvoCreateAccountService(const KvoAccountConfig& config,
                                                           KvoPreferences& preferences, KvoHttpClient& http,
                                                           KvoClock& clock, KvoUrlOpener& opener) {
    // Worked out first, so a configuration without a usable backend throws before a client exists.
    const QUrl base = kvoAccountBackendBase(config);
    return std::make_unique<KvoSupabaseAccountService>(
        std::make_unique<KvoBackendClient>(base, config.backendKey, preferences, http, clock, opener), clock);
}

// Awaits nothing itself. As this is a coroutine, an error from the configuration is kept in the
// task and thrown where the task is awaited.
QCoro::Task<std::unique_ptr<KvoAccountService>> kvoStartAccountBackend(KvoPreferences& preferences,
                                                                       KvoHttpClient& http, KvoClock& clock,
                                                                       KvoUrlOpener& opener) {
    co_return kvoCreateAccountService(kvoReadAccountConfig(preferences, kvoAccountBuildConfig()), preferences,
                                      http, clock, opener);
}

QCoro::Task<std::unique_ptr<KvoAccountService>> initializeKvoAccountService(KvoClock& clock,
                                                                            KvoAccountBackendStart start) {
    if (!start) {
        co_return unavailable(QStringLiteral("kein Backend eingerichtet"));
    }
    auto race = std::make_shared<KvoAccountStartRace>();
    std::unique_ptr<KvoTimer> timeout = clock.createTimer();
    timeout->setSingleShot(true);
    // The race is the connection's context, so the connection ends with it and the raw pointer is
    // not used after its deletion.
    QObject::connect(timeout.get(), &KvoTimer::timeout, race.get(), [raw = race.get()]() {
        raw->settle(nullptr, QStringLiteral("Zeitüberschreitung nach 5 s"));
    });
    // Started before the backend, so the limit counts from the beginning of its start.
    timeout->start(kvoAccountServiceStartTimeoutMs);
    runBackendStart(race, std::move(start));
    // A backend start that awaits nothing, such as kvoStartAccountBackend(), settles within the
    // call above. Its signal is then already past, and waiting for it would never end.
    if (!race->isSettled()) {
        auto settled = qCoro(race.get(), &KvoAccountStartRace::settled);
        co_await settled;
    }
    // This may run inside the time-out's own signal: let the timer go later.
    timeout->stop();
    // release() takes the timer from the unique_ptr, which would otherwise delete it as well when
    // this coroutine ends.
    timeout.release()->deleteLater();
    // Null after a time-out, an exception or an empty result; the race's error text then tells
    // which.
    std::unique_ptr<KvoAccountService> service = race->takeService();
    if (!service) {
        co_return unavailable(race->error());
    }
    co_return service;
}

#include "kvo_account_service.moc"
