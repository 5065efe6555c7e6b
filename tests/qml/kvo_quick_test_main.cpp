#include "cut_studio/kvo_cut_delete_dialog_state.h"
#include "kvo_fake_account_service.h"
#include "kvo_fake_clock.h"
#include "kvo_fake_file_picker.h"
#include "kvo_qml_warning_watch.h"
#include "l10n/kvo_locale_controller.h"
#include "main/kvo_app_entry.h"
#include "main/kvo_app_state.h"
#include "settings/account/kvo_account_page_services.h"
#include "settings/account/kvo_account_service.h"
#include "settings/account/kvo_url_opener.h"
#include "store/kvo_cadenzo_picker.h"
#include "store/kvo_dialog_outcome.h"
#include "store/kvo_preferences.h"
#include "store/kvo_team_dialog_states.h"
#include "util/kvo_json.h"
#include "widgets/kvo_ui_clock.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

// A preview player that completes every step at once and writes it into a shared log.
class KvoFakePreviewPlayer final : public KvoPreviewPlayer {
public:
    explicit KvoFakePreviewPlayer(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    QCoro::Task<> stop() override {
        m_log->append(QStringLiteral("stop"));
        co_return;
    }
    QCoro::Task<> setSource(QString path) override {
        m_log->append(QStringLiteral("source ") + path);
        co_return;
    }
    QCoro::Task<> resume() override {
        m_log->append(QStringLiteral("resume"));
        co_return;
    }
    QCoro::Task<> release() override {
        m_log->append(QStringLiteral("release"));
        co_return;
    }

private:
    std::shared_ptr<QStringList> m_log;
};

// A browser that only notes what it is asked to open.
class KvoNotingUrlOpener final : public KvoUrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.append(url.toString());
        return true;
    }
    QStringList opened;
};

// What the view tests need beside the module: a preferences store in a temporary folder (also the
// locale controller's), a clock the tests advance, and root-view states over both.
class KvoQmlTestSupport : public QObject {
    Q_OBJECT
    Q_PROPERTY(KvoUiClock* clock READ clock CONSTANT)

public:
    KvoQmlTestSupport()
        : m_preferences(m_folder.filePath(QStringLiteral("kvo_preferences.json"))), m_uiClock(m_clock),
          m_account(
              QStringLiteral("Account-Dienst konnte nicht initialisiert werden: kein Backend eingerichtet")) {
        KvoLocaleController::instance().initialize(&m_preferences);
        // Handed to the views, never theirs to delete.
        QJSEngine::setObjectOwnership(&m_fakeAccount, QJSEngine::CppOwnership);
        QJSEngine::setObjectOwnership(&m_accountPages, QJSEngine::CppOwnership);
    }
    ~KvoQmlTestSupport() override { KvoLocaleController::instance().initialize(nullptr); }

    KvoUiClock* clock() { return &m_uiClock; }

    // The account page's services over a fake account service (signed out until a test sets a
    // snapshot) and a browser that opens nothing.
    Q_INVOKABLE KvoAccountPageServices* accountPages() { return &m_accountPages; }
    Q_INVOKABLE KvoAccountService* fakeAccountService() { return &m_fakeAccount; }
    // { state: "signedIn"|"signedOut"|"unavailable", userId, email, displayName, offline, message,
    //   providers: [..], clubs: [{ id, name, role, members: [{ userId, displayName, email, role }] }] }
    Q_INVOKABLE void setAccountSnapshot(const QVariantMap& map) {
        KvoAccountSnapshot snapshot;
        const QString state = map.value(QStringLiteral("state")).toString();
        if (state == QLatin1String("unavailable")) {
            snapshot = KvoAccountSnapshot::unavailable(map.value(QStringLiteral("message")).toString());
        } else if (state == QLatin1String("signedIn")) {
            snapshot.state = KvoAccountState::signedIn;
            snapshot.userId = map.value(QStringLiteral("userId")).toString();
            snapshot.email = map.value(QStringLiteral("email")).toString();
            snapshot.displayName = map.value(QStringLiteral("displayName")).toString();
            snapshot.offline = map.value(QStringLiteral("offline")).toBool();
            snapshot.linkedProviders = map.value(QStringLiteral("providers")).toStringList();
            for (const QVariant& value : map.value(QStringLiteral("clubs")).toList()) {
                const QVariantMap club = value.toMap();
                KvoWorkspace workspace{club.value(QStringLiteral("id")).toString(),
                                       club.value(QStringLiteral("name")).toString(), KvoWorkspaceKind::club,
                                       club.value(QStringLiteral("role")).toString(), {}};
                for (const QVariant& memberValue : club.value(QStringLiteral("members")).toList()) {
                    const QVariantMap member = memberValue.toMap();
                    workspace.members.append({member.value(QStringLiteral("userId")).toString(),
                                              member.value(QStringLiteral("displayName")).toString(),
                                              member.value(QStringLiteral("email")).toString(),
                                              member.value(QStringLiteral("role")).toString()});
                }
                snapshot.workspaces.append(workspace);
            }
        }
        m_fakeAccount.snapshot = snapshot;
    }
    // Where a test saves its screenshots (KVO_TEST_SHOTS, made when missing); empty: it saves none.
    Q_INVOKABLE QString shotsFolder() const {
        const QString folder = qEnvironmentVariable("KVO_TEST_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
        }
        return folder;
    }
    Q_INVOKABLE int accountLoads() const { return m_fakeAccount.loads; }
    Q_INVOKABLE QStringList accountCalls() const { return m_fakeAccount.calls; }
    Q_INVOKABLE void resetAccount() {
        m_fakeAccount.snapshot = KvoAccountSnapshot::signedOut();
        m_fakeAccount.calls.clear();
        m_fakeAccount.loads = 0;
    }

    // Empties the store and puts the language back to its start.
    Q_INVOKABLE void resetPreferences() {
        KvoLocaleController::instance().setSystemLocale(QLocale(QLocale::German, QLocale::Germany));
        KvoLocaleController::instance().setLanguage(KvoLanguage::german);
        m_preferences.clear();
    }
    // The stored text of a key, or null.
    Q_INVOKABLE QVariant preference(const QString& key) const {
        const auto value = m_preferences.getString(key);
        return value ? QVariant(*value) : QVariant();
    }
    Q_INVOKABLE void setPreference(const QString& key, const QString& value) {
        m_preferences.setString(key, value);
    }
    Q_INVOKABLE void setSystemLocale(const QString& name) {
        KvoLocaleController::instance().setSystemLocale(QLocale(name));
    }
    // A root-view state over the test store; the caller's engine owns it.
    Q_INVOKABLE KvoAppState* createAppState() {
        auto* state = new KvoAppState(m_preferences, m_account, m_clock);
        QJSEngine::setObjectOwnership(state, QJSEngine::JavaScriptOwnership);
        return state;
    }
    Q_INVOKABLE void advanceClock(int ms) { m_clock.advance(ms); }

    // The files the team dialogs' picker answers with next, one per pick (then it is closed).
    Q_INVOKABLE void setPickedFiles(const QStringList& paths) {
        m_picker.audioAnswers.clear();
        for (const QString& path : paths) {
            m_picker.audioAnswers.append(KvoPickedFile{path, QFileInfo(path).fileName()});
        }
    }
    Q_INVOKABLE int picksOpened() const { return m_picker.audioOpened; }
    // A create dialog's state over the fake picker; the caller's engine owns it.
    Q_INVOKABLE KvoTeamCreateDialogState* createTeamCreateState() {
        auto* state = new KvoTeamCreateDialogState(m_clock, &m_picker);
        QJSEngine::setObjectOwnership(state, QJSEngine::JavaScriptOwnership);
        return state;
    }
    // An edit dialog's state for a team given as its JSON text; the caller's engine owns it.
    Q_INVOKABLE KvoTeamEditDialogState* createTeamEditState(const QString& teamJson, const QString& hostUrl,
                                                            int archiveCount) {
        KvoTeamEditRequest request;
        request.team = KvoTeam::fromJson(kvoParseJson(teamJson.toUtf8()).value.value_or(KvoJson::object()));
        request.hostUrl = hostUrl;
        request.archiveCount = archiveCount;
        auto* state = new KvoTeamEditDialogState(m_clock, &m_picker, request);
        QJSEngine::setObjectOwnership(state, QJSEngine::JavaScriptOwnership);
        return state;
    }
    // How an edit dialog ended: "open", null (no result) or the result as a map.
    Q_INVOKABLE QVariant teamEditResult(KvoTeamEditDialogState* state) const {
        if (!state || !state->outcome()->done()) {
            return QStringLiteral("open");
        }
        const std::optional<KvoTeamEditResult>& result = state->outcome()->value();
        if (!result) {
            return QVariant::fromValue(nullptr);
        }
        QVariantList programs;
        for (const KvoMainProgramDraft& draft : result->mainPrograms) {
            programs.append(
                QVariantMap{{QStringLiteral("id"), draft.id},
                            {QStringLiteral("name"), draft.name},
                            {QStringLiteral("track"), draft.track},
                            {QStringLiteral("pickedPath"), draft.pickedPath.value_or(QString())}});
        }
        return QVariantMap{{QStringLiteral("name"), result->name},
                           {QStringLiteral("club"), result->club},
                           {QStringLiteral("category"), result->category},
                           {QStringLiteral("musicSetup"), result->musicSetup},
                           {QStringLiteral("extraTrackCount"), result->extraTracks.size()},
                           {QStringLiteral("mainPrograms"), programs}};
    }
    Q_INVOKABLE KvoTeamDeleteDialogState* createTeamDeleteState(const QString& teamName) {
        auto* state = new KvoTeamDeleteDialogState(teamName);
        QJSEngine::setObjectOwnership(state, QJSEngine::JavaScriptOwnership);
        return state;
    }
    // "open", null (dismissed) or the answer.
    Q_INVOKABLE QVariant teamDeleteAnswer(KvoTeamDeleteDialogState* state) const {
        if (!state || !state->outcome()->done()) {
            return QStringLiteral("open");
        }
        const std::optional<bool>& answer = state->outcome()->value();
        return answer ? QVariant(*answer) : QVariant::fromValue(nullptr);
    }
    Q_INVOKABLE KvoCutDeleteDialogState* createCutDeleteState() {
        auto* state = new KvoCutDeleteDialogState();
        QJSEngine::setObjectOwnership(state, QJSEngine::JavaScriptOwnership);
        return state;
    }
    // "open", null (dismissed) or the answer.
    Q_INVOKABLE QVariant cutDeleteAnswer(KvoCutDeleteDialogState* state) const {
        if (!state || !state->outcome()->done()) {
            return QStringLiteral("open");
        }
        const std::optional<bool>& answer = state->outcome()->value();
        return answer ? QVariant(*answer) : QVariant::fromValue(nullptr);
    }

    // A count-track picker's state over entries given as maps of relativePath, name and path,
    // listening with a fake player whose steps previewLog() lists.
    Q_INVOKABLE KvoCadenzoPickerDialogState* createCadenzoState(const QVariantList& entries) {
        QList<KvoCadenzoTrackEntry> list;
        for (const QVariant& value : entries) {
            const QVariantMap map = value.toMap();
            list.append(KvoCadenzoTrackEntry{map.value(QStringLiteral("relativePath")).toString(),
                                             map.value(QStringLiteral("name")).toString(),
                                             map.value(QStringLiteral("path")).toString()});
        }
        m_previewLog->clear();
        const std::shared_ptr<QStringList> log = m_previewLog;
        auto* state = new KvoCadenzoPickerDialogState(
            list, [log]() { return std::make_unique<KvoFakePreviewPlayer>(log); });
        QJSEngine::setObjectOwnership(state, QJSEngine::JavaScriptOwnership);
        return state;
    }
    Q_INVOKABLE QStringList previewLog() const { return *m_previewLog; }
    // "open", null (closed) or {czTrack, importRequested}.
    Q_INVOKABLE QVariant cadenzoAnswer(KvoCadenzoPickerDialogState* state) const {
        if (!state || !state->outcome()->done()) {
            return QStringLiteral("open");
        }
        const std::optional<KvoCadenzoPickerResult>& answer = state->outcome()->value();
        if (!answer) {
            return QVariant::fromValue(nullptr);
        }
        return QVariantMap{{QStringLiteral("czTrack"),
                            answer->czTrack ? QVariant(*answer->czTrack) : QVariant::fromValue(nullptr)},
                           {QStringLiteral("importRequested"), answer->importRequested}};
    }

    // How a create dialog ended: null while open or without a result, else the result as a map.
    Q_INVOKABLE QVariant teamCreateResult(KvoTeamCreateDialogState* state) const {
        if (!state || !state->outcome()->done()) {
            return QStringLiteral("open");
        }
        const std::optional<KvoTeamCreateResult>& result = state->outcome()->value();
        if (!result) {
            return QVariant::fromValue(nullptr);
        }
        QVariantList extras;
        for (const KvoExtraTrackDraft& draft : result->extraTracks) {
            extras.append(QVariantMap{{QStringLiteral("name"), draft.name},
                                      {QStringLiteral("pickedPath"), draft.pickedPath.value_or(QString())}});
        }
        return QVariantMap{{QStringLiteral("name"), result->name},
                           {QStringLiteral("club"), result->club},
                           {QStringLiteral("category"), result->category},
                           {QStringLiteral("musicSetup"), result->musicSetup},
                           {QStringLiteral("trackPath"), result->trackPath},
                           {QStringLiteral("extraTracks"), extras}};
    }

private:
    QTemporaryDir m_folder;
    KvoPreferences m_preferences;
    KvoFakeClock m_clock;
    KvoUiClock m_uiClock;
    KvoUnavailableAccountService m_account;
    KvoFakeAccountService m_fakeAccount;
    KvoNotingUrlOpener m_opener;
    KvoAccountPageServices m_accountPages{&m_fakeAccount, m_clock, m_opener, QStringLiteral("https://example.test")};
    KvoFakeFilePicker m_picker;
    std::shared_ptr<QStringList> m_previewLog = std::make_shared<QStringList>();
};

// Gives every test file the application's QML module and the test support, and notes the
// engine's warnings about Korvanto's own QML files: a run with any of them fails.
class KvoQuickTestSetup : public QObject {
    Q_OBJECT
public:
    const KvoQmlWarningWatch& warningWatch() const { return m_warnings; }

public Q_SLOTS:
    void applicationAvailable() {
        qputenv("APPDATA", (m_home.path() + QStringLiteral("/roaming")).toUtf8());
        qputenv("LOCALAPPDATA", (m_home.path() + QStringLiteral("/local")).toUtf8());
        m_support = std::make_unique<KvoQmlTestSupport>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The test log takes over the message handler while tests run, so the engine's own
        // warning signal is what is watched.
        m_warnings.watchEngine(engine);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), m_support.get());
    }
    void cleanupTestCase() { m_support.reset(); }

private:
    QTemporaryDir m_home;
    std::unique_ptr<KvoQmlTestSupport> m_support;
    KvoQmlWarningWatch m_warnings;
};

int main(int argc, char** argv) {
    QTEST_SET_MAIN_SOURCE_PATH
    KvoQuickTestSetup setup;
    const int failures = quick_test_main_with_setup(argc, argv, "kvo_qml", nullptr, &setup);
    return setup.warningWatch().verdict(failures);
}

#include "kvo_quick_test_main.moc"
