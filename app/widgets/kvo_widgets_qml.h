#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The time functions for the views. Durations cross as milliseconds; an absent value is null.
// Stateless: one per engine.
class KvoTimeFunctions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString formatTime(double milliseconds) const;
    // Whole seconds, or null when the text is not a time.
    Q_INVOKABLE QVariant parseMainDeckSeekTime(const QString& text) const;
    Q_INVOKABLE QVariant parseCutTimeInput(const QString& text) const;
    // { isValid, seconds (or null), issue (name or ""), message }.
    Q_INVOKABLE QVariantMap validateCutTimeInput(const QString& text, double currentStart,
                                                 const QVariant& currentEnd, bool isEnd,
                                                 double trackDurationMs) const;

    // The range wheel picker. trackDurationMs null or below 0.001: no track length.
    Q_INVOKABLE QVariantMap timeRangePickerSetup(const QString& startText, const QString& endText,
                                                 const QVariant& trackDurationMs) const;
    Q_INVOKABLE QVariantMap timeRangePickerApply(int maxSeconds, int startMinute, int startSecond,
                                                 int endMinute, int endSecond) const;
    Q_INVOKABLE bool timeRangePickerUsesDialog(double width, double height) const;
    Q_INVOKABLE double timeRangePickerMaxHeight(double screenHeight) const;
};

// The viewport tests and the layout metrics of a window size. Stateless: one per engine.
class KvoLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Every field of the record of the size's class, plus layoutClass (its name) and, for a
    // missing bevel bar height, bevelBarHeight -1.
    Q_INVOKABLE QVariantMap metrics(double width, double height) const;
    // The named tests of the size: isPhone, prefersTouchLayout, isLandscape, ... visibleHeight.
    Q_INVOKABLE QVariantMap viewport(double width, double height) const;
};

// The rules of the shared controls. Stateless: one per engine.
class KvoControlRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE int volumeShownValue(int value) const;
    // The value to report, or null when nothing is reported.
    Q_INVOKABLE QVariant volumeValueAt(double x, double maxWidth) const;
    Q_INVOKABLE bool volumeShowsLabel(bool compact, double width, double labelWidth, double readoutWidth) const;

    Q_INVOKABLE QStringList repeatLabels() const;
    Q_INVOKABLE QStringList repeatValues() const;
    Q_INVOKABLE int repeatSelectedIndex(const QString& value) const;

    // { state, fill, border, icon, glow, opacity }.
    Q_INVOKABLE QVariantMap roundButton(const QString& icon, bool highlighted, bool hasPressed,
                                        bool hasDoubleTap) const;
    Q_INVOKABLE int bigPlayIconSize(double size) const;
    Q_INVOKABLE double bigPlayCornerRadius(double size) const;
    Q_INVOKABLE bool bevelBarTight(bool compact, const QString& layoutClass) const;
    Q_INVOKABLE int noticeProgressPercent(double progress) const;
};
