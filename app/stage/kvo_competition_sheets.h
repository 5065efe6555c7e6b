#pragma once

#include "model/kvo_team.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

// The stage's team sheet and its exit question, shown without blocking. The team sheet completes
// with the chosen team's id, or with none when it was dismissed; its opener re-reads the teams when
// the answer arrives. Tests answer with fakes.
class KvoCompetitionSheets {
public:
    virtual ~KvoCompetitionSheets() = default;
    virtual QCoro::Task<std::optional<QString>> chooseTeam(QList<KvoTeam> teams,
                                                           std::optional<QString> currentId) = 0;
    // "Brimlo verlassen?" (texts after whether the main track plays): true to leave, false to stay,
    // none when dismissed or when the dialog cannot be shown.
    virtual QCoro::Task<std::optional<bool>> confirmExit(bool mainPlaying) = 0;
};
