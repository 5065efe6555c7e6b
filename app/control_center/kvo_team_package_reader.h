#pragma once

#include "kvo_zip_archive.h"
#include "util/kvo_free_space.h"
#include "util/kvo_json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The limits a package must keep before anything of it is written.
struct KvoTeamPackageLimits {
    std::int64_t maxEntries = 20'000;
    std::int64_t maxMediaBytes = std::int64_t{8} << 30;  // declared total of the taken media
    std::int64_t maxJsonBytes = std::int64_t{64} << 20;  // one state or team list entry
    std::int64_t reserveBytes = kvoDiskReserveBytes; // left free on the library's disk
};

// A taken media entry and the library-relative path it is written to.
struct KvoTeamPackageMedia {
    KvoZipEntryInfo entry{};
    QString path{};
};

// What the reader takes from a package.
struct KvoTeamPackageContents {
    KvoJson state = KvoJson::object(); // the imported state ("teams" is a list)
    KvoJson teams = KvoJson::array();  // the package teams (objects only)
    QList<KvoTeamPackageMedia> media{};
    std::int64_t mediaBytes = 0;
    QStringList skipped{}; // names of library entries that were not taken
};

// What an import took over: the package teams and the media files written.
struct KvoTeamImportCounts {
    int teamCount = 0;
    int fileCount = 0;
    QStringList teamIds{}; // the ids the package teams are stored under
};

// Parses a JSON entry within the JSON cap; fails for invalid UTF-8 or JSON.
KvoJson kvoReadZipJsonEntry(KvoZipReader& reader, const KvoZipEntryInfo& entry,
                            const KvoTeamPackageLimits& limits);

// The media entries of an archive with a "library/" folder, as packages and season archives hold them.
struct KvoLibraryArchiveMedia {
    QList<KvoTeamPackageMedia> media{};
    std::int64_t mediaBytes = 0;
    QStringList skipped{}; // names of library entries that were not taken
};

// Takes every "library/" entry whose path is safe and whitelisted and hands every other file entry
// (its name with "/" separators) to document. Fails beyond the entry or media caps, or when the
// media would not leave the reserve free on the library's disk.
KvoLibraryArchiveMedia
kvoScanLibraryArchive(KvoZipReader& reader, const KvoTeamPackageLimits& limits, std::int64_t freeBytes,
                      const std::function<void(const QString& name, const KvoZipEntryInfo& entry)>& document);

// A package's state document and its media entries.
struct KvoPackageStateAndMedia {
    KvoJson state;
    KvoLibraryArchiveMedia media;
};

// Reads the state (studio_config.json, else the teams.json list, in any entry order) and picks the
// media entries; fails with missingTeams when the state has no team list.
KvoPackageStateAndMedia kvoReadPackageStateAndMedia(KvoZipReader& reader, const KvoTeamPackageLimits& limits,
                                                    std::int64_t freeBytes, const QString& missingTeams);

// Reads the state and team list entries and picks the media entries. Fails (KvoStoreError or
// "Teamdaten fehlen im ZIP") for a damaged archive, bad JSON, missing teams or a package beyond
// the limits; freeBytes is the free space of the library's disk. The teams get ids of their own
// against libraryIds, the ids of the library's teams (kvoGivePackageTeamsIds).
KvoTeamPackageContents kvoReadTeamPackage(KvoZipReader& reader, const KvoTeamPackageLimits& limits,
                                          std::int64_t freeBytes, const QStringList& libraryIds = {});

// What the extraction does with a library file that is already where a media entry belongs.
enum class KvoLibraryFileClash {
    Replace,   // the entry replaces it (the user was shown that files are replaced and agreed)
    KeepOther, // a file of other content stays as it is and the entry goes under a free name beside
               // it (kvoUniqueFileInDirectory); a file with the same bytes is taken as it is
};

// What the extraction put into the library.
struct KvoExtractedMedia {
    // Entries now in the library: written, or (KeepOther) already there with the same bytes.
    int fileCount = 0;
    // Library-relative path of an entry -> the free name it went to instead (KeepOther only).
    QMap<QString, QString> movedTo{};
};

// Writes the taken media into the library: each entry is inflated into a staging folder inside
// the library root, counted and checked; only when all are whole are they moved into place. On
// any failure the staging folder is removed and the library is left as it was. A target whose real
// path would leave the library root is refused. progress gets the bytes of every written chunk.
KvoExtractedMedia kvoExtractTeamPackageMedia(KvoZipReader& reader, const QList<KvoTeamPackageMedia>& media,
                                             const QString& libraryRoot,
                                             const std::function<void(std::int64_t)>& progress = {},
                                             KvoLibraryFileClash clash = KvoLibraryFileClash::Replace);
