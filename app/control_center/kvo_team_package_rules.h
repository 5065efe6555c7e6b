#pragma once

#include "util/kvo_json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The rules of team packages that need no page: the team key, the merge of an imported state into
// the local teams, the preview summary, the byte-size text and the reference rewrite.

// "id:<trimmed id>" when the id is not empty, else "name:<trimmed name in lower case>".
QString kvoTeamPackageKey(const QString& id, const QString& name);
QString kvoTeamPackageKey(const KvoJson& team);

// Below 1024 "<n> B"; else KB, from 1024 KB on MB; one decimal below 10, none from 10 on.
QString _formatByteSize(std::int64_t bytes);

// A deep copy in which a text directly under "track" or "czTrack" that the path map names is
// replaced by the map's entry with every "\" turned into "/".
KvoJson rewriteTeamPackageMediaReferences(const KvoJson& value, const QMap<QString, QString>& pathMap);

// Gives the package's teams ids of their own (kvoGiveTeamsIds, no new ids): a second team of an id
// takes that id made free against the package and against libraryIds, the trimmed ids of the
// library's teams in library order, so that it never lands on a team of the library. Only a library
// team of a made id that stands after the library's team of the id itself is taken as the package's
// own second team from before (an import appends the package's teams in order) and is its id again.
void kvoGivePackageTeamsIds(KvoJson& teams, const QStringList& libraryIds);

// The trimmed ids of a team list in its order, without the empty one.
QStringList kvoTeamIdList(const KvoJson& teams);

// What the merge needs of the local page.
struct KvoTeamMergeLocal {
    KvoJson teams = KvoJson::array(); // the local teams' JSON, in library order
    std::optional<QString> currentId{};
    QString hostName{};
    double referenceTime = 0.0; // the local teams marker, else the server marker, else now (seconds)
    // Now (seconds): a local team's marker further ahead than the lead limit (kvo_marker_lead.h)
    // is compared as now. None: markers are compared as they are.
    std::optional<double> nowSeconds{};
    // Makes the id of a new team. None: an imported team without id matches a local one by its
    // name, and one without id and name keeps its empty id.
    std::function<QString()> newTeamId{};
};

// The merged state: the imported teams matched with the local ones by their key; newer or equal
// markers win, a package marker decides between two teams without one; the own current team and
// host name stay. An imported team without id matches nothing: it is a new team and gets an id of
// its own (unlike any id of the merged list), so that every team can be selected and addressed by
// its id. A second imported team of an id is not the first one again: it takes that id made free
// (kvoGivePackageTeamsIds against the local teams) and is matched by it. An imported team with a
// blank name is named as one without a name is read (kvoNameUnnamedIncomingTeam). importedIds, when
// given, receives the id under which each imported team is in the merged list (none for a team
// left without id), in package order.
KvoJson kvoMergeImportedTeamState(const KvoJson& state, const KvoTeamMergeLocal& local,
                                  QStringList* importedIds = nullptr);

// The imported state without the sender's Pellar lists and identity (every key that begins with
// "pellar"): those belong to the sending host, not to this one.
KvoJson kvoWithoutPellarKeys(const KvoJson& state);

// Clears, in the merged teams, every track reference ("track", "czTrack", the extra tracks' and
// the programs' "track") that is absolute or leaves the library, unless a local team holds the same
// reference; returns how many were cleared.
int kvoClearForeignTrackReferences(KvoJson& mergedState, const KvoJson& localTeams);

// The number of teams of a merged state.
qsizetype kvoMergedTeamCount(const KvoJson& mergedState);

// The summary the import preview shows; a team without id is new, as the merge takes it.
struct KvoTeamImportPreview {
    int teamCount = 0;
    QStringList newTeamNames{};
    QStringList updatedTeamNames{};
    int fileCount = 0;
    int newFileCount = 0;
    int replacedFileCount = 0;
    std::int64_t mediaBytes = 0;
    QStringList fileNames{};
};

KvoTeamImportPreview kvoBuildTeamImportPreview(const KvoJson& packageTeams, const QStringList& localKeys,
                                               int fileCount, std::int64_t mediaBytes, int existingCount,
                                               const QStringList& paths);

// One name box of the preview: "<label>: " and the first four names joined by ", ", with " +<n>"
// for the names beyond four.
QString kvoImportPreviewNamesText(const QString& label, const QStringList& names);

// What a package says of the music it could not carry: "Musikdateien fehlen im Team-Paket: "
// followed by each missing reference once, in order, joined by ", "; empty when none is missing.
QString kvoTeamPackageMissingText(const QStringList& missing);
