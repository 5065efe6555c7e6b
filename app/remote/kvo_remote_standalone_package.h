#pragma once

#include "control_center/kvo_team_package_plan.h"
#include "control_center/kvo_team_package_reader.h"
#include "util/kvo_json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The standalone copy's team packages on the remote device: reading a downloaded package into the
// library folder and the standalone state, and packing the standalone state with the media it names
// for the upload. The blocking steps run on a worker; nothing here touches the preferences.

// The stored standalone state the import starts from: an empty map when the text is absent or
// blank; throws KvoStoreError when it is not a JSON object.
KvoJson kvoStandaloneStateForImport(const std::optional<QString>& text);

// What an import wrote and the new standalone state to store.
struct KvoStandaloneImport {
    int fileCount = 0; // media files written
    int teamCount = 0; // team objects in the package
    KvoJson state = KvoJson::object();
};

// Reads the package at zipPath within the limits: its state from studio_config.json (which wins
// over teams.json in any order), its safe whitelisted "library/" entries written into the library
// (all inflated beside first, then each moved over its old file in one step, so a failure leaves
// every library file as it was), and the new state (kvoReplaceStandaloneTeamState) with its
// references mapped to the written files. The package's teams arrive as at every other door: their
// markers beyond the lead limit of nowSeconds are brought back to it (kvoStateMapWithinLead), a
// team without id gets one from newTeamId and one without a name "Unbenannt". Throws
// KvoStoreError: "Teamdaten fehlen im Paket.", "Keine lesbaren Teams im Paket." or the reader's error.
KvoStandaloneImport kvoImportStandaloneTeamPackage(const QString& zipPath, const KvoJson& currentState,
                                                   const QString& remoteName, const QString& libraryRoot,
                                                   std::int64_t freeBytes, double nowSeconds,
                                                   const std::function<QString()>& newTeamId,
                                                   const KvoTeamPackageLimits& limits = {});

// Packs the reference under key when it is a safe library path with a whitelisted extension whose
// file lies inside the library: the value becomes that path and the path is mapped to the file
// once. "null", "None" and blanks are skipped; anything else is listed in missing, unchanged and once.
void kvoAttachStandaloneTrack(KvoJson& owner, const char* key, const QString& libraryRoot,
                              KvoTeamPackagePlan& plan);

// The plan of the upload: every team object of the state with its track, count track, extra
// tracks and programs attached, and a current id that names a packed team. Throws KvoStoreError
// "Keine Standalone-Teams gefunden." without team objects.
KvoTeamPackagePlan kvoPlanStandalonePackage(const KvoJson& state, const QString& libraryRoot);

// The manifest of the upload ("mirel-remote-standalone", "merge", "standalone", version 2).
KvoJson kvoStandalonePackageManifest(const KvoTeamPackagePlan& plan, const QString& exportedAt);

// What the packing wrote.
struct KvoStandalonePacked {
    int fileCount = 0;
    int teamCount = 0;
};

// Plans and writes the upload's ZIP at zipPath (manifest.json, studio_config.json, teams.json,
// then library/<path> per file, mode 0644).
KvoStandalonePacked kvoWriteStandalonePackage(const KvoJson& state, const QString& libraryRoot,
                                              const QString& zipPath, const QString& exportedAt);

// The x-korvanto-source value: the name without control characters, else "Standalone Remote".
QString kvoStandaloneSourceName(const QString& remoteName);

// "<n> Team" with an "s" unless n is 1, and " für Standalone geladen".
QString kvoStandaloneLoadedNotice(int teamCount);

// The upload question's text: the newer text with n (always " Teams"), else the difference text.
QString kvoStandaloneUploadQuestion(bool newer, int teamCount);
