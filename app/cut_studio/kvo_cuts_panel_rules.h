#pragma once

// The decisions of the cuts panel, apart from its view: what may be switched, how the grid of cards
// is laid out, what each card shows and allows, the active cut's progress, the drag auto-scroll and
// where a cut dropped beside the cards lands. The host page and the remote page build the panel from
// the same rules.

#include "model/kvo_segment.h"
#include "widgets/kvo_layout_metrics.h"
#include <cstdint>

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class KvoTeam;

// A team whose main track is set (not blank after trimming) can have its cuts marked.
bool kvoCutsPanelCanMarkCuts(const KvoTeam* team);
// Reorder mode needs something to reorder: at least two cuts or two extra tracks.
bool kvoCutsPanelCanToggleReorder(const KvoTeam* team);
// The short panel: phone landscape, or a viewport lower than 560.
bool kvoCutsPanelCompact(KvoLayoutClass layoutClass, double viewportHeight);
// The extra-track section opens the grid for an extended music setup or a team with extra tracks.
bool kvoCutsPanelShowsExtraTracks(const KvoTeam* team);

// The grid of the body: padding 20 on each side, cards of at least 300 with gaps of 14, 1 to 6 per row.
struct KvoCutsPanelGrid {
    double contentWidth = 0; // the body's width less the padding, at least 0
    int columns = 1;
    double cardWidth = 0;
};
KvoCutsPanelGrid kvoCutsPanelGrid(double bodyWidth);

// The card's title: the name as stored when it is not blank, else "Cut <n>" (the same in English).
QString kvoCutCardTitle(const KvoSegment& cut, int index);
// The name the range picker shows: the trimmed name, else "Cut <n>".
QString kvoCutDisplayName(const KvoSegment& cut, int index);
// Where the number badge and the locate button seek: the start (0 when unset) in whole ms, rounded.
std::int64_t kvoCutSeekTarget(const KvoSegment& cut);

// Progress of the playing cut at the main-track position (read at millisecond resolution): 0 before
// the start, 1 at or past the end, 0 without both bounds or with the start not below the end.
double kvoActiveCutProgress(std::optional<double> start, std::optional<double> end, std::int64_t position);

// What the panel's state decides about one card.
struct KvoCutsPanelFlags {
    bool busy = false;
    bool reorderMode = false;
    bool cutMarkMode = false;
    std::optional<int> activeCutIndex{};
    std::optional<double> activeCutStart{};
    std::optional<double> activeCutEnd{};
    std::int64_t position = 0;
};

struct KvoCutCardInputs {
    bool active = false;
    double progress = 0;
    std::optional<int> number{}; // shown in cut-marking mode, where it seeks
    QString title;
    QString startText;
    QString endText;
    bool dimmed = false;
    bool pauseEnabled = false;
    bool playEnabled = false;
    bool locateMode = true;
    bool locateEnabled = true;
    bool deleteEnabled = false;
    bool showDragHandle = false;

    bool operator==(const KvoCutCardInputs&) const = default;
};
KvoCutCardInputs kvoCutCardInputs(const KvoSegment& cut, int index, const KvoCutsPanelFlags& flags);

// The header's switches.
struct KvoCutsPanelHeader {
    bool modeTitleEnabled = false; // the "Cut Studio" title switches cut-marking mode
    bool reorderToggleEnabled = false;
    bool addEnabled = false;
    bool centrePill = true;
};
KvoCutsPanelHeader kvoCutsPanelHeader(const KvoTeam* team, bool busy, bool reorderMode, bool cutMarkMode,
                                      bool captureActive, bool portrait, double viewportWidth);

// Drag auto-scroll: the pixels per 16 ms tick for a pointer at y within a panel of height h; up to
// 18 within 120 px of either edge, negative towards the top, 0 elsewhere.
double kvoCutDragAutoScrollSpeed(double y, double height);
// Speeds of a smaller magnitude stop the auto-scroll.
inline constexpr double kvoCutDragAutoScrollMinSpeed = 0.2;
// One tick: the new offset, or none when the scrolling stops (speed too small, or an end reached).
std::optional<double> kvoCutDragAutoScrollStep(double offset, double delta, double minOffset,
                                               double maxOffset);

// Where a cut dropped beside every tile lands. `panel` is the panel's rectangle (none before it has a
// size); `cards` are the laid-out cards on screen, in the order their keys were made. A point more
// than 32 outside the panel finds none; a card grown by 8 (left and top edges in, right and bottom
// out) wins at once; else the card with the nearest centre, the first winning ties.
std::optional<int> kvoCutIndexAtPoint(std::optional<QPointF> point, std::optional<QRectF> panel,
                                      const std::vector<std::pair<int, QRectF>>& cards);
