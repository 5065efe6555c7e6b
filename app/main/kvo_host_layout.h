#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The geometry of the host screen's working layout for a window size:
// the desktop row, the touch landscape columns, the upright touch panel.

enum class KvoHostLayoutKind { desktop, touchLandscape, touchPortrait };

struct KvoHostLayoutFrame {
    KvoHostLayoutKind kind = KvoHostLayoutKind::desktop;
    bool compactDesktop = false;
    double padLeft = 16, padTop = 16, padRight = 16, padBottom = 16;
};

// The narrowest the Cut Studio may be: a cut card's own width, at which its name, START and ENDE
// fields, PLAY and the list's "+ Neu" each keep their room. The touch landscape columns give it
// this much at the smallest desktop window (1000 x 650).
constexpr double kvoCutStudioMinWidth = 360;

// Which layout, and the padding around it. editMode only matters upright. A window large enough
// for the desktop row takes it only when the row leaves the Cut Studio at least
// kvoCutStudioMinWidth; else the touch landscape columns when they do (a landscape window), else
// the upright touch layout, one panel at a time over the whole width.
KvoHostLayoutFrame kvoHostLayoutFrame(double width, double height, bool editMode);
// The width the desktop row leaves the Cut Studio between its side columns (library and player,
// as shown outside the deck split) in a window of that width.
double kvoDesktopCentreWidth(double windowWidth, bool compact);
// The width the touch landscape columns give the Cut Studio (outside the deck split).
double kvoTouchLandscapeCentreWidth(double windowWidth);

// Desktop columns: the widths the left and right columns and the right gap animate to.
double kvoDesktopLeftColumnWidth(bool compact, bool cutStudioLayout);
double kvoDesktopRightColumnWidth(bool compact, bool cutStudioLayout);
double kvoDesktopColumnGap(bool compact);
double kvoDesktopRightGap(bool compact, bool cutStudioLayout);

// Touch landscape flex factors (left, centre, right) the columns animate to.
struct KvoTouchLandscapeFlex {
    int left = 180;
    int centre = 185;
    int right = 125;
};
KvoTouchLandscapeFlex kvoTouchLandscapeFlex(bool cutStudioLayout);
// A factor while it animates: rounded and held within 1..1000.
int kvoAnimatedFlex(double value);
// The widths of three flexible columns sharing the width left after the fixed gaps.
struct KvoFlexWidths {
    double left = 0;
    double centre = 0;
    double right = 0;
};
KvoFlexWidths kvoFlexWidths(double available, double leftFlex, double centreFlex, double rightFlex);

// The same for the views. Stateless: one per engine.
class KvoHostLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // { kind: "desktop" | "touchLandscape" | "touchPortrait", compactDesktop, padLeft, padTop,
    //   padRight, padBottom }.
    Q_INVOKABLE QVariantMap frame(double width, double height, bool editMode) const;
    Q_INVOKABLE double desktopLeftWidth(bool compact, bool cutStudioLayout) const;
    Q_INVOKABLE double desktopRightWidth(bool compact, bool cutStudioLayout) const;
    Q_INVOKABLE double desktopGap(bool compact) const { return kvoDesktopColumnGap(compact); }
    Q_INVOKABLE double desktopRightGap(bool compact, bool cutStudioLayout) const;
    // { left, centre, right }.
    Q_INVOKABLE QVariantMap touchLandscapeFlex(bool cutStudioLayout) const;
    // { left, centre, right } widths for animated factors.
    Q_INVOKABLE QVariantMap flexWidths(double available, double leftFlex, double centreFlex,
                                       double rightFlex) const;
};
