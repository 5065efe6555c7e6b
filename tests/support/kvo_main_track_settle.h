#pragma once

// Ends a page's main-track warm-up before the page goes: the stop a start of playback makes, then
// the pass and every read into memory to their ends (the read of the current track goes on after
// the stop). Waits for their completions on the event loop.
#include "audio/kvo_host_playback.h"
#include "kvo_host_playback_probe.h"
#include "kvo_task_wait.h"
#include "main/desktop_page_state.h"

#include <memory>

namespace kvo_test_detail {

inline QCoro::Task<> mainTrackWarmupEnded(KvoHostPlayback& playback) {
    co_await playback._stopMainTrackWarmupForPlayback();
    for (;;) {
        std::shared_ptr<KvoCompletion> next = kvoPlaybackProbe(playback)._mainTrackWarmupCompleter;
        if (!next) {
            for (const auto& entry : kvoPlaybackProbe(playback)._mainTrackMemoryLoads.entries()) {
                if (!entry.second->done->isDone()) {
                    next = entry.second->done;
                    break;
                }
            }
        }
        if (!next) {
            co_return;
        }
        auto waiting = KvoCompletion::wait(std::move(next));
        co_await waiting;
    }
}

} // namespace kvo_test_detail

inline void kvoSettleMainTrackWarmup(KvoHostPlayback& playback) {
    kvoWait(kvo_test_detail::mainTrackWarmupEnded(playback));
}

inline void kvoSettleMainTrackWarmup(KorvantoDesktopPageState& page) {
    kvoSettleMainTrackWarmup(page.hostPlayback());
}
