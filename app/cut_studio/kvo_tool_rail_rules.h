#pragma once

#include "model/kvo_eight_count_anchors.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

// The decisions of the cut studio's tool rail (CutCaptureToolRail with its capture and eight-count
// controls) and of the cuts panel's capture bar. The capture texts exist in German and English,
// the eight-count texts in German only. Times are microseconds unless named otherwise.

// A capture time as minutes and two-digit seconds after rounding to whole seconds (halves away
// from zero): 65.4 s gives "1:05", 64.5 s "1:05".
QString kvoFormatCaptureTime(std::int64_t micros);

// The estimated length of one eight in seconds with two decimals and a decimal comma ("3,52");
// none with fewer than two anchors.
std::optional<QString> kvoEightCountEstimateText(const KvoAnchorList& anchors);

// The rail body's left margin: 12 without a left safe inset, else the larger of inset + 2 and 14.
double kvoToolRailBodyLeftMargin(std::optional<double> leftSafeInset);
// The header's leading inset: none without a left safe inset, else half of it within 16..28.
std::optional<double> kvoToolRailHeaderLeadingInset(std::optional<double> leftSafeInset);
// The body (between header and clock card) shows the compact control when its width minus the
// left margin and 12 is below 150, or its height is below 300.
bool kvoToolRailBodyCompact(double bodyWidth, double bodyHeight, std::optional<double> leftSafeInset);

// The menu button's tooltip: "Audio-Synchronisierung · 150 ms".
QString kvoAudioSyncTooltip(int delayMs);

// The capture controls' texts. captureStart is only used while a capture runs.
struct KvoCaptureTexts {
    QString sideCaption;   // "CUT MARKIEREN"
    QString sideButton;    // "STARTPUNKT" / "ENDPUNKT"
    QString sideStatus;    // "Bereit zum Markieren" / "Start 1:05 gesetzt"
    QString barButton;     // "Startpunkt setzen" / "Endpunkt setzen"
    QString barTitle;      // "Cut-Markierung bereit" / "Cut wird markiert"
    QString barSubtitle;   // the hint / "Startpunkt 1:05"
    QString compactTitle;  // "CUT START" / "CUT ENDE" (German only)
    QString compactAction; // "STARTPUNKT SETZEN" / "ENDPUNKT SETZEN"
    QString compactTooltip;
    QString compactAccessibleName;
};
KvoCaptureTexts kvoCaptureTexts(bool captureActive, std::optional<std::int64_t> captureStart, bool english);

// The eight-count controls' texts (German only).
struct KvoEightCountTexts {
    QString sideSummary;      // "3 Einsen · 3,52 s" or "1 Einsen gespeichert"
    QString sideMarkLabel;    // "SETZEN" / "NÄCHSTE 1"
    QString sideStatus;       // "Noch kein Raster", "3 gespeichert · 3,52 s" or "1 gespeichert"
    QString markAccessible;   // "Erste 1 des 8ers setzen" / "Nächste 1 des 8ers setzen"
    QString compactSummary;   // "3× 1 · 3,52 s" or "1 Einsen · ÄNDERN"
    QString compactMarkLabel; // "8ER SETZEN" / "NÄCHSTE 1"
    QString compactStatus;    // "3 gespeichert", empty without anchors
};
KvoEightCountTexts kvoEightCountTexts(const KvoAnchorList& anchors);

// The rules for the views. Stateless: one per engine. Anchors cross as lists of milliseconds, a
// capture start as milliseconds or null, a missing safe inset as null.
class KvoToolRailRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE double bodyLeftMargin(const QVariant& leftSafeInset) const;
    // null: the header keeps its own padding.
    Q_INVOKABLE QVariant headerLeadingInset(const QVariant& leftSafeInset) const;
    Q_INVOKABLE bool bodyCompact(double bodyWidth, double bodyHeight, const QVariant& leftSafeInset) const;
    Q_INVOKABLE QString audioSyncTooltip(int delayMs) const;
    // Every field of KvoCaptureTexts by its name.
    Q_INVOKABLE QVariantMap captureTexts(bool captureActive, const QVariant& captureStartMs,
                                         bool english) const;
    // Every field of KvoEightCountTexts by its name, plus estimate (text or null).
    Q_INVOKABLE QVariantMap eightCountTexts(const QVariantList& anchorsMs) const;
};
