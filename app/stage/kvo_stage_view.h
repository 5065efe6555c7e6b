#pragma once

// Whether this program has the Brimlo stage view. Without it the start view "Brimlo" opens the
// training screen instead (the page logs why), since the stage mode would have nothing to show and
// no way back.
inline constexpr bool kvoStageViewBuilt = false;
