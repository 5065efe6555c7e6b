#include "desktop_page_state.h"
#include "kvo_task_failure_texts.h"
#include "main/desktop_page_brimlo.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "control_center/kvo_season_archiver.h"
#include "stage/kvo_brimlo_mode.h"
#include "util/kvo_clock.h"

#include "audio/engine/kvo_audio_engine.h"
#include "audio/kvo_waveform_cache.h"
#include "control_center/kvo_team_packages.h"
#include "cut_studio/kvo_cut_capture.h"
#include "cut_studio/kvo_cut_list.h"

#include "audio/kvo_host_playback.h"
#include "server/kvo_host_server.h"
#include "util/kvo_task_failure.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <exception>

KorvantoDesktopPageState::KorvantoDesktopPageState(KorvantoDesktopPageDeps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)) {
    if (!m_deps.waveformCache) {
        m_deps.waveformCache = &KvoWaveformCache::instance();
    }
    _setUpHostPlayback();
    _clockNow = m_deps.clock.nowMicros();
    _setUpTeamLibrary();
    _setUpHostServer();
    _setUpPellar();
    _brimlo = kvoMakeDesktopPageBrimlo(*this);
    _setUpCutList();
    _setUpCutCapture();
    _setUpControlCenter();
    _setUpSeasonArchiver();
    _setUpTeamPackages();
    if (!m_deps.setClipboardText) {
        m_deps.setClipboardText = [](const QString& text) {
            if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                app->clipboard()->setText(text);
            }
        };
    }
}

KorvantoDesktopPageState::~KorvantoDesktopPageState() {
    // Saves still being written finish below and report back; nobody hears from a page that goes.
    blockSignals(true);
    // A change that waits for its push and a save requested last are written before anything
    // goes away.
    _hostServer->flushVolumePush();
    teamLibrary().finishLocalSaves();
    if (_mounted) {
        dispose();
    }
    teamLibrary().finishLocalSaves();
    // Operations of the page that still wait for a player run on now, while the page is whole.
    _hostPlayback->releasePlayers();
}

void KorvantoDesktopPageState::setUp() {
    if (_mounted) {
        return;
    }
    _mounted = true;
    _hostPlayback->setUp();
    if (m_deps.installKeyboardHandler && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_keyboardHandlerInstalled = true;
    }
    if (m_deps.bootOnSetUp) {
        _startUnawaited(_bootstrapWithSettings(), QStringLiteral("Start fehlgeschlagen: "));
    }
    _clockTimer = m_deps.clock.createTimer();
    _clockTimer->setSingleShot(false);
    connect(_clockTimer.get(), &KvoTimer::timeout, this, [this]() {
        if (!_mounted) {
            return;
        }
        _clockNow = m_deps.clock.nowMicros();
        _requestRebuild();
    });
    _clockTimer->start(1000);
}

void KorvantoDesktopPageState::dispose() {
    // Every way out (a quit, the window's close, a termination signal) ends the page here: the
    // volumes that wait for their push are saved and queued for the partners first.
    _hostServer->flushVolumePush();
    teamLibrary().finishLocalSaves();
    _mounted = false;
    _hostPlayback->dispose();
    _clockTimer.reset();
    _hostServer->stopTimers();
    _shortcutNoticeTimer.reset();
    if (_exportProgressEntry) {
        _exportProgressEntry->deleteLater();
    }
    _exportProgressEntry.clear();
    _pellar->dispose();
    if (m_keyboardHandlerInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    m_keyboardHandlerInstalled = false;
    // The players are released, not destroyed: operations still under way find them inert.
    _hostPlayback->disposePlayers();
    // Ends the polls of the own server and closes it with force.
    _hostServer->dispose();
    // Operations ended above (a Pellar send that was aborted) may have asked for one more save.
    _teamLibrary->disposeSaves();
}

void KorvantoDesktopPageState::setRouteCurrent(bool current) {
    if (_pageRouteCurrent != current) {
        _pageRouteCurrent = current;
        _requestRebuild();
    }
}

void KorvantoDesktopPageState::_requestRebuild() {
    if (_mounted) {
        Q_EMIT stateChanged();
    }
}

void KorvantoDesktopPageState::_notifyPositions() {
    if (_mounted) {
        Q_EMIT positionsChanged();
    }
}

void KorvantoDesktopPageState::_startUnawaited(QCoro::Task<> task, const QString& failurePrefix) {
    _runUnawaited(std::move(task), failurePrefix);
}

QCoro::Task<> KorvantoDesktopPageState::_runUnawaited(QCoro::Task<> task, QString failurePrefix) {
    QPointer<KorvantoDesktopPageState> self(this);
    const QString failure = co_await kvoTaskFailure(std::move(task));
    if (!failure.isNull() && self) {
        self->_appendLog((failurePrefix.isEmpty() ? kvoUnnamedTaskFailure : failurePrefix) + failure);
    }
}
