// Sending teams to another host and receiving them from one: the send dialog with the package
// address and its QR code, the receive page, the download and the import with its preview.
#include "kvo_team_packages.h"

#include "kvo_team_package_dialogs.h"
#include "kvo_team_transfer_address.h"
#include "util/kvo_http_client.h"

#include <QPointer>
#include <QTemporaryFile>

#include <algorithm>

namespace {

using TransferPackagesPointer = QPointer<KvoTeamPackages>;

} // namespace

QCoro::Task<> KvoTeamPackages::_openSendTeamsDialog(QStringList teamIds) {
    TransferPackagesPointer self(this);
    // The trimmed list without repeats is used for the address and for the count alike. From "a ",
    // "a" and "" it leaves just "a", so the dialog speaks of one team.
    const QStringList ids = kvoTeamTransferIds(teamIds);
    if (m_host->packagesTeams().isEmpty() || ids.isEmpty()) {
        m_host->packagesShowSnackBar(QStringLiteral("Keine Teams zum Senden ausgewählt."), 4000);
        co_return;
    }
    // Starting the server returns no result, so success is read from packagesServerRunning()
    // afterwards.
    if (!m_host->packagesServerRunning()) {
        QCoro::Task<> starting = m_host->packagesStartServer();
        co_await starting;
        if (!self) {
            co_return;
        }
    }
    if (!m_host->packagesMounted()) {
        co_return;
    }
    if (m_host->packagesServerRunning()) {
        // The advertised address has to be reloaded before packagesHostUrl() is read below, or the
        // QR code could carry an outdated one.
        QCoro::Task<> refreshing = m_host->packagesRefreshQrHostInfo();
        co_await refreshing;
        if (!self || !m_host->packagesMounted()) {
            co_return;
        }
    }
    // Asked after both waits, so this covers a server that failed to start as well as one that
    // stopped during the refresh.
    if (!m_host->packagesServerRunning()) {
        m_host->packagesShowSnackBar(QStringLiteral("Der lokale Transfer-Server konnte nicht starten."),
                                     4000);
        co_return;
    }
    QStringList libraryIds;
    // The ids of the whole library let kvoTeamPackageAddress recognise a full selection and leave
    // the ids out of the address, which keeps the QR code small.
    for (const KvoTeam& team : m_host->packagesTeams()) {
        libraryIds.append(team.id());
    }
    const QUrl address = kvoTeamPackageAddress(m_host->packagesHostUrl(), ids, libraryIds);
    KvoTeamSendDialogModel model;
    model.address = address.toString(QUrl::FullyEncoded);
    model.payload = kvoTeamSenderPayload(address, m_host->packagesHostName(), static_cast<int>(ids.size()));
    model.teamCount = static_cast<int>(ids.size());
    KvoTeamPackageDialogs* const dialogs = m_host->packagesDialogs();
    if (!dialogs) {
        co_return;
    }
    // Taken before the model is moved into the dialog call, since the copy action needs the
    // address later.
    const QString copied = model.address;
    // The dialog holds this action and may still call it after the packages object is gone, so it
    // goes through the guarded pointer instead of this.
    std::function<void()> copyAddress = [self, copied]() {
        if (self) {
            self->m_host->packagesSetClipboardText(copied);
            self->m_host->packagesShowSnackBar(QStringLiteral("Transfer-Adresse kopiert."), 4000);
        }
    };
    QCoro::Task<> showing = dialogs->showSendTeams(std::move(model), std::move(copyAddress));
    co_await showing;
}

QCoro::Task<std::unique_ptr<QTemporaryFile>> KvoTeamPackages::_downloadTeamPackage(QUrl address) {
    TransferPackagesPointer self(this);
    KvoHttpClient client(m_host->packagesClock());
    std::function<void(qint64, qint64)> progress = [self](qint64 received, qint64 total) {
        // Without a known total there is no share to show, and the test also prevents a division
        // by zero. The clamp keeps the bubble at 1.0 if more arrives than announced, such as 120
        // bytes of 100.
        if (self && total > 0) {
            self->m_host->packagesShowProgress(QStringLiteral("Team-Paket wird geladen"),
                                               std::clamp(double(received) / double(total), 0.0, 1.0));
        }
    };
    QCoro::Task<std::unique_ptr<QTemporaryFile>> downloading = kvoDownloadTeamPackage(
        client, std::move(address), m_host->packagesIncomingDir(), downloadLimits, std::move(progress));
    try {
        std::unique_ptr<QTemporaryFile> file = co_await downloading;
        if (self) {
            m_host->packagesClearProgress();
        }
        co_return file;
    } catch (...) {
        if (self) {
            m_host->packagesClearProgress();
        }
        throw;
    }
}

QCoro::Task<> KvoTeamPackages::_openReceiveTeamsDialog() {
    TransferPackagesPointer self(this);
    KvoTeamPackageDialogs* const dialogs = m_host->packagesDialogs();
    if (!dialogs) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> scanning = dialogs->scanTeamSender();
    const std::optional<QString> scanned = co_await scanning;
    if (!self || !scanned || scanned->trimmed().isEmpty() || !m_host->packagesMounted()) {
        co_return;
    }
    const std::optional<QUrl> address = normalizeTeamPackageSourceUri(*scanned);
    if (!address) {
        m_host->packagesShowSnackBar(QStringLiteral("Sender-IP oder Transfer-Adresse ist ungültig."), 4000);
        co_return;
    }
    m_host->packagesShowNotice(QStringLiteral("Team-Paket wird geladen..."));
    try {
        QCoro::Task<std::unique_ptr<QTemporaryFile>> downloading = _downloadTeamPackage(*address);
        // The import gets only the file name, so this object has to live until the import has been
        // awaited. By default a QTemporaryFile deletes its file when it is destroyed, which also
        // tidies up on the early return below.
        const std::unique_ptr<QTemporaryFile> file = co_await downloading;
        if (!self || !m_host->packagesMounted()) {
            co_return;
        }
        QCoro::Task<KvoJson> importing =
            _importTeamZipBytes(file->fileName(), QStringLiteral("Direkttransfer ") + address->host(), true);
        // The returned JSON is not needed. The wait keeps the file alive and brings failures of
        // the import into the handler below.
        co_await importing;
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        const QString text = QString::fromUtf8(error.what());
        m_host->packagesAppendLog(QStringLiteral("Team-Paket empfangen fehlgeschlagen: ") + text);
        m_host->packagesShowSnackBar(QStringLiteral("Empfangen fehlgeschlagen: ") + text, 4000);
    }
}
