// The training folders (tabata, sally) and the built-in count-track folder.
#include "audio/kvo_host_playback.h"
#include "main/desktop_page_state.h"

#include "kvo_file_picker.h"
#include "kvo_special_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <exception>

namespace {

const QString listingFailurePrefix = QStringLiteral("Special-Ordner konnte nicht gelesen werden: ");

// Returns a reference into the page, so the same helper serves reading, assigning and clearing.
// Every kind that kvoSpecialKind does not turn into "sally" lands on the tabata field, an unknown
// kind included.
QString& specialFolderField(KorvantoDesktopPageState& page, const QString& kind) {
    return kvoSpecialKind(kind) == QStringLiteral("sally") ? page._specialSallyFolder
                                                           : page._specialTabataFolder;
}

} // namespace

// Looks in the configured folder first and otherwise in the built-in one below the runtime
// folder's "library". An empty list can mean no runtime folder, no built-in folder, no audio files
// or a failed listing; the caller cannot tell these apart from the result.
QCoro::Task<QStringList> KorvantoDesktopPageState::_findSpecialTracks(QString kind) {
    const QString label = kvoSpecialKindLabel(kind);
    const std::optional<QString> runtime = _runtimeDirOrSearch();
    const QString configured = specialFolderField(*this, kind).trimmed();
    std::optional<QString> folder;
    if (!configured.isEmpty()) {
        if (QFileInfo(configured).isDir()) {
            folder = configured;
        } else {
            // A configured folder that has gone is only logged. folder stays empty, so the
            // built-in search below still runs and the training mode can have music.
            _appendLog(label + QStringLiteral(" Ordner nicht gefunden: ") + specialFolderField(*this, kind));
        }
    }
    try {
        if (!folder) {
            if (!runtime) {
                co_return QStringList();
            }
            folder = kvoFindBuiltInSpecialFolder(QDir(*runtime).filePath(QStringLiteral("library")), kind,
                                                 _listDirectory);
            if (!folder) {
                co_return QStringList();
            }
        }
        const QStringList files = kvoSortedAudioFiles(*folder, _listDirectory);
        _appendLog(label + QStringLiteral(": ") + QString::number(files.size()) +
                   QStringLiteral(" Audiodateien gefunden"));
        co_return files;
    } catch (const std::exception& error) {
        // A listing error thrown by either helper ends here and becomes an empty list, so callers
        // need no handler of their own for it.
        _appendLog(listingFailurePrefix + QString::fromUtf8(error.what()));
    }
    co_return QStringList();
}

QCoro::Task<> KorvantoDesktopPageState::_pickSpecialFolder(QString kind) {
    if (!m_filePicker) {
        co_return;
    }
    const QString label = kvoSpecialKindLabel(kind);
    const QString current = specialFolderField(*this, kind);
    // The page may be destroyed while the dialog is open. The guard is taken before the wait and
    // tested before any member is used again.
    QPointer<KorvantoDesktopPageState> self(this);
    const QString title = label + QStringLiteral(" Ordner auswählen");
    const std::optional<QString> initial = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
    const std::optional<QString> chosen = co_await m_filePicker->pickFolder(title, initial);
    if (!self || !chosen || chosen->trimmed().isEmpty()) {
        co_return;
    }
    if (!QFileInfo(*chosen).isDir()) {
        _appendLog(label + QStringLiteral(" Ordner nicht gefunden: ") + *chosen);
        co_return;
    }
    // The preference is written whether or not the page is mounted, while the field and the
    // rebuild belong to a mounted page only.
    m_preferences.setString(kvoSpecialFolderPreferenceKey(kind), *chosen);
    if (_mounted) {
        specialFolderField(*this, kind) = *chosen;
        _requestRebuild();
    }
    _appendLog(label + QStringLiteral(" Ordner gespeichert: ") + *chosen);
    // An open training mode of this kind is opened again so that it plays the new folder's files.
    const QString kindName = kvoSpecialKind(kind);
    if (hostPlayback().state()._activeOverlay == kindName) {
        // Closing comes first because the open mode still holds the old folder's files. The page
        // can vanish during this wait as well, hence the second test of self before reopening.
        co_await hostPlayback()._closeHostSpecialMode();
        if (!self) {
            co_return;
        }
        co_await hostPlayback()._openHostSpecialMode(kindName);
    }
}

// Clearing the field is what brings the standard folder back: _findSpecialTracks treats an empty
// field as not configured and searches the built-in folder.
QCoro::Task<> KorvantoDesktopPageState::_resetSpecialFolder(QString kind) {
    m_preferences.remove(kvoSpecialFolderPreferenceKey(kind));
    if (_mounted) {
        specialFolderField(*this, kind).clear();
        _requestRebuild();
    }
    _appendLog(kvoSpecialKindLabel(kind) + QStringLiteral(" nutzt wieder den Standardordner."));
    co_return;
}

// Has no handler of its own, unlike _findSpecialTracks, so an exception from the listing reaches
// whoever awaits the task.
QCoro::Task<QList<KvoCadenzoTrackEntry>> KorvantoDesktopPageState::_listCadenzoFiles(QString folder) {
    co_return kvoListCadenzoEntries(folder, _listDirectory);
}
