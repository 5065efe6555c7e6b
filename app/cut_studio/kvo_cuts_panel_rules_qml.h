#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class KvoTeam;

// The team of a view map, with what the cuts panel reads of it (id, track, music setup, cuts,
// extra tracks); none for anything that is not a map.
std::optional<KvoTeam> kvoCutsPanelTeamOf(const QVariant& team);

// The cuts panel's rules for its view. Teams cross as the view maps of kvoTeamViewMap (null for no
// team; the remote builds the same maps), times as seconds for cuts and milliseconds for positions.
// Stateless: one per engine.
class KvoCutsPanelRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // { contentWidth, columns, cardWidth } of a body that wide.
    Q_INVOKABLE QVariantMap grid(double bodyWidth) const;
    // { modeTitleEnabled, reorderToggleEnabled, addEnabled, centrePill }.
    Q_INVOKABLE QVariantMap header(const QVariant& team, bool busy, bool reorderMode, bool cutMarkMode,
                                   bool captureActive, double viewportWidth, double viewportHeight) const;
    Q_INVOKABLE bool compact(double viewportWidth, double viewportHeight) const;
    Q_INVOKABLE bool showsExtraTracks(const QVariant& team) const;
    // The playing cut's progress at the position; start and end in seconds, null when unset.
    Q_INVOKABLE double activeProgress(const QVariant& start, const QVariant& end, double positionMs) const;
    // The track length the range picker gets: null below one microsecond.
    Q_INVOKABLE QVariant pickerDurationMs(double durationMs) const;
    // The placeholder card's title.
    Q_INVOKABLE QString placeholderTitle(bool english) const;
};
