#pragma once

#include "model/kvo_segment.h"

#include <QString>

#include <optional>

// An extra track as a team dialog hands it back.
struct KvoExtraTrackDraft {
    QString id{};
    QString name{};  // as typed, not trimmed
    QString track{}; // stored reference; "" for a new draft and after a file was picked
    std::optional<QString> pickedPath{};
    std::optional<QString> pickedName{};

    bool hasPickedFile() const { return pickedPath && !pickedPath->isEmpty(); }
};

// A main program as the edit dialog hands it back.
struct KvoMainProgramDraft {
    QString id{};
    QString name{};  // as typed, not trimmed
    QString track{}; // stored reference; "" after a file was picked
    KvoSegmentList segments{};
    std::optional<QString> pickedPath{};
    std::optional<QString> pickedName{};

    bool hasPickedFile() const { return pickedPath && !pickedPath->isEmpty(); }
    bool hasTrack() const { return !track.trimmed().isEmpty() || pickedPath.has_value(); }
    bool isConfigured() const { return !name.trimmed().isEmpty() || hasTrack(); }
};
