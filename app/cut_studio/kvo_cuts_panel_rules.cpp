/*
 * Pure functions from the panel's values to what it shows; nothing is kept between calls. The card
 * inputs build on the title and progress rules and the header on the team rules, while the
 * pointer's speed becomes the delta of each auto-scroll step. A null team is accepted and switches
 * off what needs a team. Cut bounds are real seconds, but positions and seek targets are whole
 * microseconds.
 */
#include "kvo_cuts_panel_rules.h"

#include "model/kvo_team.h"
#include "widgets/kvo_time_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double gridPadding = 20;
constexpr double gridGap = 14;
constexpr double minCardWidth = 300;
constexpr int maxColumns = 6;
constexpr double autoScrollEdge = 120;
constexpr double autoScrollMaxSpeed = 18;
constexpr double dropPanelMargin = 32;
constexpr double dropCardMargin = 8;

QString numberedCut(int index) {
    return QStringLiteral("Cut ") + QString::number(index + 1);
}

// Grown by `margin` on every side; the left and top edges belong to it, the right and bottom do not.
bool containsHalfOpen(const QRectF& rect, const QPointF& point, double margin) {
    // Cards 14 apart overlap once grown by 8: with one ending at 300 and the next starting at 314,
    // x from 306 to below 308 lies in both, and the caller's order decides.
    return point.x() >= rect.left() - margin && point.x() < rect.right() + margin &&
           point.y() >= rect.top() - margin && point.y() < rect.bottom() + margin;
}

} // namespace

bool kvoCutsPanelCanMarkCuts(const KvoTeam* team) {
    return team && !team->track().trimmed().isEmpty();
}

bool kvoCutsPanelCanToggleReorder(const KvoTeam* team) {
    return team && (team->segments().size() >= 2 || team->extraTracks().size() >= 2);
}

bool kvoCutsPanelCompact(KvoLayoutClass layoutClass, double viewportHeight) {
    return layoutClass == KvoLayoutClass::phoneLandscape || viewportHeight < 560;
}

bool kvoCutsPanelShowsExtraTracks(const KvoTeam* team) {
    return team && (team->musicSetup() == QLatin1String("extended") || !team->extraTracks().empty());
}

KvoCutsPanelGrid kvoCutsPanelGrid(double bodyWidth) {
    KvoCutsPanelGrid grid;
    grid.contentWidth = std::max(0.0, bodyWidth - 2 * gridPadding);
    // n cards need n * 300 + (n - 1) * 14, so one gap is added before dividing. A body of 1000
    // leaves 960: 974 / 314 gives 3 columns of about 310.7. A body of 200 still gets one column,
    // and its card shrinks to 160.
    const double fitting = std::floor((grid.contentWidth + gridGap) / (minCardWidth + gridGap));
    grid.columns = static_cast<int>(std::clamp(fitting, 1.0, static_cast<double>(maxColumns)));
    grid.cardWidth = std::max(0.0, (grid.contentWidth - (grid.columns - 1) * gridGap) / grid.columns);
    return grid;
}

QString kvoCutCardTitle(const KvoSegment& cut, int index) {
    return cut.name().trimmed().isEmpty() ? numberedCut(index) : cut.name();
}

QString kvoCutDisplayName(const KvoSegment& cut, int index) {
    const QString trimmed = cut.name().trimmed();
    return trimmed.isEmpty() ? numberedCut(index) : trimmed;
}

std::int64_t kvoCutSeekTarget(const KvoSegment& cut) {
    const double millis = std::round(cut.start().value_or(0.0) * 1000.0);
    // Clamping would let NaN through, and converting it to an integer is undefined, so this test
    // comes first.
    if (!std::isfinite(millis)) {
        return 0;
    }
    // Far beyond any track; the clamp keeps the conversion defined.
    constexpr double limit = 9e12;
    // The result is in microseconds: a start of 12.3456 s rounds to 12346 ms and returns 12346000.
    return static_cast<std::int64_t>(std::clamp(millis, -limit, limit)) * 1000;
}

double kvoActiveCutProgress(std::optional<double> start, std::optional<double> end, std::int64_t position) {
    // Written as a negated "less than" so that a NaN bound also ends here.
    if (!start || !end || !(*start < *end)) {
        return 0;
    }
    // The integer division drops the part below a millisecond: with bounds 10 and 20, position
    // 12500900 reads as 12.5 s and gives 0.25.
    const double seconds = static_cast<double>(position / 1000) / 1000.0;
    if (seconds < *start) {
        return 0;
    }
    if (seconds >= *end) {
        return 1;
    }
    return std::clamp((seconds - *start) / (*end - *start), 0.0, 1.0);
}

KvoCutCardInputs kvoCutCardInputs(const KvoSegment& cut, int index, const KvoCutsPanelFlags& flags) {
    KvoCutCardInputs card;
    // An unset active index equals no index, so then no card is active.
    card.active = flags.activeCutIndex == index;
    card.progress = flags.reorderMode || !card.active
                        ? 0.0
                        : kvoActiveCutProgress(flags.activeCutStart, flags.activeCutEnd, flags.position);
    if (flags.cutMarkMode) {
        card.number = index + 1;
    }
    card.title = kvoCutCardTitle(cut, index);
    card.startText = kvo::_formatSeconds(cut.start());
    card.endText = kvo::_formatSeconds(cut.end());
    card.dimmed = flags.busy || flags.reorderMode;
    card.pauseEnabled = flags.busy && !flags.reorderMode;
    card.playEnabled = !flags.busy && !flags.reorderMode;
    card.locateMode = !flags.reorderMode;
    card.locateEnabled = !flags.busy;
    card.deleteEnabled = flags.reorderMode && !flags.busy;
    card.showDragHandle = flags.reorderMode;
    return card;
}

KvoCutsPanelHeader kvoCutsPanelHeader(const KvoTeam* team, bool busy, bool reorderMode, bool cutMarkMode,
                                      bool captureActive, bool portrait, double viewportWidth) {
    KvoCutsPanelHeader header;
    // A mode that is already on keeps its switch enabled even when the team no longer qualifies,
    // so it can still be left; the same holds for reordering below.
    header.modeTitleEnabled = !captureActive && (cutMarkMode || kvoCutsPanelCanMarkCuts(team));
    header.reorderToggleEnabled = !busy && (reorderMode || kvoCutsPanelCanToggleReorder(team));
    header.addEnabled = !busy && team != nullptr;
    header.centrePill = !(portrait && viewportWidth < 520);
    return header;
}

double kvoCutDragAutoScrollSpeed(double y, double height) {
    // At y 60 this gives -9, and above the panel it stays at -18. The top is tested first, so in a
    // panel lower than 240, where both edge zones overlap, the overlap scrolls up.
    if (y < autoScrollEdge) {
        return -autoScrollMaxSpeed * (1.0 - std::clamp(y / autoScrollEdge, 0.0, 1.0));
    }
    if (y > height - autoScrollEdge) {
        return autoScrollMaxSpeed * (1.0 - std::clamp((height - y) / autoScrollEdge, 0.0, 1.0));
    }
    return 0;
}

std::optional<double> kvoCutDragAutoScrollStep(double offset, double delta, double minOffset,
                                               double maxOffset) {
    if (!(std::abs(delta) >= kvoCutDragAutoScrollMinSpeed)) {
        return std::nullopt;
    }
    // The inner maximum keeps the bounds in order, which std::clamp requires. From offset 395 with
    // delta 9 and an end at 400 the step returns 400, and the next one returns none.
    const double target = std::clamp(offset + delta, minOffset, std::max(minOffset, maxOffset));
    if (target == offset) {
        return std::nullopt;
    }
    return target;
}

std::optional<int> kvoCutIndexAtPoint(std::optional<QPointF> point, std::optional<QRectF> panel,
                                      const std::vector<std::pair<int, QRectF>>& cards) {
    if (!point) {
        return std::nullopt;
    }
    if (panel && !containsHalfOpen(*panel, *point, dropPanelMargin)) {
        return std::nullopt;
    }
    std::optional<int> nearest;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const auto& [index, rect] : cards) {
        if (containsHalfOpen(rect, *point, dropCardMargin)) {
            return index;
        }
        const QPointF offset = rect.center() - *point;
        const double distance = std::hypot(offset.x(), offset.y());
        // Strictly less, so the earlier card keeps a tie; without any cards the result stays
        // empty.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = index;
        }
    }
    return nearest;
}
