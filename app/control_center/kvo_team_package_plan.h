#pragma once

#include "kvo_zip_archive.h"
#include "util/kvo_json.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What a writer packs: the state with the exported teams, their references rewritten to package
// paths, and the media map (package path -> file) in the order of first collection.
struct KvoTeamPackagePlan {
    KvoJson state = KvoJson::object();
    KvoJson teams = KvoJson::array();
    QStringList mediaPaths{};             // package paths in order
    QHash<QString, QString> mediaFiles{}; // package path -> file
    QStringList missing{};                // each reference without its file, once
    std::int64_t mediaBytes = 0;
    bool selection = false; // ids were given

    int teamCount() const { return static_cast<int>(teams.size()); }
    int fileCount() const { return static_cast<int>(mediaPaths.size()); }
};

// A package built for one answer of the server: the open file (removed when its last holder lets it
// go), the size of the media map and the number of teams.
struct KvoBuiltTeamPackage {
    std::shared_ptr<QFile> file{};
    int fileCount = 0;
    int teamCount = 0;
};

// Resolves a trimmed track reference to an existing file, or none.
using KvoTrackResolver = std::function<std::optional<QString>(const QString&)>;

// Selects the teams of the state payload (every team without ids, else those whose id is among the
// trimmed ids), adjusts "currentId" and collects their media.
KvoTeamPackagePlan kvoPlanTeamPackage(const KvoJson& payload, const QStringList& teamIds,
                                      const KvoTrackResolver& resolve);

// The manifest; exportedAt is the local ISO time of the export.
KvoJson kvoTeamPackageManifest(const KvoTeamPackagePlan& plan, const QString& exportedAt);

// The archive's entries in their order: the three documents, then one per whitelisted media file.
QList<KvoZipWriteEntry> kvoTeamPackageEntries(const KvoTeamPackagePlan& plan, const QString& exportedAt);

// The export file's name for the local time stamp YYYYMMDD_HHMMSS: "Korvanto_Team_<name>_" when ids
// were given (even an empty set) and one team is exported, else "Korvanto_Teams_".
QString kvoTeamPackageFileName(const KvoTeamPackagePlan& plan, bool idsGiven, const QString& stamp);
