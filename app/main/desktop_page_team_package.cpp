// The page's side of the team packages: the host they see, and the forwards of the operations that
// the views, the routes and the native side call on the page.
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "store/kvo_team_library.h"

#include "control_center/kvo_team_packages.h"
#include "store/kvo_paths.h"

#include <QPointer>

#include <exception>

namespace {

// Adapts the desktop page to the interface through which the team packages reach their
// surroundings: the team library, the host server, playback, dialogs and the page's messages. Most
// calls are plain forwards to the page's live objects, so the host holds no team state of its own.
// Two do more: one gathers the local side of a merge, the other puts a merged state in place and
// restarts the audio preparation. The page functions below build this host, keep the export
// progress for the view and start import and receiving as unawaited tasks. The setup has to run
// before either of those two, as both dereference the packages object it creates.
class KvoTeamPackagesPageHost final : public KvoTeamPackagesHost {
public:
    // Picker, dialogs and clipboard are bound as references to the variables themselves, so a
    // pointer or function assigned later is seen by the next call. Those variables must outlive
    // this host.
    KvoTeamPackagesPageHost(KorvantoDesktopPageState& page, KvoFilePicker*& picker,
                            KvoTeamPackageDialogs*& dialogs, std::function<void(const QString&)>& clipboard)
        : m_page(page), m_picker(picker), m_dialogs(dialogs), m_clipboard(clipboard) {}

    bool packagesMounted() const override { return m_page._mounted; }
    bool packagesBootDone() const override { return m_page._bootDone; }
    KvoClock& packagesClock() const override { return m_page.clock(); }
    KvoJson packagesLocalState() const override { return m_page.teamLibrary().localStatePayload(); }
    // An archive or export must not leave out a file that came back after a miss.
    std::optional<QString> packagesResolveLibraryFile(const QString& reference) override {
        return m_page.teamLibrary().resolveLibraryFileAgainNow(reference);
    }
    QString packagesLibraryRoot() const override { return m_page.teamLibrary().localLibraryRoot(); }
    KvoTeamMergeLocal packagesMergeLocal() const override {
        KvoTeamMergeLocal local;
        // The merge gets the teams as JSON made at this moment; later changes in the library do
        // not reach it.
        for (const KvoTeam& team : m_page.teamLibrary().teams()) {
            local.teams.push_back(team.toJson());
        }
        local.currentId = m_page.teamLibrary().currentId();
        local.hostName = m_page.hostServer().hostName();
        const std::optional<double> teamsTs = m_page.hostServer().teamsTs();
        const std::optional<double> serverTs = m_page.hostServer().serverTs();
        // The teams' time wins, then the server's, then the clock. Presence decides, not size: a
        // teams' time of 0.0 is still taken, and with none set and a server time of 500.0 the
        // result is 500.0.
        local.referenceTime = teamsTs ? *teamsTs : serverTs ? *serverTs : m_page.clock().nowSeconds();
        QPointer<KvoTeamLibrary> library(&m_page.teamLibrary());
        // The callback can outlive the library, so it holds a guarded pointer and gives an empty
        // id once the library is gone.
        local.newTeamId = [library]() { return library ? library->newTeamId() : QString(); };
        return local;
    }
    const KvoTeamList& packagesTeams() const override { return m_page.teamLibrary().teams(); }
    QString packagesHostName() const override { return m_page.hostServer().hostName(); }
    KvoFilePicker* packagesFilePicker() const override { return m_picker; }
    KvoTeamPackageDialogs* packagesDialogs() const override { return m_dialogs; }
    void packagesAppendLog(const QString& text) override { m_page._appendLog(text); }
    void packagesShowSnackBar(const QString& text, int durationMs) override {
        m_page._showSnackBar(text, durationMs);
    }
    void packagesShowSuccessNotice(const QString& text) override { m_page._showSuccessNotice(text); }
    void packagesShowProgress(const QString& text, double value) override {
        m_page._showExportProgress(text, value);
    }
    void packagesClearProgress() override { m_page._clearExportProgress(); }
    QCoro::Task<> packagesDelay(int delayMs) override { return m_page._pageDelay(delayMs); }
    QCoro::Task<> packagesApplyImportedState(KvoJson merged, QString sourceLabel) override {
        // The page owns this host through its packages object, so both may be gone after the
        // await. The reference and the guard live in the coroutine frame, and the code after the
        // await does not go through the members.
        KorvantoDesktopPageState& page = m_page;
        QPointer<KorvantoDesktopPageState> alive(&page);
        // What was remembered about the old teams' tracks and files is dropped before the new
        // state is applied, so nothing started afterwards picks up a stale path.
        page.hostPlayback()._clearMainTrackMemory();
        page.hostPlayback()._forgetLoadedMainTrack();
        page.hostPlayback().state()._loadedCzPath.reset();
        page.teamLibrary().forgetResolvedFiles();
        page._brimlo->_invalidateCompetitionTrackReady();
        page.teamLibrary().applyStateData(merged, sourceLabel);
        // The teams are taken either way; the import fails to its caller when they are not saved.
        std::exception_ptr unsaved;
        try {
            QCoro::Task<> saving = page.teamLibrary().saveLocalStateOrFail(true);
            co_await saving;
        } catch (...) {
            // The error is held back so that the audio of the teams already applied is still
            // prepared below.
            unsaved = std::current_exception();
        }
        // Saving may suspend, and the page can be destroyed meanwhile; without it the preparation
        // is skipped, but a save error still reaches the caller.
        if (alive) {
            page._startUnawaited(page.hostPlayback()._precacheCurrentTeamAudio(),
                                 QStringLiteral("Vorladen fehlgeschlagen: "));
            // The competition track's readiness was revoked above, so in this mode it has to be
            // prepared again.
            if (page._competitionMode()) {
                page._startUnawaited(page._brimlo->_prepareCompetitionTrack(),
                                     QStringLiteral("Brimlo-Vorbereitung fehlgeschlagen: "));
            }
        }
        if (unsaved) {
            std::rethrow_exception(unsaved);
        }
    }
    void packagesStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) override {
        m_page._startUnawaited(std::move(task), failurePrefix);
    }

    bool packagesServerRunning() const override { return m_page._serverRuns(); }
    QCoro::Task<> packagesStartServer() override { return m_page.hostServer()._startServer(); }
    QCoro::Task<> packagesRefreshQrHostInfo() override { return m_page.hostServer()._refreshQrHostInfo(); }
    QString packagesHostUrl() const override { return m_page.hostServer().hostUrl(); }
    void packagesShowNotice(const QString& text) override { m_page._showShortcutNotice(text); }
    void packagesSetClipboardText(const QString& text) override { m_clipboard(text); }
    QString packagesIncomingDir() const override { return kvoIncomingDir(); }

private:
    KorvantoDesktopPageState& m_page;
    KvoFilePicker*& m_picker;
    KvoTeamPackageDialogs*& m_dialogs;
    std::function<void(const QString&)>& m_clipboard;
};

} // namespace

void KorvantoDesktopPageState::_setUpTeamPackages() {
    // The packages object takes ownership of the host, while the host refers back to this page and
    // its members.
    _teamPackages = std::make_unique<KvoTeamPackages>(std::make_unique<KvoTeamPackagesPageHost>(
        *this, m_filePicker, m_teamPackageDialogs, m_deps.setClipboardText));
}

// ---- Export ----

void KorvantoDesktopPageState::_showExportProgress(const QString& text, double value) {
    if (!_mounted) {
        return;
    }
    _exportProgressText = text;
    // Values outside the range are pinned: 1.2 becomes 1.0 and -0.1 becomes 0.0.
    _exportProgressValue = std::clamp(value, 0.0, 1.0);
    _exportProgressShown = true;
    _requestRebuild();
}

// Unlike showing progress, clearing does not depend on the page being mounted, so an export that
// ends late still resets the fields.
void KorvantoDesktopPageState::_clearExportProgress() {
    _exportProgressShown = false;
    _exportProgressText.clear();
    _exportProgressValue = 0.0;
    _requestRebuild();
}

void KorvantoDesktopPageState::_showSnackBar(const QString& text, int durationMs) {
    if (_mounted) {
        Q_EMIT snackBarRequested(text, durationMs);
    }
}

// ---- Import ----

void KorvantoDesktopPageState::importTeamZip() {
    // Returns before the import is done; the prefix goes along for the text of a failure.
    _startUnawaited(_teamPackages->_importTeamZip(), QStringLiteral("Team-ZIP Import fehlgeschlagen: "));
}

// ---- Sending and receiving ----

void KorvantoDesktopPageState::receiveTeams() {
    _startUnawaited(_teamPackages->_openReceiveTeamsDialog(),
                    QStringLiteral("Team-Paket empfangen fehlgeschlagen: "));
}
