/*
 * Works out how much memory decoded main tracks take, which tracks may use it, and under which key
 * they are held. The warm-up gathers its paths here, skips the pass if their signature matches
 * that of the last completed one, and stores each decode under its file identity. Sizes are
 * counted as float samples, so a length stated by a stream compares directly with tracks already
 * held. No state is kept here: callers pass in the map, limit and stream.
 */
#include "kvo_main_track_memory.h"

#include <QDateTime>
#include <QDir>

std::int64_t KvoMainTrackMemoryEntry::bytes() const {
    return pcm ? static_cast<std::int64_t>(pcm->samples.size() * sizeof(float)) : 0;
}

bool kvoMainTrackMayStream(const KvoPcmStream& stream, KvoAudioFormat output, std::int64_t heldBytes,
                           std::int64_t limitBytes) {
    if (!stream.begun() || stream.status() != KvoPcmStream::Status::running || stream.windowed() ||
        stream.format() != output) {
        return false;
    }
    const std::int64_t stated = stream.expectedFrames();
    // One minute of stereo at 48000 Hz is 2880000 frames, times 2 channels and 4 bytes: 23040000
    // bytes.
    const std::int64_t statedBytes = stated * output.channels * static_cast<std::int64_t>(sizeof(float));
    return kvoFramesToMs(stated, output.sampleRate) >= kvoMainTrackStreamMinMs &&
           heldBytes + statedBytes <= limitBytes;
}

bool kvoMainTrackExceedsMemory(const KvoPcmStream& stream, std::int64_t limitBytes) {
    // False here means only that nothing is known yet, not that the track fits.
    if (!stream.begun()) {
        return false;
    }
    const KvoAudioFormat format = stream.format();
    return stream.expectedFrames() * format.channels * static_cast<std::int64_t>(sizeof(float)) > limitBytes;
}

// An unlisted playerId appears unchanged as the label; decodedBytes matters only when
// longerThanStated is set.
QString kvoSourcePlaysFromFileText(const QString& playerId, const QString& fileName, std::int64_t statedBytes,
                                   std::int64_t decodedBytes, bool longerThanStated) {
    QString label = playerId;
    if (playerId == QStringLiteral("cadenzo")) {
        label = QStringLiteral("Cadenzo-Track");
    } else if (playerId == QStringLiteral("extra")) {
        label = QStringLiteral("Einspieler");
    } else if (playerId == QStringLiteral("special")) {
        label = QStringLiteral("Trainingstitel");
    } else if (playerId == QStringLiteral("cz-preview")) {
        label = QStringLiteral("Cadenzo-Vorhören");
    }
    if (longerThanStated) {
        return QStringLiteral("%1 ist länger als angegeben (angegeben %2 MB, schon %3 MB dekodiert) und wird "
                              "von der Datei abgespielt: %4")
            .arg(label, kvoMebibytesText(statedBytes), kvoMebibytesText(decodedBytes), fileName);
    }
    return QStringLiteral("%1 passt nicht in den Arbeitsspeicher (%2 MB) und wird von der Datei abgespielt: %3")
        .arg(label, kvoMebibytesText(statedBytes), fileName);
}

// A file changed in size or modification time gets a new key, so its old decode is no longer
// found.
QString kvoMainTrackMemoryIdentity(const QFileInfo& info) {
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    const std::int64_t modifiedMicros = info.lastModified().toMSecsSinceEpoch() * 1000;
    return QStringLiteral("%1|%2|%3").arg(path).arg(info.size()).arg(modifiedMicros);
}

std::int64_t kvoMainTrackMemoryBytes(const KvoMainTrackMemory& memory) {
    std::int64_t total = 0;
    for (const auto& [identity, entry] : memory.entries()) {
        total += entry.bytes();
    }
    return total;
}

// The current team's track goes first, so it is loaded before others fill the memory; repeats keep
// their first position.
QStringList kvoAllMainTrackPaths(const KvoTeamList& teams, const std::optional<KvoTeam>& currentTeam) {
    QStringList paths;
    const auto add = [&paths](const QString& reference) {
        const QString trimmed = reference.trimmed();
        if (!trimmed.isEmpty() && !paths.contains(trimmed)) {
            paths.append(trimmed);
        }
    };
    if (currentTeam) {
        add(currentTeam->track());
    }
    for (const KvoTeam& team : teams) {
        for (const KvoMainProgram& program : team.resolvedMainPrograms()) {
            add(program.track());
        }
    }
    return paths;
}

// Sorting makes the order irrelevant: b,a and a,b both give "a|b", so switching teams alone starts
// no new pass.
QString kvoMainTrackWarmupSignature(const QStringList& paths) {
    QStringList sorted = paths;
    sorted.sort();
    return sorted.join(QLatin1Char('|'));
}

QString kvoMebibytesText(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1);
}
