// PLACEHOLDERS for the playback operations that the boot, the intro and the shortcuts call. The
// playback engine's page operations replace this file; until then nothing plays, so each of them
// has nothing to do.
#include "main/desktop_page_state.h"

QCoro::Task<> KorvantoDesktopPageState::_playMain() { co_return; }

QCoro::Task<> KorvantoDesktopPageState::_pausePlaybackGlobal() { co_return; }

QCoro::Task<> KorvantoDesktopPageState::_preloadCurrentTeamTracks() { co_return; }

QCoro::Task<> KorvantoDesktopPageState::_precacheCurrentTeamAudio() { co_return; }

void KorvantoDesktopPageState::_refreshSystemMusicVolume(bool announce) { Q_UNUSED(announce); }

QCoro::Task<> KorvantoDesktopPageState::_prepareCompetitionTrack() { co_return; }
