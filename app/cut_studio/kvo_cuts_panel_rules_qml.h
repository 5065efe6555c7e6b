#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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
    Q_INVOKABLE bool canMarkCuts(const QVariant& team) const;
    Q_INVOKABLE bool showsExtraTracks(const QVariant& team) const;
    // One map per cut with the card's inputs that do not follow the position: title, startText,
    // endText, number (null outside cut-marking mode), dimmed, pauseEnabled, playEnabled,
    // locateMode, locateEnabled, deleteEnabled, showDragHandle, seekMs, displayName.
    Q_INVOKABLE QVariantList cards(const QVariant& team, bool busy, bool reorderMode, bool cutMarkMode) const;
    // The playing cut's progress at the position; start and end in seconds, null when unset.
    Q_INVOKABLE double activeProgress(const QVariant& start, const QVariant& end, double positionMs) const;
    // The track length the range picker gets: null below one microsecond.
    Q_INVOKABLE QVariant pickerDurationMs(double durationMs) const;
    // The placeholder card's title.
    Q_INVOKABLE QString placeholderTitle(bool english) const;
};
