#include "kvo_app_entry.h"

#include "audio/kvo_engine_waveform_source.h"
#include "audio/kvo_waveform_cache.h"
#include "kvo_app_state.h"
#include "kvo_desktop_page_host.h"
#include "l10n/kvo_locale_controller.h"
#include "l10n/kvo_qt_catalogue.h"
#include "remote/kvo_remote_page_host.h"
#include "settings/account/kvo_account_config.h"
#include "settings/account/kvo_account_link_listener.h"
#include "settings/account/kvo_account_page_services.h"
#include "settings/account/kvo_account_service.h"
#include "settings/account/kvo_url_opener.h"
#include "settings/kvo_autostart_backend.h"
#include "store/kvo_leftover_files.h"
#include "store/kvo_paths.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_http_client.h"
#include "widgets/kvo_ui_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QUrl>

#include <exception>
#include <memory>
#include <utility>

namespace {

// The object name the window's session goes by.
constexpr char kvoAppSessionName[] = "kvoAppSession";

// Ends the client's running calls once the event loop has ended. A waiter of an ended call may go
// on only through a queued call (a task that awaits a signal), and may then start another call
// (an account read goes on with the old token when its refresh failed): those queued calls are
// delivered here and what they start is ended too; a few rounds cover every such chain. Queued
// calls of objects that are gone are not among them: a wait of an object's work (a turn of the
// event loop, a delay) is queued to that object and has ended with it (kvo_event_loop_turn.h).
void endCallsAtExit(KvoHttpClient& http) {
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        http.abortAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

class KvoAppSession;
QCoro::Task<> quitAfter(QPointer<KvoAppSession> session, QCoro::Task<> leaving);

// Everything the root view needs for the life of the window.
class KvoAppSession : public QObject {
public:
    KvoAppSession(QObject* parent, KvoChannelHub& hub)
        : QObject(parent), channels(hub), uiClock(clock), accountHttp(clock),
          desktopServices(clock, preferences, hub, autostart), remoteHttp(clock),
          remoteServices(clock, preferences, remoteHttp) {
        setObjectName(QString::fromLatin1(kvoAppSessionName));
        // Files without a cached analysis are decoded by the audio engine on worker threads.
        KvoWaveformCache::instance().setSource(std::make_shared<KvoEngineWaveformSource>());
    }

    // A remote first tells its host that it leaves (bounded), then the event loop ends; the host
    // role ends at once. Asked again while the remote is leaving, it ends at once; once the loop
    // is ending, nothing more.
    void quit() {
        if (m_leaving) {
            end();
            return;
        }
        m_leaving = true;
        quitAfter(QPointer<KvoAppSession>(this), remoteServices.leave());
    }
    void end() {
        if (!std::exchange(m_ended, true)) {
            QCoreApplication::quit();
        }
    }
    ~KvoAppSession() override {
        // The remote page has gone with the view; a notice of its that is still under way ends now.
        remoteHttp.abortAll();
        // So do the account's calls (the account page's, the pill's and the service's own, such as
        // a session refresh), while the service is still there, so that each ends in order.
        endCallsAtExit(accountHttp);
        accountLinks.reset();
        // A decode still running keeps the source alive until it is done (the cache holds it).
        KvoWaveformCache::instance().setSource({});
        // The view goes with the window; the locale controller outlives this store.
        KvoLocaleController::instance().initialize(nullptr);
    }

    KvoChannelHub& channels;
    KvoRealClock clock;
    // The program's one preferences store: the account's session lives in it too, so no second
    // store may write back an older copy of the file.
    KvoPreferences preferences;
    // Qt's own dialog texts follow the language setting.
    KvoQtCatalogue qtCatalogue{KvoLocaleController::instance()};
    KvoUiClock uiClock;
    // The account backend's requests, and the browser its sign-ins open.
    KvoHttpClient accountHttp;
    KvoDesktopUrlOpener urlOpener;
    KvoXdgAutostartBackend autostart;
    KvoDesktopPageServices desktopServices;
    // The remote page's requests; they may outlive the page (its disconnect notice).
    KvoHttpClient remoteHttp;
    KvoRemotePageServices remoteServices;
    std::unique_ptr<KvoAccountService> accountService;
    std::unique_ptr<KvoAccountLinkListener> accountLinks;
    std::unique_ptr<KvoAccountPageServices> accountPages;
    std::unique_ptr<KvoAppState> appState;

private:
    bool m_leaving = false;
    bool m_ended = false;
};

// Ends the event loop once the role's leave has ended; runs unawaited.
QCoro::Task<> quitAfter(QPointer<KvoAppSession> session, QCoro::Task<> leaving) {
    try {
        co_await std::move(leaving);
    } catch (...) {
        // Whatever went wrong on the way out, the program still ends.
    }
    if (session) {
        session->end();
    }
}

void showRootView(QQuickView& window, KvoAppSession& session) {
    window.setInitialProperties(
        {{QStringLiteral("appState"), QVariant::fromValue(session.appState.get())},
         {QStringLiteral("uiClock"), QVariant::fromValue(&session.uiClock)},
         {QStringLiteral("desktopServices"), QVariant::fromValue(&session.desktopServices)},
         {QStringLiteral("remoteServices"), QVariant::fromValue(&session.remoteServices)},
         {QStringLiteral("accountPages"), QVariant::fromValue(session.accountPages.get())}});
    window.setSource(kvoRootViewUrl());
}

// Runs unawaited from the entry: catches everything at its top.
QCoro::Task<> runApp(QPointer<QQuickView> window, QPointer<KvoAppSession> session) {
    try {
        // 1. The account service; it never fails and takes at most 5 s.
        std::unique_ptr<KvoAccountService> accountService =
            co_await initializeKvoAccountService(session->clock, [raw = session.data()]() {
                return kvoStartAccountBackend(raw->preferences, raw->accountHttp, raw->clock, raw->urlOpener);
            });
        if (!window || !session) {
            co_return;
        }
        if (!accountService->isAvailable()) {
            qInfo("Korvanto: %s", qPrintable(accountService->errorText()));
        }
        session->accountService = std::move(accountService);
        if (session->accountService->isAvailable()) {
            // Links wait in the program until here, so a start-up link finds the service.
            session->accountLinks =
                std::make_unique<KvoAccountLinkListener>(session->channels, *session->accountService);
        }
        // 2. The language setting, so the first frame already speaks it.
        KvoLocaleController::instance().initialize(&session->preferences);
        // The account page's website: the preference, else the build's setting.
        session->accountPages = std::make_unique<KvoAccountPageServices>(
            session->accountService.get(), session->clock, session->urlOpener,
            kvoReadAccountConfig(session->preferences, kvoAccountBuildConfig()).websiteUrl);
        // A run that was killed left its unfinished uploads, packages and archives behind.
        if (const int swept = kvoSweepLeftoversAtStart(); swept > 0) {
            qInfo("Korvanto: %s", qPrintable(kvoLeftoversRemovedText(swept)));
        }
        // 3. The root view.
        session->appState =
            std::make_unique<KvoAppState>(session->preferences, *session->accountService, session->clock);
        showRootView(*window, *session);
    } catch (const std::exception& error) {
        qWarning("Korvanto: Hauptansicht konnte nicht geladen werden: %s", error.what());
    } catch (...) {
        qWarning("Korvanto: Hauptansicht konnte nicht geladen werden: unbekannter Fehler");
    }
}

} // namespace

void kvoAppQuit(QQuickView& window) {
    auto* session = dynamic_cast<KvoAppSession*>(
        window.findChild<QObject*>(QString::fromLatin1(kvoAppSessionName), Qt::FindDirectChildrenOnly));
    if (session) {
        session->quit();
    } else {
        QCoreApplication::quit();
    }
}

QUrl kvoRootViewUrl() {
    return QUrl(QStringLiteral("qrc:/Korvanto/Main.qml"));
}

void kvoAppStart(QQuickView& window, KvoChannelHub& channels, const QStringList& arguments) {
    Q_UNUSED(arguments);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setColor(QColor(QStringLiteral("#03060D")));
    QObject::connect(&window, &QQuickView::statusChanged, &window, [&window](QQuickView::Status status) {
        if (status == QQuickView::Ready) {
            qInfo("Korvanto: Hauptansicht geladen");
        } else if (status == QQuickView::Error) {
            for (const QQmlError& error : window.errors()) {
                qWarning("Korvanto: Hauptansicht konnte nicht geladen werden: %s",
                         qPrintable(error.toString()));
            }
        }
    });
    // The module lives in this library's resources under qrc:/Korvanto.
    window.engine()->addImportPath(QStringLiteral("qrc:/"));
    auto* session = new KvoAppSession(&window, channels);
    runApp(QPointer<QQuickView>(&window), QPointer<KvoAppSession>(session));
}
