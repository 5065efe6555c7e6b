#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The decisions of the library panel and its team list.

// The short code of a category in its pill: "-" for an empty one; the content of the first
// parenthesised part; a code-like category (one to four letters and a digit) itself; else the
// initials of its words, at most four. Always upper case.
QString kvoCategoryCode(const QString& category);
// "mini", "primary", "youth", "junior", "senior" or "other", by the code's first letter.
QString kvoCategoryGroup(const QString& category);

struct KvoPillColors {
    QColor fill;
    QColor border;
    QColor textColor;
};
KvoPillColors kvoCategoryPillColors(const QString& category);

// The index a dragged row takes in the list after the move: the number of other rows whose centre
// lies above the dragged row's centre. Rows are given by their tops and heights in list order.
int kvoReorderTargetIndex(const QList<double>& rowTops, const QList<double>& rowHeights, int draggedIndex,
                          double draggedCentreY);

// Where the list scrolls to reveal a row: only forward, just far enough that the row's bottom edge
// meets the list's bottom edge; none for a row that is fully visible or lies above the visible part.
std::optional<double> kvoRevealScrollTarget(double rowTop, double rowBottom, double contentY,
                                            double viewHeight, double maxContentY);

// The program rows of a team row: only for the selected row outside the sort list with at least
// two programs, and then at most the first two.
QVariantList kvoTeamRowPrograms(bool selected, bool reorderMode, const QVariantList& programs);

// The width of a team row's category pill: the name keeps its natural width (plus the name box's
// padding of 2 x 16) and the pill takes what is left beside it, never more than its own natural
// width and never less than minPillWidth (or its natural width when that is smaller). The name is
// cut only when the pill is down to that least width. leadWidth is the room before the name box
// (the drag sign in the sort list); 8 lies between name box and pill.
double kvoTeamRowPillWidth(double rowWidth, double leadWidth, double nameTextWidth, double pillNaturalWidth,
                           double minPillWidth);

// The width of a block of equal chips that wraps into centred rows: as many chips per row as fit
// into the available width (at least one, at most count), with their spacing between them.
double kvoChipRowsWidth(double available, double chipWidth, double spacing, int count);

// The same for the views. Stateless: one per engine.
class KvoLibraryRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString categoryCode(const QString& category) const { return kvoCategoryCode(category); }
    // { fill, border, textColor }.
    Q_INVOKABLE QVariantMap categoryPillColors(const QString& category) const;
    // The pill's tooltip.
    Q_INVOKABLE QString categoryTooltip(const QString& category, bool editable) const;
    Q_INVOKABLE int reorderTargetIndex(const QVariantList& rowTops, const QVariantList& rowHeights,
                                       int draggedIndex, double draggedCentreY) const;
    // The new contentY, or null for no scroll.
    Q_INVOKABLE QVariant revealScrollTarget(double rowTop, double rowBottom, double contentY,
                                            double viewHeight, double maxContentY) const;
    Q_INVOKABLE QVariantList teamRowPrograms(bool selected, bool reorderMode,
                                             const QVariantList& programs) const {
        return kvoTeamRowPrograms(selected, reorderMode, programs);
    }
    Q_INVOKABLE double teamRowPillWidth(double rowWidth, double leadWidth, double nameTextWidth,
                                        double pillNaturalWidth, double minPillWidth) const {
        return kvoTeamRowPillWidth(rowWidth, leadWidth, nameTextWidth, pillNaturalWidth, minPillWidth);
    }
    Q_INVOKABLE double chipRowsWidth(double available, double chipWidth, double spacing, int count) const {
        return kvoChipRowsWidth(available, chipWidth, spacing, count);
    }
};
