#pragma once

#include "widgets/kvo_viewport.h"

#include <QString>

#include <optional>

// The decisions of the stage's two bottom sheets (the menu with its quick settings and the team
// sheet) and of the frame they share.

struct KvoCompetitionStepperRange {
    int min = 0;
    int max = 0;
    int step = 1; // a step below 1 counts as 1
};

inline constexpr KvoCompetitionStepperRange kvoCompetitionFadeOutRange{1, 10, 1};
inline constexpr KvoCompetitionStepperRange kvoCompetitionPlayedPercentRange{5, 50, 5};
inline constexpr KvoCompetitionStepperRange kvoCompetitionPlayedMinutesRange{1, 20, 1};

// Clamped to the range, then snapped to min + k * step (halves upwards), clamped again.
int kvoCompetitionStepperNormalize(int value, KvoCompetitionStepperRange range);

// The value a stepper of the open menu shows. The menu is built from the values of its opening
// and may be built again while open with those same values; the shown value therefore takes an
// input only when it differs from the previous input, so a rebuild keeps what the user stepped to.
class KvoCompetitionStepperValue {
public:
    KvoCompetitionStepperValue(KvoCompetitionStepperRange range, int input);

    int value() const { return m_value; }
    KvoCompetitionStepperRange range() const { return m_range; }
    bool canDecrease() const { return m_range.min < m_value; }
    bool canIncrease() const { return m_value < m_range.max; }

    // Returns whether the shown value changed.
    bool syncInput(int input);
    // The normalised request becomes the value; returned only when it differs (to be reported).
    std::optional<int> request(int value);
    std::optional<int> decrease();
    std::optional<int> increase();

private:
    KvoCompetitionStepperRange m_range;
    int m_input;
    int m_value;
};

// The value a switch of the open menu shows: an input only when it differs from the previous one;
// a toggle is reported every time.
class KvoCompetitionSwitchValue {
public:
    explicit KvoCompetitionSwitchValue(bool input) : m_input(input), m_value(input) {}
    bool value() const { return m_value; }
    bool syncInput(bool input);
    // Sets the value; the caller reports it.
    void set(bool value) { m_value = value; }

private:
    bool m_input;
    bool m_value;
};

struct KvoCompetitionMenuLayout {
    bool compact = false; // the landscape menu: cards beside the quick settings
    double heightFactor = 0.94;
};

// Compact on a landscape screen below 900 high, with 0.68 of the height from 600 high, else 0.94;
// otherwise one column at 0.94.
KvoCompetitionMenuLayout kvoCompetitionMenuLayout(const KvoViewport& viewport);

// The frame of a sheet: bottom-centred, 12 from the left, top and right edges (on a wide screen at
// most kvoCompetitionSheetMaxWidth wide, centred) and 12 plus the larger of the safe-area bottom and
// the keyboard inset from the bottom; as tall as the factor of the screen height (default 0.92
// landscape, 0.78 portrait), never beyond those margins.
struct KvoCompetitionSheetFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
inline constexpr double kvoCompetitionSheetMargin = 12;
inline constexpr double kvoCompetitionSheetPadding = 18;
// Wide enough for three team cards in a row, narrow enough that a card stays readable at a glance.
inline constexpr double kvoCompetitionSheetMaxWidth = 1000;
KvoCompetitionSheetFrame kvoCompetitionSheetFrame(const KvoViewport& viewport,
                                                  std::optional<double> heightFactor);
double kvoCompetitionSheetHeaderSize(bool compact);

// Team sheet: on a landscape screen 3 columns from 900 available, 2 from 560, else 1; otherwise 1.
int kvoCompetitionTeamSheetColumns(double availableWidth, bool landscape);
// 10 between grid cards both ways, 9 between cards of the column.
double kvoCompetitionTeamSheetGap(bool landscape);
double kvoCompetitionTeamCardWidth(double availableWidth, int columns, double gap);
// The name trimmed, or "Unbenannt" / "Unnamed".
QString kvoCompetitionTeamCardName(const QString& name, bool english);
// By characters of the shown name: below 25 → 23 (grid 19), 25..34 → 20 (17), else 18 (15).
double kvoCompetitionTeamCardFontSize(const QString& shownName, bool grid);
double kvoCompetitionTeamCardMinHeight(bool grid);
