#pragma once

#include "stage/kvo_brimlo_mode.h"

#include <memory>

class KorvantoDesktopPageState;
class KvoCompetitionSheets;

// The stage mode with the page as its host. The page makes it at construction.
std::unique_ptr<KvoBrimloMode> kvoMakeDesktopPageBrimlo(KorvantoDesktopPageState& page);
// The exit question and the team sheet of a mode made above; without them (the default) both
// end as if dismissed. Not owned.
void kvoSetDesktopPageBrimloSheets(KvoBrimloMode& mode, KvoCompetitionSheets* sheets);
