#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The decisions of the cut cards and their time fields, apart from the views.

// A cut's number colour: the timeline's band colours, the first cut blue (odd blue, even green).
QColor kvoCutNumberColor(int number);
// The share of a card filled from the left: clamped to 0..1, 0 for a value that is not a number.
double kvoCutCardProgress(double progress);
// The delete button's tooltip.
QString kvoCutDeleteTooltip(bool deleteEnabled);
// A time field is typed in place when the window's shortest side is at least 700 and it has a
// handler for typed text; otherwise it is a box that opens the picker.
bool kvoTimeFieldTypedInPlace(double windowWidth, double windowHeight, bool hasSubmitHandler);
// The text an in-place field edits: empty for "--:--" (no time).
QString kvoTimeFieldInlineValue(const QString& value);
// The hint of an empty in-place field: "Ohne Ende" for the end field, else "--:--".
QString kvoTimeFieldHint(const QString& label);
// What the picker box shows: "Ohne Ende" for "--:--", else the value.
QString kvoTimeFieldBoxText(const QString& value);
// The tooltip and accessible name of the cut studio's title.
QString kvoCutMarkModeTooltip(bool cutMarkMode, bool english);

// The same rules for the views. Stateless: one per engine.
class KvoCutCardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QColor numberColor(int number) const { return kvoCutNumberColor(number); }
    Q_INVOKABLE double progress(double value) const { return kvoCutCardProgress(value); }
    Q_INVOKABLE QString deleteTooltip(bool deleteEnabled) const { return kvoCutDeleteTooltip(deleteEnabled); }
    Q_INVOKABLE bool timeFieldTypedInPlace(double windowWidth, double windowHeight,
                                           bool hasSubmitHandler) const {
        return kvoTimeFieldTypedInPlace(windowWidth, windowHeight, hasSubmitHandler);
    }
    Q_INVOKABLE QString timeFieldInlineValue(const QString& value) const {
        return kvoTimeFieldInlineValue(value);
    }
    Q_INVOKABLE QString timeFieldHint(const QString& label) const { return kvoTimeFieldHint(label); }
    Q_INVOKABLE QString timeFieldBoxText(const QString& value) const { return kvoTimeFieldBoxText(value); }
    Q_INVOKABLE QString modeTooltip(bool cutMarkMode, bool english) const {
        return kvoCutMarkModeTooltip(cutMarkMode, english);
    }
};
