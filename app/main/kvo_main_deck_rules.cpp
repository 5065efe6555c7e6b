/*
 * Holds the calculations behind the main deck: progress, remaining time, titles, button states,
 * seek targets and display scale. The free functions work on whole milliseconds and team objects,
 * and the methods of the class at the end wrap them for QML, which passes doubles and variants.
 * Teams reach the views as maps built by kvoTeamViewMap; the wrappers read these maps back through
 * kvoTeamViewMapOf, so the keys written in one place and read in the other must stay the same.
 */
#include "kvo_main_deck_rules.h"

#include "audio/kvo_playback_rules.h"

#include "widgets/kvo_time_format.h"

#include <QJSValue>
#include <QVariantList>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// A value that is no map, or a map without the key, counts as having no track.
bool mapHasTrack(const QVariant& team) {
    const auto map = kvoTeamViewMapOf(team);
    return map && map->value(QStringLiteral("hasTrack")).toBool();
}

// Converting NaN or infinity to an integer is undefined in C++, so both become 0. Fractions are
// cut towards zero: 1999.9 gives 1999.
std::int64_t wholeMs(double ms) {
    if (!std::isfinite(ms)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::trunc(ms));
}

// The team's main programs as [{id, name}], resolved.
QVariantList programsOf(const KvoTeam& team) {
    QVariantList programs;
    for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
        programs.append(
            QVariantMap{{QStringLiteral("id"), program.id()}, {QStringLiteral("name"), program.name()}});
    }
    return programs;
}

} // namespace

double kvoMainDeckProgress(std::int64_t positionMs, std::int64_t durationMs) {
    // The check avoids a division by zero for an unknown length and yields an empty bar. A
    // position past the end is held at 1.0 below.
    if (durationMs < 1) {
        return 0.0;
    }
    return std::clamp(static_cast<double>(positionMs) / static_cast<double>(durationMs), 0.0, 1.0);
}

std::int64_t kvoMainDeckRemainingMs(std::int64_t positionMs, std::int64_t durationMs) {
    // A position at or past the end gives 0, never a negative time.
    return positionMs < durationMs ? durationMs - positionMs : 0;
}

bool kvoMainDeckHasTrack(const std::optional<KvoTeam>& team) {
    return team && !team->track().trimmed().isEmpty();
}

QString kvoMainDeckTrackName(const KvoTeam& team) {
    const KvoMainProgramList programs = team.resolvedMainPrograms();
    // The program's name is used only when at least two programs have a track. With a single one
    // the team name is shown, even if further programs without a track exist.
    const auto withTrack =
        std::count_if(programs.cbegin(), programs.cend(),
                      [](const KvoMainProgram& program) { return !program.track().trimmed().isEmpty(); });
    return (withTrack >= 2 ? team.activeMainProgram().name() : team.name()).trimmed();
}

QString kvoMainDeckTitle(const std::optional<KvoTeam>& team, bool english) {
    QString title = kvoMainDeckHasTrack(team)
                        ? kvoMainDeckTrackName(*team)
                        : (english ? QStringLiteral("PLEASE SELECT") : QStringLiteral("BITTE WÄHLEN"));
    // Reached when a track exists but the chosen name is blank, because the name was trimmed.
    if (title.isEmpty()) {
        title = english ? QStringLiteral("Main track") : QStringLiteral("Hauptlied");
    }
    return title;
}

QString kvoMainDeckReadyLine(std::int64_t durationMicros, bool english, const QString& trackError) {
    // An error replaces the whole line, including the duration.
    if (!trackError.trimmed().isEmpty()) {
        return trackError.trimmed();
    }
    const QString ready = english ? QStringLiteral("Ready") : QStringLiteral("Bereit");
    if (durationMicros < 1) {
        return ready;
    }
    return ready + QStringLiteral(" · ") + kvo::_formatTime(kvo::Duration(durationMicros));
}

bool kvoMainDeckBadgeShown(bool badgeEnabled, bool seekable, bool hasTrack, std::int64_t durationMs,
                           int anchorCount) {
    return badgeEnabled && !seekable && hasTrack && durationMs > 0 && anchorCount >= 2;
}

bool kvoMainDeckResetPossible(bool czPlaying, bool busy, std::int64_t positionMs) {
    return !czPlaying && !busy && positionMs > 0;
}

bool kvoMainDeckPlayEnabled(bool canPlay, bool busy, bool czPlaying) {
    return canPlay && !busy && !czPlaying;
}

bool kvoMainDeckPauseEnabled(bool busy, bool czPlaying) {
    return busy || czPlaying;
}

std::int64_t kvoScrubberTargetMs(std::int64_t durationMs, double value) {
    // The finite check comes first because std::clamp passes NaN through. A value of 0.25 in a
    // track of 200000 ms gives 50000.
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    return static_cast<std::int64_t>(std::round(static_cast<double>(durationMs) * v));
}

std::int64_t kvoSeekFieldTargetMs(std::int64_t parsedMs, std::int64_t durationMs) {
    // The duration check also keeps the clamp's bounds in order; with a negative duration the
    // upper bound would lie below the lower one.
    return durationMs >= 1 ? std::clamp<std::int64_t>(parsedMs, 0, durationMs) : 0;
}

QString kvoSeekFieldFilter(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        // The comparison accepts ASCII digits only, while QChar::isDigit would also let through
        // digits of other scripts.
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':')) {
            kept.append(c);
        }
    }
    // The cut follows the filter, so removed characters do not use up the allowed length.
    return kept.left(kvoSeekFieldMaxLength);
}

double kvoMainDeckDisplayScale(double blockWidth, double blockHeight, double contentHeight) {
    constexpr double maxScale = 2.0;
    const double inner = 2 * kvoMainDeckDisplayPadding;
    // Without a finite size or a positive content height there is nothing to scale by, so the
    // content keeps its natural size.
    if (!std::isfinite(blockWidth) || !std::isfinite(blockHeight) || !std::isfinite(contentHeight) ||
        contentHeight <= 0) {
        return 1.0;
    }
    const double byHeight = (blockHeight - inner) / contentHeight;
    const double byWidth = (blockWidth - inner) / kvoMainDeckDisplayReferenceWidth;
    // The tighter direction decides: room for 1.5 times the height but 1.3 times the width gives
    // 1.3. The result stays between 1 and 2, so a small block never shrinks the content.
    return std::clamp(std::min({byHeight, byWidth, maxScale}), 1.0, maxScale);
}

// A map from C++ arrives as a QVariantMap, while an object made in JavaScript can arrive wrapped
// in a QJSValue. Both forms are accepted; anything else, null included, gives no map.
std::optional<QVariantMap> kvoTeamViewMapOf(const QVariant& team) {
    if (team.typeId() == QMetaType::QVariantMap) {
        return team.toMap();
    }
    if (team.metaType() == QMetaType::fromType<QJSValue>()) {
        const QJSValue value = team.value<QJSValue>();
        if (value.isObject()) {
            return value.toVariant().toMap();
        }
    }
    return std::nullopt;
}

// A smaller map than that of kvoTeamViewMap, without tracks, anchors, segments or extra tracks.
// The keys shared by both hold the same values.
QVariantMap kvoTeamListViewMap(const KvoTeam& team) {
    return {
        {QStringLiteral("id"), team.id()},
        {QStringLiteral("name"), team.name()},
        {QStringLiteral("category"), team.category()},
        {QStringLiteral("programs"), programsOf(team)},
        {QStringLiteral("activeProgramId"), team.resolvedActiveProgramId()},
    };
}

// Besides plain fields the map carries derived values: hasTrack and trackName are worked out here
// from the team object, because the wrappers for QML see only the map and could not resolve the
// programs themselves.
QVariantMap kvoTeamViewMap(const KvoTeam& team) {
    QVariantList anchors;
    for (const auto anchor : team.eightCountAnchors()) {
        // Numbers in JavaScript are doubles, so the 64-bit count is converted here.
        anchors.append(static_cast<double>(anchor.count()));
    }
    QVariantList segments;
    for (const KvoSegment& cut : team.segments()) {
        // A missing start or end becomes an invalid QVariant, which keeps it distinct from a cut
        // that starts at 0.
        segments.append(QVariantMap{
            {QStringLiteral("name"), cut.name()},
            {QStringLiteral("start"), cut.start() ? QVariant(*cut.start()) : QVariant()},
            {QStringLiteral("end"), cut.end() ? QVariant(*cut.end()) : QVariant()},
            {QStringLiteral("syncId"), cut.syncId()},
        });
    }
    QVariantList extraTracks;
    for (const KvoExtraTrack& track : team.extraTracks()) {
        extraTracks.append(QVariantMap{{QStringLiteral("id"), track.id()},
                                       {QStringLiteral("name"), track.name()},
                                       {QStringLiteral("track"), track.track()}});
    }
    return {
        {QStringLiteral("id"), team.id()},
        {QStringLiteral("name"), team.name()},
        {QStringLiteral("category"), team.category()},
        {QStringLiteral("track"), team.track()},
        {QStringLiteral("czTrack"), team.czTrack()},
        {QStringLiteral("pauseResetMode"), team.pauseResetMode()},
        {QStringLiteral("hasTrack"), kvoMainDeckHasTrack(team)},
        {QStringLiteral("hasCzTrack"), !team.czTrack().isEmpty()},
        {QStringLiteral("trackName"), kvoMainDeckTrackName(team)},
        {QStringLiteral("anchorsMs"), anchors},
        {QStringLiteral("programs"), programsOf(team)},
        {QStringLiteral("activeProgramId"), team.resolvedActiveProgramId()},
        {QStringLiteral("musicSetup"), team.musicSetup()},
        {QStringLiteral("segments"), segments},
        {QStringLiteral("extraTracks"), extraTracks},
    };
}

// Both values are cut to whole milliseconds first, so a duration below 1 ms counts as unknown and
// gives 0.
double KvoMainDeckRules::progress(double positionMs, double durationMs) const {
    return kvoMainDeckProgress(wholeMs(positionMs), wholeMs(durationMs));
}

double KvoMainDeckRules::remainingMs(double positionMs, double durationMs) const {
    return static_cast<double>(kvoMainDeckRemainingMs(wholeMs(positionMs), wholeMs(durationMs)));
}

bool KvoMainDeckRules::hasTrack(const QVariant& team) const {
    return mapHasTrack(team);
}

// Follows the same rules as kvoMainDeckTitle but takes the name from the map, so a change to the
// texts or the fallback has to be made in both. The map is only dereferenced after mapHasTrack has
// shown that there is one.
QString KvoMainDeckRules::title(const QVariant& team, bool english) const {
    QString title = mapHasTrack(team)
                        ? kvoTeamViewMapOf(team)->value(QStringLiteral("trackName")).toString().trimmed()
                        : (english ? QStringLiteral("PLEASE SELECT") : QStringLiteral("BITTE WÄHLEN"));
    if (title.isEmpty()) {
        title = english ? QStringLiteral("Main track") : QStringLiteral("Hauptlied");
    }
    return title;
}

QString KvoMainDeckRules::readyLine(double durationMs, bool english, const QString& trackError) const {
    // Multiplying before the cast keeps fractions of a millisecond: 1500.25 ms becomes 1500250
    // microseconds. A duration that is not finite becomes 0, which leaves the time off the line.
    return kvoMainDeckReadyLine(
        std::isfinite(durationMs) ? static_cast<std::int64_t>(durationMs * 1000.0) : 0, english, trackError);
}

bool KvoMainDeckRules::badgeShown(bool badgeEnabled, bool seekable, const QVariant& team,
                                  double durationMs) const {
    // Without a track the anchors are not counted at all, so the badge stays hidden whatever the
    // map lists.
    const int anchors =
        mapHasTrack(team)
            ? static_cast<int>(kvoTeamViewMapOf(team)->value(QStringLiteral("anchorsMs")).toList().size())
            : 0;
    return kvoMainDeckBadgeShown(badgeEnabled, seekable, mapHasTrack(team), wholeMs(durationMs), anchors);
}

bool KvoMainDeckRules::canPlay(const QVariant& team, bool mainBusy) const {
    const auto map = kvoTeamViewMapOf(team);
    const bool hasReference = map && !map->value(QStringLiteral("track")).toString().isEmpty();
    // A busy main deck counts as playable even when the selected team has no track.
    // kvoMainDeckPlayEnabled checks busy separately, so this alone does not enable the button.
    return hasReference || mainBusy;
}

bool KvoMainDeckRules::resetPossible(bool czPlaying, bool busy, double positionMs) const {
    return kvoMainDeckResetPossible(czPlaying, busy, wholeMs(positionMs));
}

bool KvoMainDeckRules::playEnabled(bool canPlay, bool busy, bool czPlaying) const {
    return kvoMainDeckPlayEnabled(canPlay, busy, czPlaying);
}

bool KvoMainDeckRules::pauseEnabled(bool busy, bool czPlaying) const {
    return kvoMainDeckPauseEnabled(busy, czPlaying);
}

double KvoMainDeckRules::scrubberTargetMs(double durationMs, double value) const {
    return static_cast<double>(kvoScrubberTargetMs(wholeMs(durationMs), value));
}

QVariant KvoMainDeckRules::seekFieldTargetMs(const QString& text, double durationMs) const {
    const auto parsed = kvo::parseMainDeckSeekTime(text);
    // Text that cannot be parsed gives an invalid QVariant, so the caller can tell it from a valid
    // jump to 0.
    if (!parsed) {
        return {};
    }
    const auto parsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(*parsed).count();
    return static_cast<double>(kvoSeekFieldTargetMs(parsedMs, wholeMs(durationMs)));
}

QString KvoMainDeckRules::seekFieldFilter(const QString& text) const {
    return kvoSeekFieldFilter(text);
}

double KvoMainDeckRules::safeInsetBarPadding(double rightSafeInset) const {
    // Half the inset is held between 16 and 28 before 6 is added, so the result runs from 22 to
    // 34. An inset of 40 gives 26, and none gives 22.
    return std::clamp(rightSafeInset / 2.0, 16.0, 28.0) + 6.0;
}

double KvoMainDeckRules::compensatedPositionMs(int delayMs, double durationMs, bool playing,
                                               double positionMs) const {
    if (!std::isfinite(positionMs) || !std::isfinite(durationMs)) {
        return 0.0;
    }
    // The clamp keeps the value well inside the range of a 64-bit integer before rounding. Unlike
    // wholeMs, this rounds to the nearest millisecond: 1999.6 gives 2000 and not 1999.
    const auto toMs = [](double value) {
        return static_cast<std::int64_t>(std::llround(std::clamp(value, -1.0e12, 1.0e12)));
    };
    return static_cast<double>(
        kvoCompensatedPlaybackPosition(delayMs, toMs(durationMs), playing, toMs(positionMs)));
}
