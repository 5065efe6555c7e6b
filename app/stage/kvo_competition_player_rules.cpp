/*
 * Decides from a snapshot of inputs which stage controls are usable, and from a viewport which
 * layout and sizes apply. The functions keep no state, so a caller has to ask again after an input
 * changes. The control rules build on one another: main play asks whether playing is possible,
 * which asks for a track, which asks for a team. The layout is chosen first and then selects the
 * sizes.
 */
#include "kvo_competition_player_rules.h"

#include "widgets/kvo_layout_metrics.h"

#include <QTextBoundaryFinder>

#include <algorithm>

KvoCompetitionLayout kvoCompetitionLayout(const KvoViewport& viewport) {
    if (!viewport.isLandscape()) {
        return KvoCompetitionLayout::portrait;
    }
    return viewport.hasShortHeight() ? KvoCompetitionLayout::shortLandscape : KvoCompetitionLayout::landscape;
}

bool kvoCompetitionHasTrack(const KvoCompetitionPlayerInputs& in) {
    return in.hasTeam && !in.track.isEmpty();
}

bool kvoCompetitionHasExtraTracks(const KvoCompetitionPlayerInputs& in) {
    return in.hasTeam && in.extraTrackCount > 0;
}

bool kvoCompetitionCanPlay(const KvoCompetitionPlayerInputs& in) {
    // `playing` is also true while an extra track runs, so an extra track blocks the main one
    // here.
    return kvoCompetitionHasTrack(in) && in.trackReady && !in.otherPlaying && !in.playing;
}

bool kvoCompetitionMainPlaying(const KvoCompetitionPlayerInputs& in) {
    return in.playing && !in.activeExtraTrackId.has_value();
}

bool kvoCompetitionMainPlayEnabled(const KvoCompetitionPlayerInputs& in) {
    return kvoCompetitionCanPlay(in) && !kvoCompetitionMainPlaying(in);
}

bool kvoCompetitionCanReset(const KvoCompetitionPlayerInputs& in) {
    using namespace std::chrono_literals;
    return kvoCompetitionHasTrack(in) && !in.playing && in.position > 300'000us;
}

bool kvoCompetitionProgramSelectEnabled(const KvoCompetitionPlayerInputs& in) {
    return !in.playing && !in.locked;
}

KvoCompetitionViewMetrics kvoCompetitionViewMetrics(const KvoViewport& viewport, double bottomPadding) {
    KvoCompetitionViewMetrics m;
    m.layout = kvoCompetitionLayout(viewport);
    m.topInset = KvoLayoutMetrics::brimloTopInset(viewport);
    m.horizontalInset = KvoLayoutMetrics::brimloHorizontalInset(viewport);
    // Negative padding counts as 0. Portrait then keeps at least 16: a padding of 5 gives 16, one
    // of 34 stays 34.
    const double b = std::max(bottomPadding, 0.0);
    // Fields a case leaves out keep the struct's defaults: portrait has flex 0, and short
    // landscape has no maximum widths (-1).
    switch (m.layout) {
    case KvoCompetitionLayout::portrait:
        m.bottomInset = std::max(b, 16.0);
        m.panelPadding = 20;
        m.panelRadius = 28;
        m.timelineGap = 10;
        break;
    case KvoCompetitionLayout::landscape:
        m.bottomInset = KvoLayoutMetrics::brimloLandscapeBottomInset(viewport, b);
        m.panelPadding = 14;
        m.panelRadius = 24;
        m.leftFlex = 44;
        m.columnGap = 28;
        m.rightFlex = 56;
        m.rightMaxWidth = 900;
        m.extraTracksMaxWidth = 660;
        m.playGap = 16;
        m.timelineGap = 14;
        break;
    case KvoCompetitionLayout::shortLandscape:
        m.bottomInset = KvoLayoutMetrics::brimloLandscapeBottomInset(viewport, b);
        m.panelPadding = 10;
        m.panelRadius = 24;
        m.leftFlex = 50;
        m.columnGap = 18;
        m.rightFlex = 50;
        m.playGap = 6;
        m.timelineGap = 8;
        break;
    }
    return m;
}

qsizetype kvoGraphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so a positive result closes one cluster:
    // "ab" gives 1, 2, -1 and counts 2; empty text counts 0.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

QString kvoCompetitionTeamSelectText(bool hasTeam, const QString& name, bool english) {
    // A team whose name is empty gets the same text as no team.
    if (hasTeam && !name.isEmpty()) {
        return name;
    }
    return english ? QStringLiteral("No team selected") : QStringLiteral("Kein Team ausgewählt");
}

double kvoCompetitionTeamSelectFontSize(const QString& text, int maxLines) {
    const qsizetype n = kvoGraphemeCount(text);
    // Zero or negative maxLines also counts as one line; above 1 the two-line sizes apply, however
    // large the number.
    if (maxLines <= 1) {
        return n < 25 ? 30 : 24;
    }
    if (n < 25) {
        return 31;
    }
    return n < 35 ? 27 : 23;
}

qsizetype kvoCompetitionShownProgramIndex(const QList<QString>& programIds, const QString& activeProgramId) {
    if (programIds.isEmpty()) {
        return -1;
    }
    const qsizetype found = programIds.indexOf(activeProgramId);
    return found < 0 ? 0 : found;
}
