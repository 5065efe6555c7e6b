#pragma once

#include "control_center/kvo_incoming_team_packages.h"
#include "control_center/kvo_team_package_download.h"
#include "control_center/kvo_team_package_plan.h"
#include "control_center/kvo_team_package_reader.h"
#include "control_center/kvo_team_package_rules.h"
#include "control_center/kvo_team_packages_host.h"
#include "util/kvo_json.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

// The team packages of a host: the file export, the package the server sends, and the imports
// from a picked file, a handed-over file and an uploaded body. The page owns one and forwards
// its package operations here.
class QTemporaryFile;

class KvoTeamPackages : public QObject {
    Q_OBJECT
public:
    explicit KvoTeamPackages(std::unique_ptr<KvoTeamPackagesHost> host, QObject* parent = nullptr);
    ~KvoTeamPackages() override;

    KvoTeamPackagesHost& host() const { return *m_host; }

    // ---- Export ----
    // The file export into the export folder; ids none: every team. Never fails to the caller.
    QCoro::Task<> _exportTeamZip(std::optional<QStringList> teamIds = std::nullopt);
    // The package for one answer of the server, written to a temporary file; throws
    // "Keine Teams für das Paket gefunden." when no team matches.
    QCoro::Task<KvoBuiltTeamPackage> _buildTeamPackage(std::optional<QStringList> teamIds);
    KvoTeamPackagePlan _planTeamPackage(const std::optional<QStringList>& teamIds);
    // The export folder: USERPROFILE/Downloads, else the desktop's download folder when it is
    // there, else <data root>/exports; a folder the probe cannot write to is skipped.
    QString _localExportDir();
    std::optional<QString> _platformDownloadDir() const;
    std::optional<QString> _desktopDownloadDir() const;
    bool exportRunning() const { return m_exportRunning; }

    // ---- Import ----
    // Asks for a ZIP file and imports it; never fails to the caller.
    QCoro::Task<> _importTeamZip();
    // Imports a package file; never fails to the caller.
    QCoro::Task<> _importTeamZipFromPath(QString path, std::optional<QString> sourceLabel = std::nullopt);
    // Imports a received package (a file, read in chunks); every error goes to the caller.
    // {"ok": true, "teamCount", "fileCount"}, or {"ok": false, "cancelled": true}.
    QCoro::Task<KvoJson> _importTeamZipBytes(QString file, QString sourceLabel, bool confirm = true);
    // The common import; none when the preview was declined.
    QCoro::Task<std::optional<KvoTeamImportCounts>> _importTeamPackageFile(QString file, QString sourceLabel,
                                                                           bool ask, QString cancelSubject);
    // The package's state merged with the library (kvoMergeImportedTeamState); importNow: the now
    // the package's markers were brought back to, as which a local marker beyond the lead counts.
    KvoJson _mergeImportedTeamState(const KvoJson& state,
                                    std::optional<double> importNow = std::nullopt) const;
    // Moves the package's media out of team folders that belong to other local teams
    // (kvoIncomingTeamFolderMoves) and points the package's teams at them; true when any moved.
    bool _keepIncomingTeamsInOwnFolders(KvoTeamPackageContents& contents) const;
    // Throws KvoTooManyTeamsError, its message beginning with the subject, when the merged state
    // would add teams to the library past the cap.
    void _refuseTeamsPastCap(const KvoJson& merged, const QString& subject) const;
    KvoTeamImportPreview _buildTeamImportPreview(const KvoJson& packageTeams, int fileCount,
                                                 std::int64_t mediaBytes, int existingCount,
                                                 const QStringList& paths) const;
    QCoro::Task<std::optional<bool>> _showTeamImportPreviewDialog(KvoTeamImportPreview preview);

    // ---- Sending and receiving (kvo_team_packages_transfer.cpp) ----
    // The send dialog for the given teams, after the server has started; returns when it closes.
    QCoro::Task<> _openSendTeamsDialog(QStringList teamIds);
    // The receive page, then the download and the import with its preview. Never fails to the caller.
    QCoro::Task<> _openReceiveTeamsDialog();
    // The package at the address in a temporary file under the incoming folder; throws on failure.
    QCoro::Task<std::unique_ptr<QTemporaryFile>> _downloadTeamPackage(QUrl address);
    // The connect, head, stall and size limits of the download (tests shorten them).
    KvoTeamPackageDownloadLimits downloadLimits{};

    // ---- Import of an old program folder (kvo_team_packages_legacy.cpp) ----
    // Asks for the old folder, merges its teams, copies their media and saves; never fails to the caller.
    QCoro::Task<> _importLegacyKorvantoFolder();

    // ---- Packages handed over by the native side ----
    KvoIncomingTeamPackages& _incomingTeamPackageQueue() { return *m_incoming; }

private:
    // Creates the folder when needed and writes a probe file; logs why it cannot be used.
    bool _exportFolderWritable(const QString& folder);

    std::unique_ptr<KvoTeamPackagesHost> m_host;
    std::unique_ptr<KvoIncomingTeamPackages> m_incoming;
    bool m_exportRunning = false;
    // Set by the destructor: a package still being written ends at its next chunk (the writers
    // share it), so a quit does not wait for it.
    std::shared_ptr<std::atomic<bool>> m_writersCancel = std::make_shared<std::atomic<bool>>(false);
};
