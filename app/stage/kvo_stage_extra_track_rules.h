#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// The decisions of the stage's extra-track section: its sizes per layout, what each row shows and
// which of its buttons may be pressed.

enum class KvoStageExtraTrackLayout { portrait, landscape, shortLandscape };

struct KvoStageExtraTrackMetrics {
    double rowHeight = 0;
    double rowGap = 0;
    double padding = 0;
    double headerHeight = 0;
    double headerGap = 0;
    double buttonHeight = 0;
    double fadeWidth = 0;
    double playWidth = 0;
    double nameFont = 0;
    double titleFont = 0;
    double buttonGap = 0; // before each button of a row
    double frameRadius = 0;
};

// Built by the portrait layout: portrait; else landscape, short when the viewport is below 520 high.
KvoStageExtraTrackLayout kvoStageExtraTrackLayout(bool landscape, bool shortHeight);
KvoStageExtraTrackMetrics kvoStageExtraTrackMetrics(KvoStageExtraTrackLayout layout);
// The frame shows at most three rows, further rows scroll; no tracks take no space.
double kvoStageExtraTrackSectionHeight(KvoStageExtraTrackLayout layout, qsizetype trackCount);
// The rows the frame shows when its column leaves it only `room` of height (a phone held sideways,
// where the team and program cards sit above it): as many whole rows as fit, at most three, but
// always one; the others scroll. No tracks show none.
qsizetype kvoStageExtraTrackShownRows(KvoStageExtraTrackLayout layout, qsizetype trackCount, double room);
// The frame's height for that many shown rows.
double kvoStageExtraTrackFrameHeight(KvoStageExtraTrackLayout layout, qsizetype shownRows);

struct KvoStageExtraTrackRow {
    QString id;
    QString name; // as shown
    bool active = false;
    bool activePlaying = false;
    bool playingElsewhere = false;
    bool played = false;
    bool showsPlayedBadge = false; // badge and sky tint
    double progress = 0;           // 0..1, on the active row only
    double progressOpacity = 0;    // 0.34 playing, 0.22 paused, on the active row only
    bool playEnabled = false;
    bool fadeEnabled = false;
};

struct KvoStageExtraTrackInputs {
    std::optional<QString> activeExtraTrackId;
    bool playing = false;
    std::chrono::microseconds extraPosition{0};
    std::chrono::microseconds extraDuration{0};
    bool blocked = false;
    QSet<QString> playedExtraTracks;
    bool hasPlayHandler = false;
    bool hasFadeHandler = false;
    bool english = false;
};

struct KvoStageExtraTrackEntry {
    QString id;
    QString name;
};

// Position / duration in whole milliseconds, clamped to 0..1; 0 without a duration.
double kvoStageExtraTrackActiveProgress(std::chrono::microseconds position,
                                        std::chrono::microseconds duration);
QList<KvoStageExtraTrackRow> kvoStageExtraTrackRows(const QList<KvoStageExtraTrackEntry>& tracks,
                                                    const KvoStageExtraTrackInputs& inputs);

// A name trimmed; a blank one reads "Einspieler" / "Extra track".
QString kvoStageExtraTrackName(const QString& name, bool english);
QString kvoStageExtraTracksTitle(bool english);
// "Ausbl. 3s" / "Fade 3s".
QString kvoStageExtraTracksFadeLabel(int fadeOutSeconds, bool english);

// The section's rules for the views. Tracks cross as maps with id and name; times as milliseconds.
class KvoStageExtraTrackRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The sizes of a layout as a map of the metrics' names.
    Q_INVOKABLE QVariantMap metrics(bool landscape, bool shortHeight) const;
    // Within `room` (Infinity: three rows at most).
    Q_INVOKABLE double sectionHeight(int trackCount, bool landscape, bool shortHeight, double room) const;
    Q_INVOKABLE int shownRows(int trackCount, bool landscape, bool shortHeight, double room) const;
    // One map per track with the row's fields (id, name, active, activePlaying, playingElsewhere,
    // played, showsPlayedBadge, progress, progressOpacity, playEnabled, fadeEnabled).
    Q_INVOKABLE QVariantList rows(const QVariantList& tracks, const QVariant& activeExtraTrackId,
                                  bool playing, double extraPositionMs, double extraDurationMs, bool blocked,
                                  const QVariantList& playedExtraTracks, bool hasPlayHandler,
                                  bool hasFadeHandler, bool english) const;
    Q_INVOKABLE QString title(bool english) const { return kvoStageExtraTracksTitle(english); }
    Q_INVOKABLE QString fadeLabel(int fadeOutSeconds, bool english) const {
        return kvoStageExtraTracksFadeLabel(fadeOutSeconds, english);
    }
    Q_INVOKABLE QString fadeButtonText(bool english) const;
    Q_INVOKABLE QString playedBadgeText(bool english) const;
};
