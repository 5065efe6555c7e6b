#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

// The decisions of the cuts panel's reorder tiles and of its extra-track section. Times are whole
// milliseconds.

// A reorder tile takes a dropped item only from its own list (cut and extra-track tiles drag
// under different keys) and only with another index than its own.
bool kvoReorderDropAccepted(const QString& sourceList, int sourceIndex, const QString& targetList,
                            int targetIndex);

// The extra-track tiles in a width: floor((width + 12) / 272) per row, 1 to 4, each
// (width - (n - 1) * 12) / n wide, 12 apart.
struct KvoExtraTrackTileRow {
    int perRow = 1;
    double tileWidth = 0;

    bool operator==(const KvoExtraTrackTileRow&) const = default;
};
KvoExtraTrackTileRow kvoExtraTrackTileRow(double width);

// A tile is dragged only in reorder mode with at least two tracks.
bool kvoExtraTrackTileDraggable(bool reorderMode, int trackCount);
// The card's progress fill: position / duration of the active track while not reordering and with
// a duration of at least 1 ms, clamped to 0..1; else 0.
double kvoExtraTrackTileProgress(bool reorderMode, bool active, std::int64_t positionMs,
                                 std::int64_t durationMs);
// The card's title: the trimmed name, or "Einspieler" / "Extra track" when it is blank.
QString kvoExtraTrackCardTitle(const QString& name, bool english);

// The rules for the views. Stateless: one per engine.
class KvoCutStudioTileRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE bool dropAccepted(const QString& sourceList, int sourceIndex, const QString& targetList,
                                  int targetIndex) const;
    // {perRow, tileWidth}.
    Q_INVOKABLE QVariantMap extraTrackTileRow(double width) const;
    Q_INVOKABLE bool extraTrackTileDraggable(bool reorderMode, int trackCount) const;
    Q_INVOKABLE double extraTrackTileProgress(bool reorderMode, bool active, double positionMs,
                                              double durationMs) const;
    Q_INVOKABLE QString extraTrackCardTitle(const QString& name, bool english) const;
    // The section's texts in the language: title, showTooltip, hideTooltip, empty.
    Q_INVOKABLE QVariantMap extraTrackSectionTexts(bool english) const;
};
