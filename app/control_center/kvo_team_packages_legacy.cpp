// Taking over the teams and music of an older installation from its folder.
#include "kvo_incoming_team_folders.h"
#include "kvo_legacy_folder.h"
#include "kvo_team_packages.h"
#include "kvo_team_package_rules.h"
#include "kvo_team_packages_host.h"
#include "kvo_worker_task.h"
#include "model/kvo_marker_lead.h"
#include "model/kvo_team_modified_marker.h"
#include "store/kvo_file_picker.h"
#include "store/kvo_library_paths.h"
#include "store/kvo_store_error.h"
#include "util/kvo_lenient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace {

using LegacyPackagesPointer = QPointer<KvoTeamPackages>;

// Copies one old file into the library, replacing what is there.
void kvoCopyLegacyFile(const QString& source, const QString& target) {
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        throw KvoStoreError(QStringLiteral("Ordner konnte nicht angelegt werden: ") +
                            QFileInfo(target).absolutePath());
    }
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        throw KvoStoreError(QStringLiteral("Datei konnte nicht ersetzt werden: ") + target);
    }
    QFile file(source);
    if (!file.copy(target)) {
        throw KvoStoreError(QStringLiteral("Datei konnte nicht kopiert werden: ") + source +
                            QStringLiteral(": ") + file.errorString());
    }
}

} // namespace

// Nothing in the library changes until the old config has been read and the team cap checked.
// Files are then copied one after another, and only after that is the merged state applied. Every
// co_await may outlive this object, so self is tested after each one before m_host is touched
// again.
QCoro::Task<> KvoTeamPackages::_importLegacyKorvantoFolder() {
    LegacyPackagesPointer self(this);
    KvoFilePicker* const picker = m_host->packagesFilePicker();
    if (!picker) {
        co_return;
    }
    try {
        QCoro::Task<std::optional<QString>> picking =
            picker->pickFolder(QStringLiteral("Alten Korvanto-Ordner auswählen"), std::nullopt);
        const std::optional<QString> picked = co_await picking;
        // A dismissed picker and a blank path both end the import silently, without a log entry or
        // a message.
        if (!self || !picked || picked->trimmed().isEmpty()) {
            co_return;
        }
        const QString folder = *picked;
        const std::optional<QString> stateFile = kvoFindLegacyConfigFile(folder);
        if (!stateFile) {
            throw KvoStoreError(QStringLiteral("Keine studio_config.json im gewählten Ordner gefunden."));
        }
        const KvoJsonResult read = kvoReadJsonFile(*stateFile);
        if (!read.ok()) {
            throw KvoStoreError(read.error);
        }
        if (!read.value->is_object()) {
            throw KvoStoreError(QStringLiteral("Die alte Config ist kein JSON-Objekt."));
        }
        // The old host's Pellar lists and identity are its own; this host keeps its own. Markers from
        // a clock far ahead are taken as now.
        const double importNow = kvoNowMarker(m_host->packagesClock());
        // The same importNow goes into the final merge below, so the limit on markers and the
        // merge use one point in time however long the copying takes.
        KvoJson state = kvoStateMapWithinLead(kvoWithoutPellarKeys(*read.value), importNow);
        // This is a reference into state, not a copy. The readable teams are therefore collected
        // in a separate array before state["teams"] is overwritten.
        const KvoJson& teams = kvoField(state, "teams");
        if (!teams.is_array() || teams.empty()) {
            throw KvoStoreError(QStringLiteral("Keine Teams in der alten Config gefunden."));
        }
        KvoJson oldTeams = KvoJson::array();
        for (const KvoJson& team : teams) {
            // Entries that are not objects are dropped without an error. A list such as [{...},
            // null, 3] yields one team, and the count in the closing message is then 1.
            if (team.is_object()) {
                oldTeams.push_back(team);
            }
        }
        if (oldTeams.empty()) {
            throw KvoStoreError(QStringLiteral("Keine lesbaren Teams gefunden."));
        }
        state["teams"] = oldTeams;
        state["hostName"] = kvoToUtf8(m_host->packagesHostName());
        // Counted before any file is copied, and again on the library as it is once they are.
        _refuseTeamsPastCap(_mergeImportedTeamState(state), QString());

        const std::optional<QString> libraryDir = kvoFindLegacyLibraryDir(folder, *stateFile);
        QStringList refs;
        // The references come from oldTeams, which keeps the old paths even when state["teams"] is
        // rewritten below. The source lookup in the copy loop needs those old paths.
        kvoCollectLegacyLibraryRefs(oldTeams, refs);
        const QString libraryRoot = m_host->packagesLibraryRoot();
        // An old team never copies its music into the folder of another local team.
        QStringList targets;
        for (const QString& ref : std::as_const(refs)) {
            // A reference without a safe relative path adds an empty string, so targets stays the
            // same length and in the same order as refs.
            targets.append(kvoSafeLibraryRelativePath(ref).value_or(QString()));
        }
        const KvoIncomingFolderMoves moves = kvoIncomingTeamFolderMoves(
            oldTeams, targets, m_host->packagesMergeLocal().teams, kvoTeamFolderOnDisk(libraryRoot));
        if (!moves.isEmpty()) {
            // The references in the state and the copy targets must move together. This line
            // changes the references, and the loop below applies moves.paths to the files, so a
            // moved team finds its music at the new place.
            state["teams"] = rewriteTeamPackageMediaReferences(state["teams"], moves.references);
            m_host->packagesAppendLog(QStringLiteral("Legacy-Import: ") + QString::number(moves.paths.size()) +
                                      QStringLiteral(" Dateien in einen eigenen Team-Ordner gelegt, der "
                                                     "Ordner gehört einem anderen Team"));
        }
        int copied = 0;
        int missing = 0;
        // The progress bubble counts the references handled.
        const auto showCopied = [this, &refs](qsizetype handled) {
            // The division needs a non-empty refs, which holds because only the loop over refs
            // calls this. With 12 references, the third one handled gives 3 / 12 = 0.25.
            m_host->packagesShowProgress(QStringLiteral("Musikdateien werden kopiert"),
                                         double(handled) / double(refs.size()));
        };
        for (qsizetype i = 0; i < refs.size(); ++i) {
            const QString& ref = refs.at(i);
            const std::optional<QString> source =
                kvoResolveLegacyLibraryFile(ref, folder, *stateFile, libraryDir);
            // A missing source does not stop the import. It is counted for the closing message and
            // still moves the progress on, so the bubble reaches 1.0 at the end.
            if (!source || !QFileInfo(*source).isFile()) {
                ++missing;
                showCopied(i + 1);
                continue;
            }
            // Without a safe relative path, the bare file name of the source is the target,
            // directly in the library root. The lookup in moves.paths then replaces a moved target
            // and leaves others as they are.
            QString target = kvoSafeLibraryRelativePath(ref).value_or(QFileInfo(*source).fileName());
            target = moves.paths.value(target, target);
            // A file that fails this test counts neither as copied nor as missing. With 10
            // references, 2 missing and 1 of this kind, the log reports 7 copied and 2 missing.
            if (kvoIsExportableMediaPath(target)) {
                const QString targetFile = QDir(libraryRoot).filePath(target);
                const QString from = *source;
                // Both paths are captured by value because the job may run on in the pool after
                // this object and this frame are gone. It returns true because kvoRunOnWorker
                // stores a value of its type T.
                std::function<bool()> job = [from, targetFile]() {
                    kvoCopyLegacyFile(from, targetFile);
                    return true;
                };
                QCoro::Task<bool> copying = kvoRunOnWorker<bool>(*this, std::move(job));
                // Waiting for each copy before the next starts keeps two references with the same
                // target from being written at once. A failed copy is rethrown here and goes to
                // the handler below, so the merged state is not applied.
                co_await copying;
                if (!self) {
                    co_return;
                }
                ++copied;
            }
            showCopied(i + 1);
        }
        if (!refs.isEmpty()) {
            m_host->packagesClearProgress();
        }
        // Merged afresh rather than reusing the first result, because the local teams may have
        // changed while the copies were awaited.
        KvoJson merged = _mergeImportedTeamState(state, importNow);
        _refuseTeamsPastCap(merged, QString());
        QCoro::Task<> applying =
            m_host->packagesApplyImportedState(std::move(merged), QStringLiteral("Legacy-Import"));
        co_await applying;
        if (!self) {
            co_return;
        }
        const int teamCount = static_cast<int>(oldTeams.size());
        m_host->packagesAppendLog(QStringLiteral("Legacy-Import: ") + QString::number(teamCount) +
                                  QStringLiteral(" Teams, ") + QString::number(copied) +
                                  QStringLiteral(" Dateien kopiert, ") + QString::number(missing) +
                                  QStringLiteral(" fehlen"));
        // The log entry above is written in any case, while the notices need the page to be on
        // screen.
        if (m_host->packagesMounted()) {
            m_host->packagesShowSuccessNotice(QString::number(teamCount) +
                                              QStringLiteral(" alte Teams importiert"));
            if (missing > 0) {
                m_host->packagesShowSnackBar(
                    QString::number(missing) +
                        QStringLiteral(" Musikdateien wurden im alten Ordner nicht gefunden."),
                    4000);
            }
        }
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        // An exception during the copying skips the clearing after the loop, so the bubble is
        // removed here as well.
        m_host->packagesClearProgress();
        const QString text =
            QStringLiteral("Legacy-Import fehlgeschlagen: ") + QString::fromUtf8(error.what());
        m_host->packagesAppendLog(text);
        m_host->packagesShowSnackBar(text, 4000);
    }
}
