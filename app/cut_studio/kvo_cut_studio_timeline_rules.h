#pragma once

#include "model/kvo_eight_count_anchors.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

// The texts and sizes of the timeline's header and footer controls (German only). Times are
// microseconds here and milliseconds in the views.

// The zoom pill's window label: whole seconds, rounded, and " s" (26.667 s gives "27 s").
QString kvoTimelineZoomWindowLabel(std::int64_t window);

// The caption of the eight-count pill. With its own "1" button: "8ER" without anchors (nothing in
// compact), "n× · NOCH 1" without an estimate, "n× · 3,75 s" with one; without the button:
// "n× 1" or "n× 1 · 3,75 s", and nothing without anchors. The estimate has two decimals and a comma.
QString kvoEightCountPillCaption(const KvoAnchorList& anchors, bool compact, bool showMarkButton);

// The footer's control row is laid out compact for a compact timeline or below 720 px.
bool kvoTimelineControlRowCompact(bool compact, double rowWidth);

// The volume bar's width: in a compact row 150 px from 500 px, 76 px from 380 px, else 64 px; in a
// normal row 24 % of the row clamped to 190..280 px.
double kvoTimelineVolumeBarWidth(bool compactRow, double rowWidth);

// The rules for the views. Stateless: one per engine.
class KvoCutStudioTimelineRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString zoomWindowLabel(double windowMs) const;
    Q_INVOKABLE QString eightCountCaption(const QVariantList& anchorsMs, bool compact,
                                          bool showMarkButton) const;
    Q_INVOKABLE bool controlRowCompact(bool compact, double rowWidth) const;
    Q_INVOKABLE double volumeBarWidth(bool compactRow, double rowWidth) const;
};
