#pragma once

#include <QString>

#include <optional>

// The role of this device, stored under the preference kvo_app_mode.
enum class KvoAppMode { player, remote };
// The role in which a view shared by the host page and the remote page is built.
enum class KvoDeviceRole { host, remote };

// "player" or "remote"; the runner compares the stored text with exactly "player".
QString kvoAppModeStorageValue(KvoAppMode mode);
// The mode whose storage text equals the text exactly; none for a missing or unknown text.
std::optional<KvoAppMode> kvoAppModeFromStorage(const std::optional<QString>& text);

// The text forms "KvoAppMode.player" and "KvoDeviceRole.host".
QString kvoAppModeText(KvoAppMode mode);
QString kvoDeviceRoleText(KvoDeviceRole role);
