#pragma once

#include <QList>
#include <QString>

// Files a run of the program writes before they are complete, each under a name only the program
// gives: a run that is killed leaves them behind, and the next start removes them. Nothing that
// merely looks alike (a coach's own file) is ever touched.

// The folders where such files may be left, each with its own names.
enum class KvoLeftoverPlace {
    // Received bodies and upload folders ("upload-XXXXXX"), downloaded packages
    // ("received-XXXXXX.zip").
    incoming,
    // Packages built for a transfer ("team-package-XXXXXX.zip") and the ZIP writer's temporary file
    // of one ("team-package-XXXXXX.zip.XXXXXX").
    outgoing,
    // The data root's folder of team exports: an unfinished export under the mark
    // ("Korvanto_Teams_<stamp>.zip.kvo-partial-XXXXXX", the ZIP writer's temporary file of it with
    // ".XXXXXX" added), and the ZIP writer's temporary file of an export written straight to its name
    // ("Korvanto_Teams_<stamp>.zip.XXXXXX", "Korvanto_Team_<name>_<stamp>.zip.XXXXXX").
    exports,
    // A download folder a team export writes to: it belongs to the person, so only an unfinished
    // export under the mark goes, never a file that merely ends in six letters after ".zip.".
    downloads,
    // The ZIP writer's temporary file of a season archive ("Korvanto_<team>_<season>_<stamp>.zip.XXXXXX"),
    // and an archive under the mark until the index lists it ("<archive>.zip.kvo-partial-XXXXXX",
    // with ".XXXXXX" added for the ZIP writer's file of it).
    seasonArchives,
    // The staging folder of an import (".import-XXXXXX").
    library,
    // A partner's song being downloaded beside its target ("<song>.pellar-download"), at any depth
    // below the library; never the copy kept while it replaces the song ("<song>.pellar-backup").
    songDownloads,
};

// The suffix of a partner's song while it is downloaded beside its target.
inline constexpr char kvoSongDownloadSuffix[] = ".pellar-download";

// The mark an unfinished file carries in a folder that belongs to the person: "<name>" + mark +
// "XXXXXX" until it is complete and takes its name.
inline constexpr char kvoPartialFileMark[] = ".kvo-partial-";

// The name of the lock file a running upload holds inside its upload folder.
inline constexpr char kvoUploadFolderLockName[] = "upload.lock";

// Whether an entry named name (a folder when isFolder) in a folder of that place is a temporary
// one of the program.
bool kvoIsOwnLeftover(KvoLeftoverPlace place, const QString& name, bool isFolder);

// Removes the program's temporary entries from folder, and for songDownloads from every folder
// below it too (links are never followed or removed; an upload folder whose lock a running upload
// holds stays). Returns how many went.
int kvoSweepLeftovers(const QString& folder, KvoLeftoverPlace place);

struct KvoLeftoverFolder {
    QString path;
    KvoLeftoverPlace place;
};

// The folders a start sweeps: incoming, outgoing, exports and library of the data root (the
// library for imports and, to any depth, for song downloads), every team's folder of the season
// archives, and the download folders a team export may write to.
QList<KvoLeftoverFolder> kvoLeftoverFolders();

// Sweeps every folder of kvoLeftoverFolders(); returns how many entries went.
int kvoSweepLeftoversAtStart();

// The log line of a sweep that removed count entries.
QString kvoLeftoversRemovedText(int count);
