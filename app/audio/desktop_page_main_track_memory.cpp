// The main-track memory: decoded main tracks held for instant starts.
#include "main/desktop_page_state.h"

void KorvantoDesktopPageState::_clearMainTrackMemory() {
    // The running warm-up, its pause and its completion stay; the new generation drops its results.
    _mainTrackMemoryGeneration += 1;
    _mainTrackMemory.clear();
    _mainTrackMemoryLoads.clear();
    _mainTrackWarmupRerun = false;
    _mainTrackWarmupSignature.clear();
}
