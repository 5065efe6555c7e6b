#pragma once

#include "kvo_remote_mirror.h"
#include "model/kvo_team.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

// The remote page's screen decisions: which body shows, the overlays and the bottom bar, the
// landscape row's widths, the library and clock sizes, and the inputs of the shared panels (player
// panel, cuts panel, stage view) made from the mirrored host state. Pure functions; times are
// milliseconds, cut bounds seconds.

enum class KvoRemoteBody { connect, brimlo, landscape, portrait };

// The connect view without a host, or while not connected and no teams are known; then the stage
// view while Brimlo is on; landscape only when wider than high.
KvoRemoteBody kvoRemoteBody(bool hasServer, bool connected, bool hasTeams, bool brimloActive, double width,
                            double height);
// "connect", "brimlo", "landscape", "portrait".
QString kvoRemoteBodyName(KvoRemoteBody body);
// The margin of the body inside the safe area: 12 in landscape, 10 otherwise.
double kvoRemoteBodyMargin(KvoRemoteBody body);
// Only while connected, and with a muted main or count track.
bool kvoRemoteShowsNoOutputOverlay(bool connected, int volMain, int volCz);
// Only in portrait, never over the stage view or the connect view.
bool kvoRemoteShowsBottomBar(KvoRemoteBody body);

// Upright the one panel fills the body: the player panel's display block takes the height its card
// has left. Side by side in landscape the panels keep their own heights.
bool kvoRemotePlayerFillsHeight(KvoRemoteBody body);

// The portrait panels in the bottom bar's order: library, player, cuts.
int kvoRemotePanelIndex(const QString& panel);
// The panel at a bottom-bar position; a position out of range keeps the player.
QString kvoRemotePanelAt(int index);

// The landscape row: library 90, cuts 170, player 140 (160 in deck split, where the library and
// its gap are left out), 8 px gaps.
struct KvoRemoteLandscapeRow {
    bool showsLibrary = true;
    double libraryX = 0;
    double libraryWidth = 0;
    double cutsX = 0;
    double cutsWidth = 0;
    double playerX = 0;
    double playerWidth = 0;

    bool operator==(const KvoRemoteLandscapeRow&) const = default;
};
inline constexpr double kvoRemoteLandscapeGap = 8;
KvoRemoteLandscapeRow kvoRemoteLandscapeRow(double width, bool deckSplit);

// The portrait library card is condensed on a phone or on a screen lower than 720.
bool kvoRemoteLibraryCondensed(double width, double height);
// The clock card's caption and clock sizes: lower than 620 9/28; condensed 10/34; else 12/60.
struct KvoRemoteClockSizes {
    int caption = 12;
    int clock = 60;
    bool operator==(const KvoRemoteClockSizes&) const = default;
};
KvoRemoteClockSizes kvoRemoteClockSizes(double viewportHeight, bool condensed);

// The status pill's long text.
QString kvoRemoteHostStatusText(bool connected, const QString& hostName);
// The connect view's "Zuletzt: <address>" line; empty when the trimmed address is empty.
QString kvoRemoteRecentServerText(const QString& addressText);
// The connect view's name line.
QString kvoRemoteConnectNameText(const QString& remoteName);

// What the player panel shows on the remote.
struct KvoRemotePlayerInputs {
    bool mainBusy = false;
    std::int64_t positionMs = 0;
    std::int64_t durationMs = 0;
    bool eightCountBadgeEnabled = true;
    bool seekable = false;
    bool pauseResetToggleEnabled = true;
    QString headerTooltip;
    // Why the host cannot play the main track, shown instead of the ready line; empty while it can
    // and while an extra track is on the deck. With it the play button is off.
    QString trackError;

    bool operator==(const KvoRemotePlayerInputs&) const = default;
};
KvoRemotePlayerInputs kvoRemotePlayerInputs(const KvoRemoteValues& values, const KvoRemotePositions& positions,
                                            bool deckSplit);

// What the cuts panel shows on the remote.
struct KvoRemoteCutsInputs {
    bool busy = false;
    bool canStartCapture = false;
    // The playing cut's bounds in seconds, only when its index lies inside the current list.
    std::optional<double> activeCutStart;
    std::optional<double> activeCutEnd;
    bool playing = false;
    bool pauseResetMode = false;
    // The extra tracks' pause-reset toggle is offered (never in deck split).
    bool pauseResetToggleOffered = true;

    bool operator==(const KvoRemoteCutsInputs&) const = default;
};
KvoRemoteCutsInputs kvoRemoteCutsInputs(const std::optional<KvoTeam>& team, const KvoRemoteValues& values,
                                        const KvoRemotePositions& positions, bool deckSplit);

// What the stage view shows on the remote (the rest comes straight from the mirror).
struct KvoRemoteStageInputs {
    bool playing = false;
    bool locked = false;
    bool otherPlaying = false;
    bool trackReady = false;

    bool operator==(const KvoRemoteStageInputs&) const = default;
};
KvoRemoteStageInputs kvoRemoteStageInputs(const std::optional<KvoTeam>& team, const KvoRemoteValues& values,
                                          const KvoRemotePositions& positions);

// The same for the views. Stateless: one per engine.
class KvoRemoteLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // kvoRemoteBodyName of kvoRemoteBody.
    Q_INVOKABLE QString body(bool hasServer, bool connected, bool hasTeams, bool brimloActive, double width,
                             double height) const;
    Q_INVOKABLE double bodyMargin(const QString& body) const {
        return body == QLatin1String("landscape") ? 12 : 10;
    }
    Q_INVOKABLE bool showsBottomBar(const QString& body) const { return body == QLatin1String("portrait"); }
    Q_INVOKABLE bool playerFillsHeight(const QString& body) const {
        return body == QLatin1String("portrait");
    }
    // { showsLibrary, libraryX, libraryWidth, cutsX, cutsWidth, playerX, playerWidth }.
    Q_INVOKABLE QVariantMap landscapeRow(double width, bool deckSplit) const;
    Q_INVOKABLE bool libraryCondensed(double width, double height) const {
        return kvoRemoteLibraryCondensed(width, height);
    }
    // { caption, clock }.
    Q_INVOKABLE QVariantMap clockSizes(double viewportHeight, bool condensed) const;
    Q_INVOKABLE QString recentServerText(const QString& addressText) const {
        return kvoRemoteRecentServerText(addressText);
    }
    Q_INVOKABLE QString connectNameText(const QString& remoteName) const {
        return kvoRemoteConnectNameText(remoteName);
    }
};
