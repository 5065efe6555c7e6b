/*
 * Turns the mode and role enums into text, and stored text back into a mode. The stored spelling
 * is written in one function, which the parser and the display text both reuse, so they agree.
 */
#include "kvo_app_mode.h"

QString kvoAppModeStorageValue(KvoAppMode mode) {
    return mode == KvoAppMode::player ? QStringLiteral("player") : QStringLiteral("remote");
}

std::optional<KvoAppMode> kvoAppModeFromStorage(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    // Each mode is compared through its own storage text, so case and spaces count: "Player" gives
    // none. A new mode must join this list to be readable.
    for (const KvoAppMode mode : {KvoAppMode::player, KvoAppMode::remote}) {
        if (kvoAppModeStorageValue(mode) == *text) {
            return mode;
        }
    }
    return std::nullopt;
}

QString kvoAppModeText(KvoAppMode mode) {
    return QStringLiteral("KvoAppMode.") + kvoAppModeStorageValue(mode);
}

QString kvoDeviceRoleText(KvoDeviceRole role) {
    return role == KvoDeviceRole::host ? QStringLiteral("KvoDeviceRole.host")
                                       : QStringLiteral("KvoDeviceRole.remote");
}
