#pragma once

#include "control_center/kvo_team_package_rules.h"
#include "model/kvo_team.h"
#include "util/kvo_json.h"

#include <QString>

#include <qcorotask.h>

#include <optional>

class KvoClock;
class KvoFilePicker;
class KvoTeamPackageDialogs;

// What the team packages need of the page that owns them. The page implements it; tests fake it.
class KvoTeamPackagesHost {
public:
    virtual ~KvoTeamPackagesHost() = default;

    // The page is on screen (between set-up and disposal).
    virtual bool packagesMounted() const = 0;
    virtual bool packagesBootDone() const = 0;
    virtual KvoClock& packagesClock() const = 0;
    // The page's local state payload (teams and settings as saved).
    virtual KvoJson packagesLocalState() const = 0;
    // The library file of a track reference, none when there is none.
    virtual std::optional<QString> packagesResolveLibraryFile(const QString& reference) = 0;
    virtual QString packagesLibraryRoot() const = 0;
    // The page's side of the import merge: its teams, current team, host name and reference time.
    virtual KvoTeamMergeLocal packagesMergeLocal() const = 0;
    virtual const KvoTeamList& packagesTeams() const = 0;
    virtual QString packagesHostName() const = 0;
    // Not owned; none: the operations end as if the picker or the preview had been dismissed.
    virtual KvoFilePicker* packagesFilePicker() const = 0;
    virtual KvoTeamPackageDialogs* packagesDialogs() const = 0;

    virtual void packagesAppendLog(const QString& text) = 0;
    virtual void packagesShowSnackBar(const QString& text, int durationMs) = 0;
    virtual void packagesShowSuccessNotice(const QString& text) = 0;
    // The export progress bubble of the page.
    virtual void packagesShowProgress(const QString& text, double value) = 0;
    virtual void packagesClearProgress() = 0;
    // Waits on the page's clock.
    virtual QCoro::Task<> packagesDelay(int delayMs) = 0;
    // Drops what refers to the old team data, applies the merged state under the label and saves
    // it with a forced backup; then starts the warm-up of the current team's audio.
    virtual QCoro::Task<> packagesApplyImportedState(KvoJson merged, QString sourceLabel) = 0;
    // Runs a task nobody awaits; its failure is logged with the prefix.
    virtual void packagesStartUnawaited(QCoro::Task<> task, const QString& failurePrefix) = 0;

    // ---- Sending and receiving ----
    virtual bool packagesServerRunning() const = 0;
    // Starts the host server and waits for it; its failures are reported there.
    virtual QCoro::Task<> packagesStartServer() = 0;
    // Reloads the advertised address and reports it (a notice of its own).
    virtual QCoro::Task<> packagesRefreshQrHostInfo() = 0;
    // The host's base address as advertised for remotes.
    virtual QString packagesHostUrl() const = 0;
    // A short plain notice on the page.
    virtual void packagesShowNotice(const QString& text) = 0;
    virtual void packagesSetClipboardText(const QString& text) = 0;
    // The folder received packages are written to until they are imported.
    virtual QString packagesIncomingDir() const = 0;
};
