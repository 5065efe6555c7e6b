// The in-app start-up intro: which video plays, and its end.
#include "audio/kvo_host_playback.h"
#include "desktop_page_state.h"
#include "store/kvo_team_library.h"

#include "store/kvo_store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <exception>

namespace {

// Finds the start-up intro's video, puts it on screen and moves on to loading tracks when it ends.
// _playStartupIntro resolves the file and sets _startupIntroShowing; _finishStartupIntro clears
// that flag and sets _startupIntroDone, after which _playStartupIntro returns at once. The catch
// path of a failed start and the normal end both set off the preload of the current team's tracks,
// so neither way leaves it out.
const QString kvoIntroRelativePath = QStringLiteral("static/media/intro.mp4");
// The copy packed with the application's resources.
const QString kvoPackedIntro = QStringLiteral(":/korvanto_runtime/static/media/intro.mp4");

// The intro video to play: the runtime folder's, else the packed one written into the data folder.
// Throws KvoStoreError when there is none.
QString resolveIntroVideoFile(KorvantoDesktopPageState& page) {
    // A folder already held by the page wins; the search runs only without one, and its result is
    // not stored here.
    const std::optional<QString> runtimeDir = page._runtimeDir ? page._runtimeDir : page._findRuntimeDir();
    if (runtimeDir) {
        const QString file = *runtimeDir + QLatin1Char('/') + kvoIntroRelativePath;
        if (QFileInfo(file).isFile()) {
            return file;
        }
    }
    QFile packed(kvoPackedIntro);
    if (!packed.open(QIODevice::ReadOnly)) {
        throw KvoStoreError(QStringLiteral("Intro-Video fehlt: ") + kvoPackedIntro);
    }
    const QByteArray bytes = packed.readAll();
    const QString folder = page.teamLibrary().localDataDir();
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
    const QString target = folder + QStringLiteral("/intro.mp4");
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an earlier intro.mp4 as it was. The chain reaches commit() only after
    // the full size was written.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw KvoStoreError(QStringLiteral("Intro-Video konnte nicht geschrieben werden: ") + target +
                            QStringLiteral(" (") + out.errorString() + QLatin1Char(')'));
    }
    return target;
}

} // namespace

QCoro::Task<> KorvantoDesktopPageState::_playStartupIntro() {
    if (_startupIntroDone || _startupIntroShowing) {
        co_return;
    }
    try {
        const QString file = resolveIntroVideoFile(*this);
        if (!_mounted) {
            co_return;
        }
        _startupIntroFile = file;
        _startupIntroShowing = true;
        _requestRebuild();
    } catch (const std::exception& error) {
        _appendLog(QStringLiteral("Intro konnte nicht abgespielt werden: ") +
                   QString::fromUtf8(error.what()));
        if (_mounted) {
            _startupIntroDone = true;
            _requestRebuild();
        }
        // _finishStartupIntro returns early when the overlay never showed, so the preload it would
        // set off has to start here.
        _startUnawaited(hostPlayback()._preloadCurrentTeamTracks(),
                        QStringLiteral("Tracks konnten nicht vorgeladen werden: "));
    }
}

void KorvantoDesktopPageState::_finishStartupIntro() {
    if (!_startupIntroShowing) {
        return;
    }
    _stopHostSpecialPlayer();
    _startupIntroShowing = false;
    _startupIntroDone = true;
    _startupIntroFile.reset();
    _requestRebuild();
    _startUnawaited(hostPlayback()._preloadCurrentTeamTracks(),
                    QStringLiteral("Tracks konnten nicht vorgeladen werden: "));
    // The precache is skipped for an empty library; the preload above is started in either case.
    if (!_teamLibrary->teams().isEmpty()) {
        _startUnawaited(hostPlayback()._precacheCurrentTeamAudio(),
                        QStringLiteral("Audio konnte nicht vorbereitet werden: "));
    }
}

void KorvantoDesktopPageState::_stopHostSpecialPlayer() {
    if (hostPlayback().hostSpecialPlayer()) {
        _startUnawaited(hostPlayback().hostSpecialPlayer()->stop(),
                        QStringLiteral("Special-Player konnte nicht gestoppt werden: "));
    }
}
