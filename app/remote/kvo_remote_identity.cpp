/*
 * Loads what the remote keeps in the preferences and tidies two entries on the way. A missing id
 * is built from the kernel name and the time and written back, so that later starts read the same
 * one; the legacy default name is dropped from both the result and the store.
 */
#include "kvo_remote_identity.h"

#include "model/kvo_extra_tracks_display_preferences.h"
#include "store/kvo_preferences.h"
#include "util/kvo_base36.h"

#include <QSysInfo>

QString makeRemoteId(const QString& kernelType, std::int64_t nowMillis) {
    return kernelType.toLower() + QLatin1Char('-') + kvoBase36(nowMillis);
}

QString makeRemoteId(std::int64_t nowMillis) {
    return makeRemoteId(QSysInfo::kernelType(), nowMillis);
}

bool remoteNameUsable(const QString& name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String(kvoRemoteLegacyDefaultName);
}

KvoRemoteIdentity readRemoteIdentity(KvoPreferences& preferences, std::int64_t nowMillis) {
    KvoRemoteIdentity identity;
    const QString idKey = QString::fromLatin1(kvoRemoteIdKey);
    identity.remoteId = preferences.getString(idKey).value_or(QString());
    // A stored but empty id counts as missing.
    if (identity.remoteId.isEmpty()) {
        identity.remoteId = makeRemoteId(nowMillis);
        preferences.setString(idKey, identity.remoteId);
    }
    const QString nameKey = QString::fromLatin1(kvoRemoteNameKey);
    // Trimming before the comparison also catches a padded legacy name. Any other name is trimmed
    // only in the result, not in the store.
    identity.remoteName = preferences.getString(nameKey).value_or(QString()).trimmed();
    if (identity.remoteName == QLatin1String(kvoRemoteLegacyDefaultName)) {
        identity.remoteName.clear();
        preferences.remove(nameKey);
    }
    identity.lastServerUrl =
        preferences.getString(QString::fromLatin1(kvoRemoteLastServerUrlKey)).value_or(QString());
    identity.extraTracksExpanded = KvoExtraTracksDisplayPreferences::read(preferences);
    // Without the key the field stays unset. A stored list of " a ", "a" and "" becomes a set
    // holding just "a".
    if (const std::optional<QStringList> ids =
            preferences.getStringList(QString::fromLatin1(kvoRemoteStandaloneTeamIdsKey))) {
        QSet<QString> set;
        for (const QString& entry : *ids) {
            const QString trimmed = entry.trimmed();
            if (!trimmed.isEmpty()) {
                set.insert(trimmed);
            }
        }
        identity.standaloneTeamIds = set;
    }
    return identity;
}
