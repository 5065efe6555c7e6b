#pragma once

#include "kvo_team_drafts.h"
#include "model/kvo_team.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

// What the create dialog hands back.
struct KvoTeamCreateResult {
    QString name{};     // trimmed
    QString club{};     // trimmed
    QString category{}; // trimmed
    QString musicSetup = QStringLiteral("compact");
    QList<KvoExtraTrackDraft> extraTracks{}; // every draft, blank and unpicked ones included
    QString trackPath{};                     // the picked main track, never empty
};

// What the edit dialog hands back.
struct KvoTeamEditResult {
    QString name{}; // trimmed, not empty
    QString category{};
    QString club{};
    QString musicSetup = QStringLiteral("compact");
    QList<KvoExtraTrackDraft> extraTracks{};
    QList<KvoMainProgramDraft> mainPrograms{}; // only the configured ones
};

// What the edit dialog opens with.
struct KvoTeamEditRequest {
    KvoTeam team{};
    QString hostUrl{};
    int archiveCount = 0;
    std::function<void()> onNewSeason{};    // starts a new season for the team
    std::function<void()> onShowArchives{}; // shows the team's season history
};

// The three team dialogs, shown without blocking: each completes with its result, or with none
// when it was dismissed. The page holds one of these; tests answer with fakes.
class KvoTeamDialogs {
public:
    virtual ~KvoTeamDialogs() = default;
    // teamCount: the teams the library holds now; where it takes no new one the dialog says so
    // and creates nothing.
    virtual QCoro::Task<std::optional<KvoTeamCreateResult>> createTeam(qsizetype teamCount) = 0;
    virtual QCoro::Task<std::optional<KvoTeamEditResult>> editTeam(KvoTeamEditRequest request) = 0;
    // True to delete, false for cancel, none when dismissed.
    virtual QCoro::Task<std::optional<bool>> confirmDelete(KvoTeam team) = 0;
};
