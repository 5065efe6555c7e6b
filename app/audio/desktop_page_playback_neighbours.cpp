// What playback calls of its neighbours whose page operations are built elsewhere: the analyzer
// bridge, the live cut capture, the extra-track played marks, the count track and the training
// specials. Until each lands, its operation here leaves everything as it is; the subsystem's
// own file then takes its place.
#include "main/desktop_page_state.h"

QCoro::Task<> KorvantoDesktopPageState::_finishCutCapture(std::optional<KvoMicros> endOverride,
                                                          bool pausePlayback) {
    Q_UNUSED(endOverride);
    Q_UNUSED(pausePlayback);
    co_return;
}

void KorvantoDesktopPageState::_markExtraTrackPlayedIfNeeded() {}

QCoro::Task<> KorvantoDesktopPageState::_handleCadenzoComplete() {
    co_return;
}

QCoro::Task<> KorvantoDesktopPageState::_handleHostSpecialComplete() {
    co_return;
}

QCoro::Task<bool> KorvantoDesktopPageState::_ensureCzTrackLoaded() {
    co_return false;
}
