/*
 * Picks the start-up settings straight out of the text of the preferences file, without parsing it
 * as JSON. A key is searched in its quotes, and its value is read from behind the next colon. What
 * is missing or does not fit gives the caller's default. A file that cannot be opened takes the
 * same path as a missing text, so both end in the same defaults.
 */
#include "kvo_startup_preferences.h"

#include "store/kvo_paths.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The position just after the first colon that follows the first quoted key; nullopt when the
// key or the colon is missing or nothing follows the colon.
std::optional<qsizetype> valueStart(QByteArrayView text, QByteArrayView key) {
    // The quotes keep a key from matching as a part of a longer one.
    const QByteArray quoted = '"' + key.toByteArray() + '"';
    const qsizetype keyAt = text.indexOf(quoted);
    if (keyAt < 0) {
        return std::nullopt;
    }
    const qsizetype colon = text.indexOf(':', keyAt + quoted.size());
    if (colon < 0 || colon + 1 >= text.size()) {
        return std::nullopt;
    }
    return colon + 1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool kvoFindJsonBool(QByteArrayView text, QByteArrayView key, bool defaultValue) {
    const std::optional<qsizetype> start = valueStart(text, key);
    if (!start) {
        return defaultValue;
    }
    qsizetype at = *start;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    // at may equal the size here; the view is then empty and neither word matches.
    const QByteArrayView rest = text.sliced(at);
    if (rest.startsWith("true")) {
        return true;
    }
    if (rest.startsWith("false")) {
        return false;
    }
    return defaultValue;
}

int kvoFindJsonInt(QByteArrayView text, QByteArrayView key, int defaultValue) {
    const std::optional<qsizetype> start = valueStart(text, key);
    if (!start) {
        return defaultValue;
    }
    qsizetype at = *start;
    // This skips more than blanks, so a number in quotes is read too: "30" gives 30.
    while (at < text.size() && text[at] != '-' && !isDigit(text[at])) {
        ++at;
    }
    if (at >= text.size()) {
        return defaultValue;
    }
    const bool negative = text[at] == '-';
    if (negative) {
        ++at;
    }
    if (at >= text.size() || !isDigit(text[at])) {
        return defaultValue;
    }
    // Saturates far beyond the 32-bit range, so long digit runs cannot overflow.
    constexpr std::int64_t saturated = std::int64_t{1} << 40;
    std::int64_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        // From the cap of about 1.1e12 a further digit reaches about 1.1e13, well within 64 bits,
        // and is cut back to the cap.
        value = std::min(saturated, value * 10 + (text[at] - '0'));
    }
    if (negative) {
        value = -value;
    }
    // The sign is already applied, so -2147483648 passes while 2147483648 gives the default.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return defaultValue;
    }
    return static_cast<int>(value);
}

KvoStartupPreferences kvoStartupPreferencesFromText(const std::optional<QByteArray>& text,
                                                    bool defaultFullscreen) {
    KvoStartupPreferences result;
    result.startFullscreen = defaultFullscreen;
    if (!text) {
        return result;
    }
    if (text->contains(R"("mirel.kvo_app_mode":"player")")) {
        result.introEnabled = kvoFindJsonBool(*text, "mirel.kvo_startup_intro_enabled", true);
    }
    result.startFullscreen =
        kvoFindJsonBool(*text, "mirel.kvo_startup_fullscreen_enabled", defaultFullscreen);
    // 250 becomes 100 and -5 becomes 0, but 99999999999 becomes 45, as it falls back to the
    // default before the clamp.
    result.introVolume = std::clamp(kvoFindJsonInt(*text, "mirel.kvo_startup_intro_volume", 45), 0, 100);
    return result;
}

KvoStartupPreferences kvoReadStartupPreferences(bool defaultFullscreen) {
    QFile file(kvoPreferencesFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return kvoStartupPreferencesFromText(std::nullopt, defaultFullscreen);
    }
    return kvoStartupPreferencesFromText(file.readAll(), defaultFullscreen);
}
