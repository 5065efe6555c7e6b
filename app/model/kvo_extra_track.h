#pragma once

#include "util/kvo_json.h"

#include <QList>
#include <QString>

// One extra track of a team (entrance, exit or encore music). An immutable value.
class KvoExtraTrack {
public:
    KvoExtraTrack() = default;
    KvoExtraTrack(QString id, QString name, QString track)
        : m_id(std::move(id)), m_name(std::move(name)), m_track(std::move(track)) {}

    static KvoExtraTrack fromJson(const KvoJson& map);
    KvoJson toJson() const;

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& track() const { return m_track; } // track reference

private:
    QString m_id;
    QString m_name;
    QString m_track;
};

using KvoExtraTrackList = QList<KvoExtraTrack>;
