#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// How the role selection page fits the space it has.
struct KvoRoleSelectionLayout {
    bool landscape = false;
    double referenceWidth = 430;
    double referenceHeight = 760;
    double margin = 10;
    double scale = 1;
    double cardWidth = 0;
    double headerHeight = 0;
    double roleCardHeight = 0; // the row's height in landscape, each card's otherwise
    double roleCardGap = 0;
    bool showSubtitle = true;
    bool showDescription = true;
    bool showNote = false;
    bool showRememberHint = true;
};

KvoRoleSelectionLayout kvoRoleSelectionLayout(double availableWidth, double availableHeight);

// The page's layout rule for the view. Stateless: one per engine.
class KvoRoleSelectionRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap layout(double width, double height) const;
};
