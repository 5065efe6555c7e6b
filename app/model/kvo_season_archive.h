#pragma once

#include "util/kvo_json.h"

#include <QDateTime>
#include <QString>

// One entry of the season archive index: which team was archived when, and where the file is.
// An immutable value.
class KvoSeasonArchive {
public:
    struct Fields {
        QString id{};
        QString teamId{};
        QString teamName{};
        QString label{};
        QDateTime createdAt{};
        QString filePath{};
        QString mainTrackName{};
        int extraTrackCount = 0;
        int cutCount = 0;
    };

    KvoSeasonArchive() = default;
    explicit KvoSeasonArchive(Fields fields) : m(std::move(fields)) {}

    // Reads an entry leniently: no label gives "Archiv", an unreadable creation time the epoch
    // start (as a local time), counts below 0 give 0.
    static KvoSeasonArchive fromJson(const KvoJson& map);
    KvoJson toJson() const;

    const QString& id() const { return m.id; }
    const QString& teamId() const { return m.teamId; }
    const QString& teamName() const { return m.teamName; }
    const QString& label() const { return m.label; }
    const QDateTime& createdAt() const { return m.createdAt; }
    const QString& filePath() const { return m.filePath; }
    const QString& mainTrackName() const { return m.mainTrackName; }
    int extraTrackCount() const { return m.extraTrackCount; }
    int cutCount() const { return m.cutCount; }

private:
    Fields m;
};
