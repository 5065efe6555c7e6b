/*
 * Works out the numbers behind two bottom sheets: stepper and switch values, the sheet's
 * rectangle, and the columns, widths and texts of team cards. The free functions keep no state.
 * The two value classes remember the last input beside the shown value, which lets them tell a new
 * outside value from a repeated one. Stepper values from either source pass through the same
 * normalising function.
 */
#include "kvo_competition_menu_rules.h"

#include "kvo_competition_player_rules.h"

#include <algorithm>
#include <cmath>

// With min 5, max 50 and step 5, 12 gives floor(1.4 + 0.5) = 1 and so 10, while 13 gives 2 and so
// 15. A max below min counts as min, because std::clamp needs ordered bounds.
int kvoCompetitionStepperNormalize(int value, KvoCompetitionStepperRange range) {
    const int step = std::max(range.step, 1);
    const int clamped = std::clamp(value, range.min, std::max(range.min, range.max));
    const double k = std::floor(static_cast<double>(clamped - range.min) / step + 0.5);
    const int snapped = range.min + static_cast<int>(k) * step;
    // Snapping can overshoot a max that lies off the grid: with min 0, max 10 and step 4, 10 snaps
    // to 12 and is brought back to 10.
    return std::clamp(snapped, range.min, std::max(range.min, range.max));
}

KvoCompetitionStepperValue::KvoCompetitionStepperValue(KvoCompetitionStepperRange range, int input)
    : m_range(range), m_input(input), m_value(kvoCompetitionStepperNormalize(input, range)) {}

// Compares raw inputs, not the shown value: opened with 20 and stepped to 25, a second 20 changes
// nothing, while 30 takes over.
bool KvoCompetitionStepperValue::syncInput(int input) {
    if (input == m_input) {
        return false;
    }
    m_input = input;
    const int normalized = kvoCompetitionStepperNormalize(input, m_range);
    const bool changed = normalized != m_value;
    m_value = normalized;
    return changed;
}

// Leaves m_input alone, so a repeated old input cannot undo the step. A step past either end
// normalises back to that end and yields nullopt.
std::optional<int> KvoCompetitionStepperValue::request(int value) {
    const int normalized = kvoCompetitionStepperNormalize(value, m_range);
    if (normalized == m_value) {
        return std::nullopt;
    }
    m_value = normalized;
    return normalized;
}

std::optional<int> KvoCompetitionStepperValue::decrease() {
    return request(m_value - std::max(m_range.step, 1));
}

std::optional<int> KvoCompetitionStepperValue::increase() {
    return request(m_value + std::max(m_range.step, 1));
}

bool KvoCompetitionSwitchValue::syncInput(bool input) {
    if (input == m_input) {
        return false;
    }
    m_input = input;
    const bool changed = input != m_value;
    m_value = input;
    return changed;
}

KvoCompetitionMenuLayout kvoCompetitionMenuLayout(const KvoViewport& viewport) {
    if (!viewport.usesCompactLandscapeMenu()) {
        return {false, 0.94};
    }
    return {true, viewport.height() >= 600 ? 0.68 : 0.94};
}

// A landscape screen of 1200 x 800 without insets gives width 1000, x 100, height 736 and y 52.
// With a keyboard inset of 300, bottom is 312 and the room of 476 limits the height, which puts y
// at 12.
KvoCompetitionSheetFrame kvoCompetitionSheetFrame(const KvoViewport& viewport,
                                                  std::optional<double> heightFactor) {
    const double factor = heightFactor.value_or(viewport.isLandscape() ? 0.92 : 0.78);
    const double bottom =
        kvoCompetitionSheetMargin + std::max(viewport.padding.bottom, viewport.viewInsets.bottom);
    KvoCompetitionSheetFrame frame;
    frame.width =
        std::clamp(viewport.width() - 2 * kvoCompetitionSheetMargin, 0.0, kvoCompetitionSheetMaxWidth);
    frame.x = std::max((viewport.width() - frame.width) / 2, 0.0);
    const double room = std::max(viewport.height() - kvoCompetitionSheetMargin - bottom, 0.0);
    frame.height = std::min(std::max(factor, 0.0) * viewport.height(), room);
    frame.y = viewport.height() - bottom - frame.height;
    return frame;
}

double kvoCompetitionSheetHeaderSize(bool compact) {
    return compact ? 24 : 32;
}

int kvoCompetitionTeamSheetColumns(double availableWidth, bool landscape) {
    if (!landscape) {
        return 1;
    }
    if (availableWidth >= 900) {
        return 3;
    }
    return availableWidth >= 560 ? 2 : 1;
}

double kvoCompetitionTeamSheetGap(bool landscape) {
    return landscape ? 10 : 9;
}

// The gaps lie between cards, one fewer than the columns: 900 with 3 columns and gap 10 gives 880
// / 3, about 293.
double kvoCompetitionTeamCardWidth(double availableWidth, int columns, double gap) {
    const int n = std::max(columns, 1);
    return std::max((availableWidth - (n - 1) * gap) / n, 0.0);
}

QString kvoCompetitionTeamCardName(const QString& name, bool english) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    return english ? QStringLiteral("Unnamed") : QStringLiteral("Unbenannt");
}

double kvoCompetitionTeamCardFontSize(const QString& shownName, bool grid) {
    const qsizetype n = kvoGraphemeCount(shownName);
    if (n < 25) {
        return grid ? 19 : 23;
    }
    if (n < 35) {
        return grid ? 17 : 20;
    }
    return grid ? 15 : 18;
}

double kvoCompetitionTeamCardMinHeight(bool grid) {
    return grid ? 72 : 82;
}
