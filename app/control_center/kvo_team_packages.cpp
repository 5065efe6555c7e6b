// The team packages of a host: the file export, the package the server sends, and the imports from
// a picked file, a handed-over file and an uploaded body.
#include "kvo_team_packages.h"

#include "kvo_incoming_team_folders.h"
#include "kvo_team_package_dialogs.h"
#include "kvo_worker_task.h"
#include "model/kvo_incoming_team.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_team_cap.h"
#include "model/kvo_team_modified_marker.h"
#include "store/kvo_file_picker.h"
#include "store/kvo_paths.h"
#include "store/kvo_store_error.h"
#include "util/kvo_clock.h"
#include "util/kvo_free_space.h"
#include "util/kvo_iso_time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>

namespace {

using PackagesPointer = QPointer<KvoTeamPackages>;

// A text such as "2024-05-06T07:08:09.123456" becomes "20240506_070809": dashes and colons go, the
// "T" turns into "_", and the text is cut at the dot. Without a dot, whatever follows the seconds
// stays in the stamp.
QString exportStamp(std::int64_t micros) {
    QString iso = kvoIsoFromMicros(micros);
    iso.remove(QLatin1Char('-')).remove(QLatin1Char(':'));
    iso.replace(iso.indexOf(QLatin1Char('T')), 1, QLatin1Char('_'));
    const qsizetype dot = iso.indexOf(QLatin1Char('.'));
    return dot < 0 ? iso : iso.left(dot);
}

// A package written for one answer of the server: removed when the answer lets it go.
class KvoRemovingFile final : public QFile {
public:
    using QFile::QFile;
    // The base destructor only closes the file and leaves it on the disk. Whoever holds the last
    // shared pointer to this object therefore decides how long the package exists.
    ~KvoRemovingFile() override {
        close();
        remove();
    }
};

// Exactly one team gets the singular text; zero takes the plural form, "0 Teams importiert und
// bereit".
QString importNotice(int teamCount) {
    return teamCount == 1 ? QStringLiteral("Team importiert und bereit")
                          : QString::number(teamCount) + QStringLiteral(" Teams importiert und bereit");
}

} // namespace

// The queue reaches this object through callbacks that hold a plain this. That works because the
// queue is owned here, and m_incoming is declared after m_host: it is destroyed first, so the host
// is still there while the queue goes.
KvoTeamPackages::KvoTeamPackages(std::unique_ptr<KvoTeamPackagesHost> host, QObject* parent)
    : QObject(parent), m_host(std::move(host)) {
    KvoIncomingTeamPackages::Host queueHost;
    queueHost.bootDone = [this]() { return m_host->packagesBootDone(); };
    // The lambda is no coroutine itself, it only hands on the task. Path and label are moved into
    // by-value parameters of _importTeamZipFromPath and so live in that coroutine's frame, not in
    // the lambda.
    queueHost.importFromPath = [this](QString path, QString label) {
        return _importTeamZipFromPath(std::move(path), std::move(label));
    };
    // The prefix is for errors that leave the task. _importTeamZipFromPath already reports a
    // std::exception itself, with the same words.
    queueHost.startUnawaited = [this](QCoro::Task<> task) {
        m_host->packagesStartUnawaited(std::move(task), QStringLiteral("Team-ZIP Import fehlgeschlagen: "));
    };
    m_incoming = std::make_unique<KvoIncomingTeamPackages>(std::move(queueHost));
}

// The writing jobs hold their own copy of the shared pointer, so the flag can still be read after
// this object is gone. The read and extract jobs of an import are not given it.
KvoTeamPackages::~KvoTeamPackages() {
    m_writersCancel->store(true);
}

// ---- Export ----

std::optional<QString> KvoTeamPackages::_platformDownloadDir() const {
    return kvoPlatformDownloadDir();
}

std::optional<QString> KvoTeamPackages::_desktopDownloadDir() const {
    // Only a folder that is there already: the export never creates folders in the user's home.
    return kvoDesktopDownloadDir();
}

// The folder is tested by really writing into it, as permissions alone do not tell. A probe file
// of the same name that is already there is overwritten and removed.
bool KvoTeamPackages::_exportFolderWritable(const QString& folder) {
    const QString probe = QDir(folder).filePath(QStringLiteral(".korvanto_write_test"));
    QFile file(probe);
    if (!QDir().mkpath(folder)) {
        m_host->packagesAppendLog(
            QStringLiteral("Downloads-Ordner nicht beschreibbar: Ordner konnte nicht angelegt werden: ") +
            folder);
        return false;
    }
    // The flush matters: write() may only fill Qt's buffer, and a full disk or a refused write
    // would otherwise show up after the folder was already accepted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("ok") != 2 || !file.flush()) {
        // The error text is read before close(), which resets it.
        m_host->packagesAppendLog(QStringLiteral("Downloads-Ordner nicht beschreibbar: ") +
                                  file.errorString());
        file.close();
        QFile::remove(probe);
        return false;
    }
    file.close();
    QFile::remove(probe);
    return true;
}

// The candidates are tried in order, and a refused one costs a log line before the next is tried.
// The fallback under the data root is neither probed nor created here; _exportTeamZip creates it.
// Each call can write and remove probe files, so this is no plain getter.
QString KvoTeamPackages::_localExportDir() {
    for (const std::optional<QString>& downloads : {_platformDownloadDir(), _desktopDownloadDir()}) {
        if (downloads && _exportFolderWritable(*downloads)) {
            return *downloads;
        }
    }
    return kvoDataRoot() + QStringLiteral("/exports");
}

// No ids and an empty list reach the plan as the same value. Only the file name in _exportTeamZip
// still tells them apart, through has_value().
KvoTeamPackagePlan KvoTeamPackages::_planTeamPackage(const std::optional<QStringList>& teamIds) {
    return kvoPlanTeamPackage(
        m_host->packagesLocalState(), teamIds.value_or(QStringList()),
        [this](const QString& reference) { return m_host->packagesResolveLibraryFile(reference); });
}

// Plans the package, reserves a file name, has the ZIP written on a worker and reopens it for
// reading. It neither checks nor sets m_exportRunning, so it can run beside a file export; the
// unique name keeps several answers apart. The plan stays in the frame because its missing list
// and counts are needed after the writing.
QCoro::Task<KvoBuiltTeamPackage> KvoTeamPackages::_buildTeamPackage(std::optional<QStringList> teamIds) {
    const KvoTeamPackagePlan plan = _planTeamPackage(teamIds);
    if (plan.teams.empty()) {
        throw KvoStoreError(QStringLiteral("Keine Teams für das Paket gefunden."));
    }
    const QString folder = kvoDataRoot() + QStringLiteral("/outgoing");
    if (!QDir().mkpath(folder)) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
    }
    QString path;
    {
        // Opening creates an empty file under a unique name, with the X's replaced. Without
        // auto-remove it stays and keeps the name taken. The inner scope closes this handle before
        // the writer opens the same path.
        QTemporaryFile reserve(folder + QStringLiteral("/team-package-XXXXXX.zip"));
        reserve.setAutoRemove(false);
        if (!reserve.open()) {
            throw KvoStoreError(QStringLiteral("Temporäre Datei konnte nicht angelegt werden: ") +
                                reserve.errorString());
        }
        // The name must be read after open(); before that the unique name does not exist yet.
        path = reserve.fileName();
    }
    // Until the file is handed over, it is removed with this holder.
    auto file = std::make_shared<KvoRemovingFile>(path);
    const QList<KvoZipWriteEntry> entries =
        kvoTeamPackageEntries(plan, kvoIsoFromMicros(m_host->packagesClock().nowMicros()));
    // Jobs and tasks as named locals: GCC 12 mishandles temporaries inside a co_await expression.
    std::function<bool()> job = [path, entries, cancel = m_writersCancel]() {
        // The empty argument means that no progress is reported, as nobody watches this package
        // being written. The raw cancel pointer stays valid through the job's own copy of the
        // shared pointer.
        kvoWriteZipFile(path, entries, {}, cancel.get());
        return true;
    };
    // The bool carries nothing; the worker call just needs a result type, and a failed write
    // arrives as an exception at the co_await.
    QCoro::Task<bool> writing = kvoRunOnWorker<bool>(*this, std::move(job));
    co_await writing;
    // Opened only now that the writer is done, so reading starts at the beginning of a finished
    // ZIP. If this throws, the holder removes the file with the frame.
    if (!file->open(QIODevice::ReadOnly)) {
        throw KvoStoreError(QStringLiteral("Team-Paket konnte nicht gelesen werden: ") + file->errorString());
    }
    // Missing music does not stop the package: it is sent without those files, and the log names
    // them.
    if (const QString missing = kvoTeamPackageMissingText(plan.missing); !missing.isEmpty()) {
        m_host->packagesAppendLog(missing);
    }
    co_return KvoBuiltTeamPackage{std::move(file), plan.fileCount(), plan.teamCount()};
}

// Runs plan, folder choice, worker and notices in turn, and turns a std::exception into a log line
// and a snack bar. m_exportRunning must be false again on each way out on which the object still
// lives: the early return does it by hand, success and a caught error meet at the last line.
QCoro::Task<> KvoTeamPackages::_exportTeamZip(std::optional<QStringList> teamIds) {
    // A second export while one runs ends at once without a message. Nothing is awaited between
    // this check and setting the flag, so two calls on the object's thread cannot both get past
    // it.
    if (m_exportRunning) {
        co_return;
    }
    m_exportRunning = true;
    PackagesPointer self(this);
    QString zipPath;
    try {
        const KvoTeamPackagePlan plan = _planTeamPackage(teamIds);
        if (plan.teams.empty()) {
            m_host->packagesClearProgress();
            m_host->packagesShowSnackBar(QStringLiteral("Keine Teams für den Export gefunden."), 4000);
            // This return skips the reset at the end of the method; without this line no later
            // export would start.
            m_exportRunning = false;
            co_return;
        }
        m_host->packagesShowProgress(QStringLiteral("Teamdaten werden vorbereitet"), 0.03);
        m_host->packagesShowProgress(QStringLiteral("Musikdateien werden vorbereitet"), 0.08);
        const QString folder = _localExportDir();
        if (!QDir().mkpath(folder)) {
            throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") + folder);
        }
        // One reading of the clock serves both the file name and the package's entries, so the two
        // agree.
        const std::int64_t now = m_host->packagesClock().nowMicros();
        // has_value() tells a chosen selection from an export of every team; a given but empty
        // list counts as a selection here.
        zipPath = QDir(folder).filePath(kvoTeamPackageFileName(plan, teamIds.has_value(), exportStamp(now)));
        const QList<KvoZipWriteEntry> entries = kvoTeamPackageEntries(plan, kvoIsoFromMicros(now));
        const std::int64_t mediaBytes = plan.mediaBytes;
        // Shared with the writer, which may go on after this object and this frame are gone.
        auto progress = std::make_shared<KvoByteProgress>(mediaBytes, this, [this](double fraction) {
            // The packing takes the bar from 0.08 to 0.95: a fraction of 0.5 shows 0.515. The
            // steps around it, 0.08 before and 0.97 after, fit these ends, so the bar does not
            // jump back.
            m_host->packagesShowProgress(QStringLiteral("Musikdateien werden gepackt"),
                                         0.08 + 0.87 * fraction);
        });
        // Path and entries are copied and the rest is shared, so the job needs neither this object
        // nor the coroutine's frame.
        std::function<bool()> job = [zipPath, entries, progress, cancel = m_writersCancel]() {
            kvoWriteZipFileUnderMark(
                zipPath, entries, [&progress](std::int64_t bytes) { progress->add(bytes); }, cancel.get());
            return true;
        };
        QCoro::Task<bool> writing = kvoRunOnWorker<bool>(*this, std::move(job));
        co_await writing;
        // The object may have been destroyed during the wait. Then m_host is gone too, and the
        // only thing left to do is to return; the running flag went with the object.
        if (!self) {
            co_return;
        }
        m_host->packagesShowProgress(QStringLiteral("Team-Paket wird abgeschlossen"), 0.97);
        m_host->packagesShowProgress(QStringLiteral("Team-Paket wurde gespeichert"), 1.0);
        // The pause leaves the full bar on the page for a moment before it is cleared. It is one
        // more wait, so the pointer is checked again after it.
        co_await m_host->packagesDelay(180);
        if (!self) {
            co_return;
        }
        m_host->packagesClearProgress();
        // A package without some of its music is no success to celebrate: it says what is missing.
        const QString missing = kvoTeamPackageMissingText(plan.missing);
        if (!missing.isEmpty()) {
            m_host->packagesAppendLog(missing);
        }
        m_host->packagesAppendLog(QStringLiteral("Team-ZIP exportiert: ") +
                                  QString::number(plan.teamCount()) + QStringLiteral(" Teams, ") +
                                  QString::number(plan.fileCount()) + QStringLiteral(" Dateien -> ") +
                                  zipPath);
        // The log lines above are written in any case; notices need a page that is there to show
        // them.
        if (m_host->packagesMounted()) {
            if (missing.isEmpty()) {
                m_host->packagesShowSuccessNotice(plan.teamCount() == 1
                                                      ? QStringLiteral("Team-Paket exportiert")
                                                      : QString::number(plan.teamCount()) +
                                                            QStringLiteral(" Teams exportiert"));
            } else {
                m_host->packagesShowNotice(missing);
            }
            m_host->packagesShowSnackBar(QStringLiteral("Gespeichert unter ") + zipPath, 12000);
        }
    } catch (const std::exception& error) {
        // The error may come from the worker after the object has gone, and then there is no host
        // left to report it to.
        if (!self) {
            co_return;
        }
        m_host->packagesClearProgress();
        const QString text =
            QStringLiteral("Team-ZIP Export fehlgeschlagen: ") + QString::fromUtf8(error.what());
        m_host->packagesAppendLog(text);
        m_host->packagesShowSnackBar(text, 4000);
    }
    m_exportRunning = false;
}

// ---- Import ----

QCoro::Task<> KvoTeamPackages::_importTeamZip() {
    // Without a picker there is nothing to ask with, and the call ends silently.
    KvoFilePicker* const picker = m_host->packagesFilePicker();
    if (!picker) {
        co_return;
    }
    PackagesPointer self(this);
    const QString title;
    QCoro::Task<std::optional<KvoPickedFile>> picking = picker->pickZipFile(title);
    const std::optional<KvoPickedFile> picked = co_await picking;
    // A closed picker, a choice without a path and a vanished object all end the import without a
    // message.
    if (!self || !picked || picked->path.isEmpty()) {
        co_return;
    }
    // No source label is passed, so the log line ends without a bracketed source.
    co_await _importTeamZipFromPath(picked->path);
}

// The host's value for nowSeconds is always overwritten, also by none. The two cap checks pass
// none because they only need the number of teams. The merge works on a copy of the local state
// and leaves the library as it is.
KvoJson KvoTeamPackages::_mergeImportedTeamState(const KvoJson& state,
                                                 std::optional<double> importNow) const {
    KvoTeamMergeLocal local = m_host->packagesMergeLocal();
    local.nowSeconds = importNow;
    return kvoMergeImportedTeamState(state, local);
}

// The subject must bring its own colon and space, as the sentence goes straight on: "Team-Paket
// abgelehnt: die Bibliothek hätte ...".
void KvoTeamPackages::_refuseTeamsPastCap(const KvoJson& merged, const QString& subject) const {
    const qsizetype teamsAfter = kvoMergedTeamCount(merged);
    if (kvoTeamCapRefuses(m_host->packagesTeams().size(), teamsAfter)) {
        throw KvoTooManyTeamsError(subject + QStringLiteral("die Bibliothek hätte ") +
                                   kvoTooManyTeamsText(teamsAfter));
    }
}

bool KvoTeamPackages::_keepIncomingTeamsInOwnFolders(KvoTeamPackageContents& contents) const {
    QStringList paths;
    for (const KvoTeamPackageMedia& media : contents.media) {
        paths.append(media.path);
    }
    const KvoIncomingFolderMoves moves = kvoIncomingTeamFolderMoves(
        contents.teams, paths, m_host->packagesMergeLocal().teams,
        kvoTeamFolderOnDisk(m_host->packagesLibraryRoot()));
    if (moves.isEmpty()) {
        return false;
    }
    for (KvoTeamPackageMedia& media : contents.media) {
        // The second argument is the default: a path without a move keeps its value.
        media.path = moves.paths.value(media.path, media.path);
    }
    contents.teams = rewriteTeamPackageMediaReferences(contents.teams, moves.references);
    // The state holds teams of its own, and these are what the merge reads; contents.teams serves
    // the preview and the team count.
    contents.state["teams"] = rewriteTeamPackageMediaReferences(contents.state["teams"], moves.references);
    m_host->packagesAppendLog(QStringLiteral("Team-ZIP: ") + QString::number(moves.paths.size()) +
                              QStringLiteral(" Dateien in einen eigenen Team-Ordner gelegt, der Ordner "
                                             "gehört einem anderen Team"));
    return true;
}

// Local teams are reduced to the keys the merge matches by: an id " 7 " gives "id:7", a team
// without id named "Blau" gives "name:blau".
KvoTeamImportPreview KvoTeamPackages::_buildTeamImportPreview(const KvoJson& packageTeams, int fileCount,
                                                              std::int64_t mediaBytes, int existingCount,
                                                              const QStringList& paths) const {
    QStringList localKeys;
    for (const KvoTeam& team : m_host->packagesTeams()) {
        localKeys.append(kvoTeamPackageKey(team.id(), team.name()));
    }
    return kvoBuildTeamImportPreview(packageTeams, localKeys, fileCount, mediaBytes, existingCount, paths);
}

// Without dialogs the answer is none, which _importTeamPackageFile treats like a refusal: an
// import that has to ask never goes on unasked.
QCoro::Task<std::optional<bool>> KvoTeamPackages::_showTeamImportPreviewDialog(KvoTeamImportPreview preview) {
    KvoTeamPackageDialogs* const dialogs = m_host->packagesDialogs();
    if (!dialogs) {
        co_return std::nullopt;
    }
    co_return co_await dialogs->confirmImport(std::move(preview));
}

// The order is: read, move folders, preview, write the media, merge, apply. The library's state
// changes only in the last step, so an error before it leaves the teams as they were. None comes
// back for a declined preview and also when this object vanished while waiting; errors are thrown
// to the caller.
QCoro::Task<std::optional<KvoTeamImportCounts>>
KvoTeamPackages::_importTeamPackageFile(QString file, QString sourceLabel, bool ask, QString cancelSubject) {
    PackagesPointer self(this);
    const QString libraryRoot = m_host->packagesLibraryRoot();
    const std::int64_t freeBytes = kvoFreeBytesOf(libraryRoot);
    // The ZIP is opened inside the read job, and the same reader serves the write job later. The
    // shared pointer around the unique one is needed because std::function accepts only copyable
    // callables.
    auto reader = std::make_shared<std::unique_ptr<KvoZipReader>>();
    const QStringList libraryIds = kvoTeamIdList(m_host->packagesMergeLocal().teams);
    // The job gets copies of all it needs, the library's ids included, because it must not touch
    // the host from the worker.
    std::function<KvoTeamPackageContents()> readJob = [file, reader, freeBytes, libraryIds]() {
        *reader = std::make_unique<KvoZipReader>(file);
        return kvoReadTeamPackage(**reader, KvoTeamPackageLimits{}, freeBytes, libraryIds);
    };
    QCoro::Task<KvoTeamPackageContents> reading =
        kvoRunOnWorker<KvoTeamPackageContents>(*this, std::move(readJob));
    KvoTeamPackageContents contents = co_await reading;
    if (!self) {
        co_return std::nullopt;
    }
    // Done before the paths are collected, so that the preview and the count of existing files
    // speak of the places where the files will really go.
    _keepIncomingTeamsInOwnFolders(contents);
    for (const QString& skipped : contents.skipped) {
        m_host->packagesAppendLog(QStringLiteral("Team-ZIP Eintrag übersprungen: ") + skipped);
    }
    QStringList paths;
    int existing = 0;
    for (const KvoTeamPackageMedia& media : contents.media) {
        paths.append(media.path);
        existing += QFileInfo::exists(QDir(libraryRoot).filePath(media.path)) ? 1 : 0;
    }
    KvoTeamImportPreview preview = _buildTeamImportPreview(
        contents.teams, static_cast<int>(contents.media.size()), contents.mediaBytes, existing, paths);
    // Packages one after the other must not grow the library without end either: what the merge
    // would leave counts, before the preview is shown, before any file is written and before the
    // state is applied (other teams may have come in meanwhile).
    const QString refused = QStringLiteral("Team-Paket abgelehnt: ");
    // Checked before the dialog too, so that nobody is asked to confirm a package that is refused
    // anyway.
    _refuseTeamsPastCap(_mergeImportedTeamState(contents.state), refused);
    if (ask) {
        QCoro::Task<std::optional<bool>> asking = _showTeamImportPreviewDialog(std::move(preview));
        const std::optional<bool> accepted = co_await asking;
        if (!self) {
            co_return std::nullopt;
        }
        // Comparing the optional with true catches both other answers, false and none.
        if (accepted != true) {
            m_host->packagesAppendLog(QStringLiteral("Team-ZIP Import abgebrochen: ") + cancelSubject);
            co_return std::nullopt;
        }
        _refuseTeamsPastCap(_mergeImportedTeamState(contents.state), refused);
    }
    // The sender's Pellar lists and identity are its own; this host keeps its own. Markers from a
    // clock far ahead are taken as now.
    const double importNow = kvoNowMarker(m_host->packagesClock());
    // The same importNow later goes into the merge as nowSeconds. Package and local markers are
    // thus measured against one moment, not against two readings of the clock taken before and
    // after a long extraction.
    KvoJson state = kvoStateMapWithinLead(kvoWithoutPellarKeys(contents.state), importNow);
    const std::int64_t mediaBytes = contents.mediaBytes;
    // Shared with the job, which may go on after this object and this frame are gone.
    auto progress = std::make_shared<KvoByteProgress>(mediaBytes, this, [this](double fraction) {
        m_host->packagesShowProgress(QStringLiteral("Musikdateien werden importiert"), fraction);
    });
    // A copy for the write job, which may still run when the frame that holds the contents is
    // gone.
    const QList<KvoTeamPackageMedia> media = contents.media;
    // Nobody was shown which library files a package replaces unless the preview was asked: then
    // the files of other teams stay, and the package's own go beside them under free names.
    const KvoLibraryFileClash clash = ask ? KvoLibraryFileClash::Replace : KvoLibraryFileClash::KeepOther;
    KvoExtractedMedia extracted;
    try {
        std::function<KvoExtractedMedia()> writeJob = [reader, media, libraryRoot, progress, clash]() {
            return kvoExtractTeamPackageMedia(
                **reader, media, libraryRoot, [&progress](std::int64_t bytes) { progress->add(bytes); },
                clash);
        };
        QCoro::Task<KvoExtractedMedia> writingMedia =
            kvoRunOnWorker<KvoExtractedMedia>(*this, std::move(writeJob));
        extracted = co_await writingMedia;
    } catch (...) {
        // A package without media showed no progress, so there is no bar of its own to clear. The
        // error goes on to the caller, which knows whether to show it or to answer with it.
        if (self && !media.isEmpty()) {
            m_host->packagesClearProgress();
        }
        throw;
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (!media.isEmpty()) {
        m_host->packagesClearProgress();
    }
    const int written = extracted.fileCount;
    // This must come before the merge. Afterwards the same rewrite would also catch local teams
    // that rightly refer to the files that stayed under the old names. Only the state is
    // rewritten; of contents.teams just the size is still read.
    if (!extracted.movedTo.isEmpty()) {
        // The package's teams refer to their files where they went.
        state["teams"] = rewriteTeamPackageMediaReferences(state["teams"], extracted.movedTo);
        m_host->packagesAppendLog(QStringLiteral("Team-ZIP: ") + QString::number(extracted.movedTo.size()) +
                                  QStringLiteral(" Dateien unter freiem Namen abgelegt, vorhandene bleiben"));
    }
    // Merged with the local teams as they are now, after the media are in place.
    state["hostName"] = kvoToUtf8(m_host->packagesHostName());
    // Fetched anew, since the library may have changed during the dialog and the extraction. This
    // one snapshot serves both the merge and the check of foreign references below.
    KvoTeamMergeLocal local = m_host->packagesMergeLocal();
    local.nowSeconds = importNow;
    QStringList teamIds;
    KvoJson merged = kvoMergeImportedTeamState(state, local, &teamIds);
    // The earlier checks judged the library as it was then; this one judges the very state that is
    // about to be applied.
    _refuseTeamsPastCap(merged, refused);
    // Needs the local teams from before the merge: in the merged list a reference from the package
    // would count as the library's own.
    const int cleared = kvoClearForeignTrackReferences(merged, local.teams);
    if (cleared > 0) {
        m_host->packagesAppendLog(QStringLiteral("Team-ZIP: ") + QString::number(cleared) +
                                  QStringLiteral(" Verweise außerhalb der Bibliothek entfernt"));
    }
    QCoro::Task<> applying = m_host->packagesApplyImportedState(std::move(merged), sourceLabel);
    co_await applying;
    if (!self) {
        co_return std::nullopt;
    }
    // The count is that of the package, not of the library: two teams imported into a library of
    // ten report 2.
    co_return KvoTeamImportCounts{static_cast<int>(contents.teams.size()), written, std::move(teamIds)};
}

// Wraps _importTeamPackageFile for callers without an error path: a std::exception ends as a log
// line and a snack bar. The preview is asked only when the page is mounted; otherwise the import
// goes on without it and leaves existing files of other teams in place. The source label appears
// only in the log line, while the host gets "Import" as its label.
QCoro::Task<> KvoTeamPackages::_importTeamZipFromPath(QString path, std::optional<QString> sourceLabel) {
    PackagesPointer self(this);
    // A folder or an empty path fails this test as well as a missing file.
    if (!QFileInfo(path).isFile()) {
        m_host->packagesAppendLog(QStringLiteral("Team-ZIP nicht gefunden: ") + path);
        co_return;
    }
    try {
        const QString applyLabel = QStringLiteral("Import");
        QCoro::Task<std::optional<KvoTeamImportCounts>> importing =
            _importTeamPackageFile(path, applyLabel, m_host->packagesMounted(), path);
        const std::optional<KvoTeamImportCounts> counts = co_await importing;
        if (!self || !counts) {
            co_return;
        }
        // Gives a line such as "Team-ZIP importiert: 2 Teams, 14 Dateien (Server)"; the brackets
        // appear only with a label.
        QString line = QStringLiteral("Team-ZIP importiert: ") + QString::number(counts->teamCount) +
                       QStringLiteral(" Teams, ") + QString::number(counts->fileCount) +
                       QStringLiteral(" Dateien");
        if (sourceLabel) {
            line += QStringLiteral(" (") + *sourceLabel + QLatin1Char(')');
        }
        m_host->packagesAppendLog(line);
        // Asked again, not remembered from the start, because the page may have come or gone
        // during the import.
        if (m_host->packagesMounted()) {
            m_host->packagesShowSuccessNotice(importNotice(counts->teamCount));
        }
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        const QString text =
            QStringLiteral("Team-ZIP Import fehlgeschlagen: ") + QString::fromUtf8(error.what());
        m_host->packagesAppendLog(text);
        m_host->packagesShowSnackBar(text, 4000);
    }
}

// The first argument is the path of a file, not its bytes. There is no try block, so errors reach
// the caller. With confirm set but no page mounted nobody can be asked, and the import runs
// without a preview.
QCoro::Task<KvoJson> KvoTeamPackages::_importTeamZipBytes(QString file, QString sourceLabel, bool confirm) {
    PackagesPointer self(this);
    const bool ask = confirm && m_host->packagesMounted();
    const std::optional<KvoTeamImportCounts> counts =
        co_await _importTeamPackageFile(file, sourceLabel, ask, sourceLabel);
    // Besides a declined preview this also covers an object that vanished during the import.
    if (!counts) {
        co_return KvoJson{{"ok", false}, {"cancelled", true}};
    }
    // Only the log and the notice need the object; the answer below is built from the counts in
    // the frame.
    if (self) {
        m_host->packagesAppendLog(QStringLiteral("Team-ZIP importiert (") + sourceLabel +
                                  QStringLiteral("): ") + QString::number(counts->teamCount) +
                                  QStringLiteral(" Teams, ") + QString::number(counts->fileCount) +
                                  QStringLiteral(" Dateien"));
        if (ask) {
            m_host->packagesShowSuccessNotice(importNotice(counts->teamCount));
        }
    }
    // The ids stand in package order. There can be fewer of them than teamCount says, as a team
    // left without id adds none.
    KvoJson teamIds = KvoJson::array();
    for (const QString& id : counts->teamIds) {
        teamIds.push_back(kvoToUtf8(id));
    }
    co_return KvoJson{{"ok", true},
                      {"teamCount", counts->teamCount},
                      {"fileCount", counts->fileCount},
                      {"teamIds", std::move(teamIds)}};
}
