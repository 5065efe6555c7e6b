/*
 * Turns typed track times into numbers and numbers back into minute:second text.
 * parseMainDeckSeekTime holds the grammar; parseCutTimeInput builds on it, and
 * validateCutTimeInput adds the limits of track and cut and names the issue that
 * cutTimeInputIssueMessage puts into words. In the other direction _formatSeconds rounds and hands
 * over to _formatTime. Durations are counted in microseconds.
 */
#include "kvo_time_format.h"

#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kvo {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
// The most whole seconds that can be multiplied into microseconds without overflowing 64 bits.
constexpr std::int64_t kMaxWholeSeconds = std::numeric_limits<std::int64_t>::max() / kMicrosPerSecond;

// A part of the grammar: ASCII decimal digits only, so no sign, blank or other digit form.
std::optional<std::int64_t> readPart(const QString& part) {
    // Refuses inputs such as "1:" and ":30", whose split leaves an empty part.
    if (part.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        // The builtins return true on overflow, so an overlong number is refused instead of
        // wrapping round.
        if (__builtin_mul_overflow(value, std::int64_t{10}, &value) ||
            __builtin_add_overflow(value, std::int64_t{c.unicode() - u'0'}, &value)) {
            return std::nullopt;
        }
    }
    return value;
}

QString twoDigits(std::int64_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString cutTimeInputIssueMessage(CutTimeInputIssue issue) {
    switch (issue) {
    case CutTimeInputIssue::invalidFormat:
        return QStringLiteral("Zeit bitte als Min:Sek eingeben, zum Beispiel 1:30.");
    case CutTimeInputIssue::outsideTrack:
        return QStringLiteral("Die Cut-Zeit liegt außerhalb des Liedes.");
    case CutTimeInputIssue::startNotBeforeEnd:
        return QStringLiteral("Der Cut-Start muss vor dem Ende liegen.");
    case CutTimeInputIssue::endNotAfterStart:
        return QStringLiteral("Das Cut-Ende muss nach dem Start liegen.");
    }
    return {};
}

std::optional<Duration> parseMainDeckSeekTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    if (parts.size() > 3) {
        return std::nullopt;
    }
    std::int64_t values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto value = readPart(parts[i]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    const qsizetype count = parts.size();
    // Only a part that follows a larger unit must stay below 60: "90" is 90 seconds and "75:00" is
    // 4500, but "1:90" is refused.
    if (count >= 2 && values[count - 1] >= 60) {
        return std::nullopt;
    }
    if (count == 3 && values[1] >= 60) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    // The unit belongs to the first part. "1:02:03" gives 3600, then 120 and 3 are added for 3723
    // seconds.
    const std::int64_t unit = count == 3 ? 3600 : (count == 2 ? 60 : 1);
    if (__builtin_mul_overflow(values[0], unit, &total)) {
        return std::nullopt;
    }
    if (count == 3 && __builtin_add_overflow(total, values[1] * 60, &total)) {
        return std::nullopt;
    }
    if (count >= 2 && __builtin_add_overflow(total, values[count - 1], &total)) {
        return std::nullopt;
    }
    // Must come before the multiplication below, which has no overflow check of its own.
    if (total > kMaxWholeSeconds) {
        return std::nullopt;
    }
    return Duration(total * kMicrosPerSecond);
}

std::optional<double> parseCutTimeInput(const QString& text) {
    const auto parsed = parseMainDeckSeekTime(text);
    if (!parsed) {
        return std::nullopt;
    }
    return static_cast<double>(parsed->count() / kMicrosPerSecond);
}

CutTimeInputValidation validateCutTimeInput(const QString& text, double currentStart,
                                            std::optional<double> currentEnd, bool isEnd,
                                            Duration trackDuration) {
    const auto refuse = [](CutTimeInputIssue issue) {
        return CutTimeInputValidation{false, std::nullopt, issue};
    };
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // An empty end is valid and carries no value, whereas a start has to be given.
        return isEnd ? CutTimeInputValidation{true, std::nullopt, std::nullopt}
                     : refuse(CutTimeInputIssue::invalidFormat);
    }
    const auto seconds = parseCutTimeInput(trimmed);
    if (!seconds) {
        return refuse(CutTimeInputIssue::invalidFormat);
    }
    // A duration of zero or less skips the track limit.
    if (trackDuration.count() > 0) {
        // Cut down to whole milliseconds, so 90,500,900 µs gives 90.5. An end may lie exactly on
        // the limit, a start may not.
        const double limit = static_cast<double>(trackDuration.count() / 1000) / 1000.0;
        if (isEnd ? *seconds > limit : *seconds >= limit) {
            return refuse(CutTimeInputIssue::outsideTrack);
        }
    }
    // Comes after the track limit, so a time that breaks both rules is reported as outsideTrack.
    if (isEnd && *seconds <= currentStart) {
        return refuse(CutTimeInputIssue::endNotAfterStart);
    }
    if (!isEnd && currentEnd && *seconds >= *currentEnd) {
        return refuse(CutTimeInputIssue::startNotBeforeEnd);
    }
    return {true, seconds, std::nullopt};
}

QString _formatTime(Duration duration) {
    const std::int64_t wholeSeconds = duration.count() / kMicrosPerSecond;
    // Hours are not split off: 3725 seconds read "62:05".
    const std::int64_t minutes = wholeSeconds / 60;
    std::int64_t seconds = wholeSeconds % 60;
    // The C++ remainder takes the sign of the dividend; this brings it back into 0 to 59.
    if (seconds < 0) {
        seconds += 60;
    }
    return QString::number(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

QString _formatSeconds(std::optional<double> seconds) {
    static const QString none = QStringLiteral("--:--");
    if (!seconds || !std::isfinite(*seconds)) {
        return none;
    }
    // Rounding to milliseconds first absorbs small floating-point errors: 89.9996 becomes 90000 ms
    // and reads "1:30", while 89.9994 becomes 89999 ms and reads "1:29".
    const double millis = std::round(*seconds * 1000.0); // halves away from zero
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 1000);
    // Keeps the conversion to an integer and the multiplication by 1000 below within 64 bits.
    if (std::fabs(millis) >= limit) {
        return none;
    }
    return _formatTime(Duration(static_cast<std::int64_t>(millis) * 1000));
}

QString _formatClock(const QTime& time) {
    if (!time.isValid()) {
        return QStringLiteral("--:--");
    }
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

} // namespace kvo
