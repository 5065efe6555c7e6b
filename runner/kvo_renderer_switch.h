#pragma once

#include <QByteArray>

#include <optional>

// Whether KORVANTO_RENDERER asks for software rendering: "swiftshader" in any case; a value of
// more than 31 characters never matches.
bool kvoSoftwareRendererRequested(const std::optional<QByteArray>& value);

// Reads KORVANTO_RENDERER; when it asks for software rendering, sets ANGLE_DEFAULT_PLATFORM to
// "swiftshader" and selects Qt Quick's software scene graph. Call before the first window exists.
// Returns whether it switched.
bool kvoApplyRendererSwitch();
