#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// Times as the short texts every screen shows, and typed or picked texts back into times.
// All texts here are German only. None of these functions fails on bad input: the parsers give
// no value, the validation an issue.
namespace kvo {

using Duration = std::chrono::microseconds;

// Why a typed cut time was refused, with the notice every caller shows.
enum class CutTimeInputIssue { invalidFormat, outsideTrack, startNotBeforeEnd, endNotAfterStart };
QString cutTimeInputIssueMessage(CutTimeInputIssue issue);

struct CutTimeInputValidation {
    bool isValid = false;
    // Whole seconds; absent in a valid result means the cut is to have no end.
    std::optional<double> seconds;
    std::optional<CutTimeInputIssue> issue;

    bool operator==(const CutTimeInputValidation&) const = default;
};

// The grammar s, m:ss or h:mm:ss of non-negative decimal integers: a whole number of seconds, or
// none when the text is not a time. A total that does not fit a duration is not a time either.
std::optional<Duration> parseMainDeckSeekTime(const QString& text);
// The same grammar as whole seconds.
std::optional<double> parseCutTimeInput(const QString& text);
// Judges one typed cut time against the cut's other bound and the track length (0 or less: no
// length known).
CutTimeInputValidation validateCutTimeInput(const QString& text, double currentStart,
                                            std::optional<double> currentEnd, bool isEnd,
                                            Duration trackDuration);

// Minutes without padding, ":" and the seconds with two digits (62:05); no hour field.
QString _formatTime(Duration duration);
// _formatTime of the seconds rounded to whole milliseconds; "--:--" when absent, and also when the
// value is no finite time a duration can hold.
QString _formatSeconds(std::optional<double> seconds);
// Two-digit hour and minute of a local time (07:05).
QString _formatClock(const QTime& time);
inline QString _formatClock(const QDateTime& time) {
    return _formatClock(time.time());
}

} // namespace kvo
