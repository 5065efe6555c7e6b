#pragma once

#include "kvo_team_package_rules.h"

#include <qcorotask.h>

#include <optional>

// The import preview "Team-Paket importieren?", shown without blocking: true for "Importieren",
// false for "Abbrechen", none when it was closed otherwise. The page holds one; tests answer with
// fakes.
class KvoTeamPackageDialogs {
public:
    virtual ~KvoTeamPackageDialogs() = default;
    virtual QCoro::Task<std::optional<bool>> confirmImport(KvoTeamImportPreview preview) = 0;
};
