#pragma once

#include "util/kvo_json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Incoming teams (a package, an old program folder) keep their music out of the folders of other
// local teams.

// Where the files of incoming teams go instead of where they came from.
struct KvoIncomingFolderMoves {
    QMap<QString, QString> paths{};      // library-relative path -> the path it goes to instead
    QMap<QString, QString> references{}; // a track reference of an incoming team -> its new path

    bool isEmpty() const { return paths.isEmpty(); }
};

// A team folder is "teams/<folder>/" at the start of a library-relative path ("teams" in any
// case). A local team owns the folder of its name (of its id when it has no name) and every team
// folder one of its track references lies in. A team folder of the paths moves when a local team
// owns it that is none of the incoming teams whose references lie in it (teams are the same when
// their package keys are): every path in it goes to "<folder> (2)", "<folder> (3)" and so on, the
// first name that none of the paths uses and that either only those incoming teams own already
// (an earlier import of theirs) or no local team owns and folderInUse (a folder on disk) denies.
// Whether "teams/<folder>" or "Teams/<folder>" exists under the library root.
std::function<bool(const QString& folder)> kvoTeamFolderOnDisk(const QString& libraryRoot);

KvoIncomingFolderMoves kvoIncomingTeamFolderMoves(const KvoJson& incomingTeams, const QStringList& paths,
                                                  const KvoJson& localTeams,
                                                  const std::function<bool(const QString& folder)>& folderInUse);
