#pragma once

#include "model/kvo_season_archive.h"
#include "model/kvo_team.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// The two labels the new-season dialog closes with, trimmed.
struct KvoSeasonChangeResult {
    QString archiveLabel{};
    QString newSeasonLabel{};
};

// Deletes one archive after its confirmation, shown over the given dialog; true when deleted.
using KvoSeasonArchiveDelete = std::function<QCoro::Task<bool>(KvoSeasonArchive archive, QObject* context)>;

// The season dialogs, shown without blocking. The page holds one; tests answer with fakes.
class KvoSeasonDialogs {
public:
    virtual ~KvoSeasonDialogs() = default;
    // "Neue Saison" with its confirmation word; none when cancelled.
    virtual QCoro::Task<std::optional<KvoSeasonChangeResult>>
    confirmNewSeason(KvoTeam team, QString initialArchiveLabel, QString initialNewSeasonLabel) = 0;
    // The team's history (entries newest first); a row's delete awaits deleteArchive. The entry to
    // restore, or none when closed.
    virtual QCoro::Task<std::optional<KvoSeasonArchive>>
    showHistory(KvoTeam team, QList<KvoSeasonArchive> entries, KvoSeasonArchiveDelete deleteArchive) = 0;
    // "<label> wieder hochladen?": true only for "Wieder hochladen".
    virtual QCoro::Task<bool> confirmRestore(KvoSeasonArchive archive) = 0;
    // "Saisonarchiv löschen?" over the context: true only for "Archiv löschen".
    virtual QCoro::Task<bool> confirmDelete(KvoSeasonArchive archive, QObject* context) = 0;
};
