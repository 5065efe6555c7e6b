#pragma once

// Two built hosts that keep one team in step over Pellar: each with its own home, port and server
// id, the other's id listed for automatic connection and the other's loopback address as the only
// one its discovery probes. Both start with the same team "t1": one program with three cuts and a
// generated track in the library.
#include "kvo_app_environment.h"
#include "kvo_audio_fixtures.h"

inline bool kvoPellarPairWrite(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline const QString kvoPellarPairTrack = QStringLiteral("teams/Blau/main/song.wav");

inline KvoJson kvoPellarPairTeamState() {
    const auto cut = [](const char* name, double start, double end, const char* syncId) {
        return KvoJson{{"name", name},
                       {"start", start},
                       {"end", end},
                       {"syncId", syncId},
                       {"revision", std::string("seed-") + syncId},
                       {"modifiedAt", 1700000000.0},
                       {"modifiedBy", "seed"}};
    };
    const KvoJson program{{"id", "p1"},
                          {"name", "Kür"},
                          {"track", kvoToUtf8(kvoPellarPairTrack)},
                          {"segments",
                           {cut("Intro", 0, 4, "cut-intro"), cut("Sprung", 4, 9, "cut-sprung"),
                            cut("Finale", 9, 15, "cut-finale")}}};
    return KvoJson{{"teams",
                    {{{"id", "t1"},
                      {"name", "Blau"},
                      {"teamModified", 1700000000.0},
                      {"seasonEpoch", 1700000000.0},
                      {"activeProgramId", "p1"},
                      {"mainPrograms", {program}}}}},
                   {"currentId", "t1"}};
}

// Seeds the host's home as one of the pair and points its discovery at the peer's port (none for
// 0). An error text, empty on success.
inline QString kvoSeedPellarPairHost(KvoAppProcess& host, const QString& ownId, const QString& peerId,
                                     quint16 peerPort) {
    if (!host.home.isValid() || host.port == 0) {
        return QStringLiteral("no home or port");
    }
    host.lanScanHosts.clear();
    if (peerPort != 0) {
        host.lanScanHosts.append(QStringLiteral("127.0.0.1:%1").arg(peerPort));
    }
    const KvoJson preferences{{"mirel.kvo_app_mode", "player"},
                              {"mirel.kvo_pellar_server_id", kvoToUtf8(ownId)},
                              {"mirel.kvo_pellar_auto_connect_server_ids_v1", {kvoToUtf8(peerId)}}};
    const QString library = host.home.filePath(QStringLiteral("local/Korvanto/library/"));
    QDir().mkpath(QFileInfo(library + kvoPellarPairTrack).absolutePath());
    // 40 s of a quiet tone: long enough to play through every step that needs it.
    const QString audioError =
        kvoWriteAudioFile(library + kvoPellarPairTrack, *kvoSinePcm({22050, 1}, 22050 * 40, 440, 0.2));
    if (!audioError.isEmpty()) {
        return audioError;
    }
    if (!kvoPellarPairWrite(kvoPreferencesFileIn(host.home), kvoJsonCompact(preferences)) ||
        !kvoPellarPairWrite(kvoStateFileIn(host.home), kvoJsonIndented(kvoPellarPairTeamState()))) {
        return QStringLiteral("cannot write the home of ") + ownId;
    }
    return {};
}
