#pragma once

#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "audio/kvo_waveform_cache.h"
#include "main/desktop_page_state.h"
#include "store/kvo_preferences.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include <QTemporaryDir>

#include <memory>

// A page on the given engine (and waveform cache), set up without the boot and without a keyboard
// handler, as every page benchmark builds it.
inline std::unique_ptr<KorvantoDesktopPageState> kvoBenchMakePage(KvoClock& clock, KvoPreferences& preferences,
                                                                  KvoRandom& random, KvoAudioEngine* engine,
                                                                  KvoWaveformCache* cache = nullptr) {
    auto page = std::make_unique<KorvantoDesktopPageState>(
        KorvantoDesktopPageDeps{.clock = clock,
                                .preferences = preferences,
                                .random = random,
                                .setClipboardText = [](const QString&) {},
                                .installKeyboardHandler = false,
                                .bootOnSetUp = false,
                                .audioEngine = engine,
                                .waveformCache = cache});
    page->setUp();
    return page;
}

// A page of this process on the real clock and a silent engine, with its data and profile folders in
// a temporary folder of its own, set up without the boot: the host the page benchmarks measure.
struct KvoBenchPage {
    KvoBenchPage() {
        qputenv("LOCALAPPDATA", (dir.path() + QStringLiteral("/local")).toUtf8());
        qputenv("USERPROFILE", (dir.path() + QStringLiteral("/profile")).toUtf8());
        engine = std::make_unique<KvoAudioEngine>(std::make_unique<KvoNullAudioOutput>());
        preferences = std::make_unique<KvoPreferences>(dir.path() + QStringLiteral("/kvo_preferences.json"));
        page = kvoBenchMakePage(clock, *preferences, random, engine.get());
    }
    ~KvoBenchPage() { page.reset(); }
    KvoBenchPage(const KvoBenchPage&) = delete;
    KvoBenchPage& operator=(const KvoBenchPage&) = delete;

    QTemporaryDir dir;
    KvoRealClock clock;
    KvoSystemRandom random;
    std::unique_ptr<KvoAudioEngine> engine;
    std::unique_ptr<KvoPreferences> preferences;
    std::unique_ptr<KorvantoDesktopPageState> page;
};
