#pragma once

#include "server/kvo_lan_address.h"
#include "sync/kvo_pellar_candidates.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class KvoAudioEngine;
class KvoAutostartBackend;
class KvoChannelHub;
class KvoClock;
class KvoPreferences;
class KvoRandom;
class KvoWaveformCache;

// What the page takes from outside, so tests can drive time, randomness and storage.
struct KorvantoDesktopPageDeps {
    KvoClock& clock;
    KvoPreferences& preferences;
    KvoRandom& random;
    // Puts a text on the clipboard; the system clipboard when empty.
    std::function<void(const QString&)> setClipboardText{};
    // The program's channels; the window channel "kvo/window" is one of them. Without a hub every
    // window call fails (and is logged).
    KvoChannelHub* channels = nullptr;
    // The user's autostart entry; without one autostart reads as off and cannot be switched on.
    KvoAutostartBackend* autostart = nullptr;
    // The running program's file; QCoreApplication::applicationFilePath() when empty.
    std::function<QString()> programFilePath{};
    // Whether the page listens to the application's key presses (the host's hardware keyboard).
    bool installKeyboardHandler = true;
    // Whether the set-up starts the boot (tests of single operations leave it off).
    bool bootOnSetUp = true;
    // The engine the four players play on; none: the page makes one on the default output.
    KvoAudioEngine* audioEngine = nullptr;
    // The waveform analyses; none: the application's one cache.
    KvoWaveformCache* waveformCache = nullptr;
    // Starts the power-off or restart command (program and argument list, never a shell) and
    // returns once it has started, or the error text when it could not start. Empty: the system's
    // own command through QProcess. Tests record the arguments here instead.
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)>
        runPowerCommand{};
    // ---- LAN discovery sources ----
    // The machine's interface addresses (Pellar's sweep and _detectLocalIpAddress); the system's
    // listing when empty. The addresses Pellar's sweep probes: none when empty (test programs); the
    // program passes kvoPellarProgramCandidates.
    KvoInterfaceAddressSource interfaceAddresses{};
    KvoPellarCandidateSource pellarCandidates{};
};
