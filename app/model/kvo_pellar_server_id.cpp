/*
 * Gives this host a lasting id: the first call creates and stores it, later calls find it in the
 * preferences.
 */
#include "kvo_pellar_server_id.h"

#include "util/kvo_base36.h"

namespace {

const QString serverIdKey = QStringLiteral("kvo_pellar_server_id");

} // namespace

QString kvoLoadOrCreatePellarServerId(KvoPreferences& preferences, const KvoClock& clock, KvoRandom& random) {
    // Text of blanks alone counts as missing and is replaced.
    const QString stored = preferences.getString(serverIdKey).value_or(QString()).trimmed();
    if (!stored.isEmpty()) {
        return stored;
    }
    const QString created = QStringLiteral("kvo-") + kvoBase36(clock.nowMillis()) + QLatin1Char('-') +
                            kvoBase36(static_cast<std::uint64_t>(random.below(1679616)));
    preferences.setString(serverIdKey, created);
    return created;
}
