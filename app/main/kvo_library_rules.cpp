/*
 * Computes labels, colours, sizes and positions for the category pills and the rows of a team
 * list. The category functions build on each other: the text gives a code, the code's first letter
 * a group, and the group the colours. The geometry functions work only on the numbers passed in.
 * The class at the end converts between these functions and the variant types that QML can handle.
 */
#include "kvo_library_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QString kvoCategoryCode(const QString& category) {
    const QString trimmed = category.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("-");
    }
    // The first pair of brackets with content wins, so "Junior (u16)" gives "U16". An empty "()"
    // does not match, and brackets holding only blanks fall through to the rules below.
    static const QRegularExpression parenthesised(QStringLiteral("\\(([^)]+)\\)"));
    const QRegularExpressionMatch match = parenthesised.match(category);
    if (match.hasMatch()) {
        const QString inner = match.captured(1).trimmed();
        if (!inner.isEmpty()) {
            return inner.toUpper();
        }
    }
    // Only the start has to look like a code, but the whole text is returned: "ak12 mixed" gives
    // "AK12 MIXED".
    static const QRegularExpression codeLike(QStringLiteral("^[A-Za-z]{1,4}[0-9]"));
    if (codeLike.match(trimmed).hasMatch()) {
        return trimmed.toUpper();
    }
    QString initials;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Skipping empty parts guarantees that each word has a first character. "Senior Elite Mixed"
    // gives "SEM".
    for (const QString& word : trimmed.split(whiteSpace, Qt::SkipEmptyParts)) {
        initials.append(word.at(0));
    }
    return initials.toUpper().left(4);
}

QString kvoCategoryGroup(const QString& category) {
    const QString code = kvoCategoryCode(category);
    // The letter comes from the code and not from the category's first word, so "Mini (U12)" has
    // the code "U12" and lands in "other", as does the "-" of an empty category.
    switch (code.isEmpty() ? u'\0' : code.at(0).unicode()) {
    case u'M':
        return QStringLiteral("mini");
    case u'P':
        return QStringLiteral("primary");
    case u'Y':
        return QStringLiteral("youth");
    case u'J':
        return QStringLiteral("junior");
    case u'S':
        return QStringLiteral("senior");
    default:
        return QStringLiteral("other");
    }
}

KvoPillColors kvoCategoryPillColors(const QString& category) {
    const QString group = kvoCategoryGroup(category);
    // The values are ARGB with the opacity in the top byte, for example 0x33 for 20 percent.
    // QColor::fromRgba keeps that byte, while the QColor constructor taking a QRgb would ignore
    // it.
    const auto colors = [](QRgb fill, QRgb border, QRgb text) {
        return KvoPillColors{QColor::fromRgba(fill), QColor::fromRgba(border), QColor::fromRgba(text)};
    };
    if (group == QLatin1String("mini")) {
        return colors(0x3338BDF8, 0x7338BDF8, 0xF2BAE6FD);
    }
    if (group == QLatin1String("primary")) {
        return colors(0x3322C55E, 0x7322C55E, 0xF2BBF7D0);
    }
    if (group == QLatin1String("youth")) {
        return colors(0x330EA5E9, 0x730EA5E9, 0xF2BAE6FD);
    }
    if (group == QLatin1String("junior")) {
        return colors(0x33F59E0B, 0x8CF59E0B, 0xF2FEF3C7);
    }
    if (group == QLatin1String("senior")) {
        return colors(0x3814B8A6, 0x8014B8A6, 0xF299F6E4);
    }
    return colors(0x3394A3B8, 0x7394A3B8, 0xF2E2E8F0);
}

int kvoReorderTargetIndex(const QList<double>& rowTops, const QList<double>& rowHeights, int draggedIndex,
                          double draggedCentreY) {
    int target = 0;
    // If the lists differ in length, the surplus entries are ignored.
    const auto count = std::min(rowTops.size(), rowHeights.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Leaving out the dragged row makes the result an index into the list without it. With
        // tops 0, 40, 80, heights of 40, row 0 dragged and its centre at 70, only the centre at 60
        // lies above, so the target is 1. An equal centre does not count.
        if (i != draggedIndex && rowTops.at(i) + rowHeights.at(i) / 2.0 < draggedCentreY) {
            ++target;
        }
    }
    return target;
}

std::optional<double> kvoRevealScrollTarget(double rowTop, double rowBottom, double contentY,
                                            double viewHeight, double maxContentY) {
    Q_UNUSED(rowTop);
    // The inner max keeps the limit at 0 when the content is shorter than the view. A row bottom
    // at 500 in a view of 300 gives 200: from contentY 150 the list scrolls there, from 250 it
    // stays.
    const double target = std::min(rowBottom - viewHeight, std::max(0.0, maxContentY));
    if (target <= contentY) {
        return std::nullopt;
    }
    return target;
}

QVariantList kvoTeamRowPrograms(bool selected, bool reorderMode, const QVariantList& programs) {
    if (!selected || reorderMode || programs.size() < 2) {
        return {};
    }
    return programs.mid(0, 2);
}

double kvoTeamRowPillWidth(double rowWidth, double leadWidth, double nameTextWidth, double pillNaturalWidth,
                           double minPillWidth) {
    constexpr double nameBoxPadding = 2 * 16;
    constexpr double gap = 8;
    // std::clamp needs a lower bound no greater than the upper one, which this min ensures. For a
    // row of 300, no lead, a name of 150, a natural pill width of 120 and a minimum of 60, 110 is
    // left and used; a name of 250 leaves 10, so the pill gets 60.
    const double least = std::min(minPillWidth, pillNaturalWidth);
    const double left = rowWidth - leadWidth - (nameTextWidth + nameBoxPadding) - gap;
    return std::clamp(left, least, pillNaturalWidth);
}

double kvoChipRowsWidth(double available, double chipWidth, double spacing, int count) {
    if (count < 1 || chipWidth <= 0) {
        return 0;
    }
    // A row of n chips has only n - 1 gaps, hence the extra spacing in the numerator. 320
    // available with chips of 100 and spacing 10 gives 330 / 110 = 3 chips and a width of 320. The
    // early return above keeps count at 1 or more, as the clamp requires.
    const int fit = static_cast<int>(std::floor((available + spacing) / (chipWidth + spacing)));
    const int perRow = std::clamp(fit, 1, count);
    return perRow * chipWidth + (perRow - 1) * spacing;
}

QVariantMap KvoLibraryRules::categoryPillColors(const QString& category) const {
    const KvoPillColors colors = kvoCategoryPillColors(category);
    return {{QStringLiteral("fill"), colors.fill},
            {QStringLiteral("border"), colors.border},
            {QStringLiteral("textColor"), colors.textColor}};
}

QString KvoLibraryRules::categoryTooltip(const QString& category, bool editable) const {
    if (!category.isEmpty()) {
        return category;
    }
    return editable ? QStringLiteral("Kategorie bearbeiten") : QStringLiteral("Kategorie fehlt");
}

int KvoLibraryRules::reorderTargetIndex(const QVariantList& rowTops, const QVariantList& rowHeights,
                                        int draggedIndex, double draggedCentreY) const {
    const auto numbers = [](const QVariantList& values) {
        QList<double> list;
        for (const QVariant& value : values) {
            list.append(value.toDouble());
        }
        return list;
    };
    return kvoReorderTargetIndex(numbers(rowTops), numbers(rowHeights), draggedIndex, draggedCentreY);
}

QVariant KvoLibraryRules::revealScrollTarget(double rowTop, double rowBottom, double contentY,
                                             double viewHeight, double maxContentY) const {
    const auto target = kvoRevealScrollTarget(rowTop, rowBottom, contentY, viewHeight, maxContentY);
    return target ? QVariant(*target) : QVariant();
}
