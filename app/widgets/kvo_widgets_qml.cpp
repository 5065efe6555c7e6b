/*
 * Connects the views to the plain C++ rules: a call converts its arguments, asks a free function
 * or record, and packs the answer into a type QML can read. Absent inputs become empty optionals
 * on the way in, and empty optionals become empty variants on the way out, so a real 0 stays
 * distinct from no value. Results with several parts travel as maps whose keys are the contract
 * with the views; renaming one here breaks its readers without a compile error. The objects hold
 * no state of their own, but the maxSeconds from the picker's setup has to be passed back when its
 * values are applied.
 */
#include "kvo_widgets_qml.h"

#include "kvo_control_rules.h"
#include "kvo_layout_metrics.h"
#include "kvo_time_format.h"
#include "kvo_time_range_picker.h"

#include <cmath>
#include <limits>

namespace {

// Milliseconds from QML as a duration; out-of-range or non-finite values count as none.
std::optional<kvo::Duration> durationFromMillis(double millis) {
    // NaN has to be caught here: it compares false with everything, so it would pass the range
    // test below and reach the integer cast, whose result is then undefined.
    if (!std::isfinite(millis)) {
        return std::nullopt;
    }
    // Rounds to the nearest microsecond, so 1234.5678 ms becomes 1234568 µs instead of losing its
    // fraction.
    const double micros = std::round(millis * 1000.0);
    // The bound lies just under the 64-bit limit of about 9.22e18 and covers both signs, which
    // keeps the cast below defined.
    if (std::fabs(micros) >= 9.2e18) {
        return std::nullopt;
    }
    return kvo::Duration(static_cast<std::int64_t>(micros));
}

bool isAbsent(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

// Tests presence and not the number, so 0 seconds goes out as 0.
QVariant secondsOrNull(const std::optional<double>& seconds) {
    return seconds ? QVariant(*seconds) : QVariant();
}

// The views receive these names as strings, so they have to stay stable even if the enumerators
// are renamed. The switch has no default, which lets compiler warnings point out an enumerator
// without a name; the empty return is for values outside the enum.
QString issueName(kvo::CutTimeInputIssue issue) {
    switch (issue) {
    case kvo::CutTimeInputIssue::invalidFormat:
        return QStringLiteral("invalidFormat");
    case kvo::CutTimeInputIssue::outsideTrack:
        return QStringLiteral("outsideTrack");
    case kvo::CutTimeInputIssue::startNotBeforeEnd:
        return QStringLiteral("startNotBeforeEnd");
    case kvo::CutTimeInputIssue::endNotAfterStart:
        return QStringLiteral("endNotAfterStart");
    }
    return {};
}

} // namespace

QString KvoTimeFunctions::formatTime(double milliseconds) const {
    const auto duration = durationFromMillis(milliseconds);
    return duration ? kvo::_formatTime(*duration) : QStringLiteral("--:--");
}

QVariant KvoTimeFunctions::parseMainDeckSeekTime(const QString& text) const {
    const auto parsed = kvo::parseMainDeckSeekTime(text);
    // The grammar yields whole seconds only, so the integer division loses nothing: "2:05" is
    // 125000000 µs and comes out as 125.
    return parsed ? QVariant(static_cast<double>(parsed->count() / 1'000'000)) : QVariant();
}

QVariant KvoTimeFunctions::parseCutTimeInput(const QString& text) const {
    return secondsOrNull(kvo::parseCutTimeInput(text));
}

// Read isValid before seconds: an empty seconds appears both in a refused input and in a valid one
// that leaves the cut without an end.
QVariantMap KvoTimeFunctions::validateCutTimeInput(const QString& text, double currentStart,
                                                   const QVariant& currentEnd, bool isEnd,
                                                   double trackDurationMs) const {
    // A missing end must stay empty; as 0 it would count as a bound at the very start of the
    // track.
    const std::optional<double> end =
        isAbsent(currentEnd) ? std::nullopt : std::optional<double>(currentEnd.toDouble());
    // A length that is not finite or out of range is passed as 0, which the validation takes as no
    // length known, so the input is then not held against the track's end.
    const kvo::CutTimeInputValidation result = kvo::validateCutTimeInput(
        text, currentStart, end, isEnd, durationFromMillis(trackDurationMs).value_or(kvo::Duration(0)));
    return {
        {QStringLiteral("isValid"), result.isValid},
        {QStringLiteral("seconds"), secondsOrNull(result.seconds)},
        {QStringLiteral("issue"), result.issue ? issueName(*result.issue) : QString()},
        {QStringLiteral("message"), result.issue ? kvo::cutTimeInputIssueMessage(*result.issue) : QString()}};
}

QVariantMap KvoTimeFunctions::timeRangePickerSetup(const QString& startText, const QString& endText,
                                                   const QVariant& trackDurationMs) const {
    // An absent length and an unusable number both end as no length, and the wheels then run to
    // 59:59. With 185000 ms, maxSeconds is 185 and highestMinute 3.
    const std::optional<kvo::Duration> duration =
        isAbsent(trackDurationMs) ? std::nullopt : durationFromMillis(trackDurationMs.toDouble());
    const KvoTimeRangePickerSetup setup = kvoTimeRangePickerSetup(startText, endText, duration);
    return {{QStringLiteral("maxSeconds"), setup.maxSeconds},
            {QStringLiteral("highestMinute"), setup.highestMinute},
            {QStringLiteral("startMinute"), setup.startMinute},
            {QStringLiteral("startSecond"), setup.startSecond},
            {QStringLiteral("endMinute"), setup.endMinute},
            {QStringLiteral("endSecond"), setup.endSecond}};
}

QVariantMap KvoTimeFunctions::timeRangePickerApply(int maxSeconds, int startMinute, int startSecond,
                                                   int endMinute, int endSecond) const {
    // With maxSeconds 185, a start of 3:05 and an end of 0:10 come back as "3:04" and "3:05": the
    // end gives way to the start, the two are not swapped.
    const KvoTimeRangeResult result =
        kvoTimeRangePickerApply(maxSeconds, startMinute, startSecond, endMinute, endSecond);
    return {{QStringLiteral("startText"), result.startText}, {QStringLiteral("endText"), result.endText}};
}

bool KvoTimeFunctions::timeRangePickerUsesDialog(double width, double height) const {
    return kvoTimeRangePickerUsesDialog(width, height);
}

double KvoTimeFunctions::timeRangePickerMaxHeight(double screenHeight) const {
    return kvoTimeRangePickerMaxHeight(screenHeight);
}

QVariantMap KvoLayout::metrics(double width, double height) const {
    // Only the size is passed, so insets have no part in choosing the record.
    const KvoLayoutMetrics& m = KvoLayoutMetrics::of(KvoViewport::fromSize(width, height));
    return {{QStringLiteral("layoutClass"), kvoLayoutClassName(m.layoutClass)},
            {QStringLiteral("bevelBarHeight"), m.bevelBarHeight.value_or(-1)},
            {QStringLiteral("bevelBarHorizontalPadding"), m.bevelBarHorizontalPadding},
            {QStringLiteral("bevelBarVerticalPadding"), m.bevelBarVerticalPadding},
            {QStringLiteral("bevelBarTitleSize"), m.bevelBarTitleSize},
            {QStringLiteral("headerIconSize"), m.headerIconSize},
            {QStringLiteral("headerButtonSize"), m.headerButtonSize},
            {QStringLiteral("primaryButtonHeight"), m.primaryButtonHeight},
            {QStringLiteral("primaryButtonHorizontalPadding"), m.primaryButtonHorizontalPadding},
            {QStringLiteral("primaryButtonVerticalPadding"), m.primaryButtonVerticalPadding},
            {QStringLiteral("clockVerticalPadding"), m.clockVerticalPadding},
            {QStringLiteral("clockLabelSize"), m.clockLabelSize},
            {QStringLiteral("clockTimeSize"), m.clockTimeSize},
            {QStringLiteral("clockTimeLetterSpacing"), m.clockTimeLetterSpacing},
            {QStringLiteral("pillMaxWidth"), m.pillMaxWidth},
            {QStringLiteral("pillHorizontalPadding"), m.pillHorizontalPadding},
            {QStringLiteral("pillVerticalPadding"), m.pillVerticalPadding},
            {QStringLiteral("pillFontSize"), m.pillFontSize}};
}

QVariantMap KvoLayout::viewport(double width, double height) const {
    // Built without insets, so visibleHeight equals the height, or 0 for a negative one. A window
    // of 800 x 500 is a landscape phone with short height, yet not a compact control center, as
    // that test looks at the width alone.
    const KvoViewport v = KvoViewport::fromSize(width, height);
    return {{QStringLiteral("isLandscape"), v.isLandscape()},
            {QStringLiteral("isPhone"), v.isPhone()},
            {QStringLiteral("prefersTouchLayout"), v.prefersTouchLayout()},
            {QStringLiteral("usesCompactControlCenter"), v.usesCompactControlCenter()},
            {QStringLiteral("hasShortHeight"), v.hasShortHeight()},
            {QStringLiteral("isShortLandscape"), v.isShortLandscape()},
            {QStringLiteral("isCompactFormLandscape"), v.isCompactFormLandscape()},
            {QStringLiteral("usesCompactLandscapeMenu"), v.usesCompactLandscapeMenu()},
            {QStringLiteral("visibleHeight"), v.visibleHeight()}};
}

int KvoControlRules::volumeShownValue(int value) const {
    return kvoVolumeBarShownValue(value);
}

QVariant KvoControlRules::volumeValueAt(double x, double maxWidth) const {
    const auto value = kvoVolumeBarValueAt(x, maxWidth);
    // A value of 0 is still reported; only an empty optional gives the empty variant.
    return value ? QVariant(*value) : QVariant();
}

bool KvoControlRules::volumeShowsLabel(bool compact, double width, double labelWidth,
                                       double readoutWidth) const {
    return kvoVolumeBarShowsLabel(compact, width, labelWidth, readoutWidth);
}

QStringList KvoControlRules::repeatLabels() const {
    return kvoRepeatBarLabels();
}

QStringList KvoControlRules::repeatValues() const {
    return kvoRepeatBarValues();
}

int KvoControlRules::repeatSelectedIndex(const QString& value) const {
    return kvoRepeatBarSelectedIndex(value);
}

QVariantMap KvoControlRules::roundButton(const QString& icon, bool highlighted, bool hasPressed,
                                         bool hasDoubleTap) const {
    // The state is settled first and the colours are looked up from it, so the name and the
    // colours in the map belong together.
    const KvoRoundButtonState state = kvoRoundControlButtonState(icon, highlighted, hasPressed, hasDoubleTap);
    const KvoRoundButtonColors colors = kvoRoundControlButtonColors(state);
    return {{QStringLiteral("state"), kvoRoundButtonStateName(state)},
            {QStringLiteral("fill"), colors.fill},
            {QStringLiteral("border"), colors.border},
            {QStringLiteral("icon"), colors.icon},
            {QStringLiteral("glow"), colors.glow},
            {QStringLiteral("opacity"), colors.opacity}};
}

int KvoControlRules::bigPlayIconSize(double size) const {
    return kvoBigPlayButtonIconSize(size);
}

double KvoControlRules::bigPlayCornerRadius(double size) const {
    return kvoBigPlayButtonCornerRadius(size);
}

bool KvoControlRules::bevelBarTight(bool compact, const QString& layoutClass) const {
    // Finds the class by comparing names, since QML holds only the name that metrics() gave it.
    // The loop relies on the class values running from 0 without gaps up to desktop; a class
    // placed after desktop would never be found.
    for (int i = 0; i <= static_cast<int>(KvoLayoutClass::desktop); ++i) {
        const auto candidate = static_cast<KvoLayoutClass>(i);
        if (kvoLayoutClassName(candidate) == layoutClass) {
            return kvoBevelBarTight(compact, candidate);
        }
    }
    // An unknown or empty name matches no class, and the compact flag alone decides.
    return compact;
}

int KvoControlRules::noticeProgressPercent(double progress) const {
    return kvoNoticeProgressPercent(progress);
}
