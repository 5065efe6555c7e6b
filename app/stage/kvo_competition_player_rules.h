#pragma once

#include "widgets/kvo_viewport.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The decisions of the stage view: which of its controls may be used, which layout it takes and
// the sizes of that layout, and how the team name is set.

enum class KvoCompetitionLayout { portrait, landscape, shortLandscape };

// Landscape when wider than high; short when landscape and below 520 high; else portrait.
KvoCompetitionLayout kvoCompetitionLayout(const KvoViewport& viewport);

// What the view's getters read of its inputs.
struct KvoCompetitionPlayerInputs {
    bool hasTeam = false;
    QString track; // the team's track reference
    qsizetype extraTrackCount = 0;
    std::chrono::microseconds position{0};
    bool playing = false; // the main track or an extra track plays
    bool otherPlaying = false;
    bool locked = false;
    bool trackReady = false;
    std::optional<QString> activeExtraTrackId;
};

bool kvoCompetitionHasTrack(const KvoCompetitionPlayerInputs& in);
bool kvoCompetitionHasExtraTracks(const KvoCompetitionPlayerInputs& in);
bool kvoCompetitionCanPlay(const KvoCompetitionPlayerInputs& in);
// `playing` with no extra track active.
bool kvoCompetitionMainPlaying(const KvoCompetitionPlayerInputs& in);
bool kvoCompetitionMainPlayEnabled(const KvoCompetitionPlayerInputs& in);
// A track, nothing playing and the position strictly above 0.3 s.
bool kvoCompetitionCanReset(const KvoCompetitionPlayerInputs& in);
// The program drop-down offers its choice only while nothing plays and the view is not locked.
bool kvoCompetitionProgramSelectEnabled(const KvoCompetitionPlayerInputs& in);

// Sizes of one layout of the view. A maximum below 0 means none.
struct KvoCompetitionViewMetrics {
    KvoCompetitionLayout layout = KvoCompetitionLayout::portrait;
    double topInset = 0;
    double horizontalInset = 0;
    double bottomInset = 0;
    double panelPadding = 0;
    double panelRadius = 0;
    double leftFlex = 0; // the two columns of the landscape layouts
    double columnGap = 0;
    double rightFlex = 0;
    double rightMaxWidth = -1;
    double extraTracksMaxWidth = -1;
    double playGap = 0;     // between the play button and the timeline
    double timelineGap = 0; // between the timeline and the control row
};

// `bottomPadding` is the larger of the screen's two bottom insets (system and view padding).
KvoCompetitionViewMetrics kvoCompetitionViewMetrics(const KvoViewport& viewport, double bottomPadding);

// User-perceived characters (grapheme clusters): "é" as e and a combining accent counts once.
qsizetype kvoGraphemeCount(const QString& text);

// The team quick select's text: the name, or "Kein Team ausgewählt" / "No team selected".
QString kvoCompetitionTeamSelectText(bool hasTeam, const QString& name, bool english);
// One line: 30 below 25 characters, else 24. Two lines: 31 below 25, 27 below 35, else 23.
double kvoCompetitionTeamSelectFontSize(const QString& text, int maxLines);

// The index of the first program whose id is the active one, else 0; -1 without programs.
qsizetype kvoCompetitionShownProgramIndex(const QList<QString>& programIds, const QString& activeProgramId);
