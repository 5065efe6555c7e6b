#pragma once

#include "model/kvo_team.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

// The stage's team sheet, shown without blocking: it completes with the chosen team's id, or with
// none when it was dismissed. Its opener re-reads the teams when the answer arrives. Tests answer
// with fakes.
class KvoCompetitionSheets {
public:
    virtual ~KvoCompetitionSheets() = default;
    virtual QCoro::Task<std::optional<QString>> chooseTeam(QList<KvoTeam> teams,
                                                           std::optional<QString> currentId) = 0;
};
