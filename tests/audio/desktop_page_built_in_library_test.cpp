// The built-in library of the runtime folder that the build made next to kvo_app (not a fixture):
// its count tracks are offered, listened to, chosen, played and sent in a team package, and both
// training modes play its tracks.
#include "audio/engine/kvo_ffmpeg_decode.h"
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_team_packages.h"
#include "control_center/kvo_zip_archive.h"
#include "kvo_answering_cadenzo_picker.h"
#include "kvo_playback_page.h"
#include "store/kvo_cadenzo_picker.h"
#include "store/kvo_special_folders.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <cmath>

namespace {

// The runtime folder beside the built program, as the program's first search place finds it.
QString builtRuntimeDir() {
    return QFileInfo(QStringLiteral(KVO_APP_PATH))
        .absoluteDir()
        .filePath(QStringLiteral("data/mirel_assets/korvanto_runtime"));
}

QString builtRuntimeLibrary() {
    return builtRuntimeDir() + QStringLiteral("/library");
}

QStringList fileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) {
        names << QFileInfo(path).fileName();
    }
    return names;
}

// The audio of a file, decoded as the players decode it (mono is enough to measure it).
KvoPcmPtr decoded(const QString& path) {
    KvoDecodeResult<KvoPcmPtr> result = kvoDecodeFileToPcm(path, KvoAudioFormat{44100, 1}, KvoCancelToken());
    EXPECT_TRUE(result.ok()) << path.toStdString() << ": "
                             << (result.failure ? result.failure->message.toStdString() : std::string());
    return result.value;
}

float peakOf(const KvoPcm& pcm) {
    float peak = 0.0f;
    for (const float sample : pcm.samples) {
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

// Audible, and below full scale where it is decoded: a track made up to full scale comes back from
// the encoder with samples beyond it, which a player's output clips. Within 0.1 dB of full scale
// counts as reaching it (a level meter shows 0.0 dB there).
void expectAudibleWithHeadroom(const KvoPcm& pcm) {
    const float peak = peakOf(pcm);
    EXPECT_GT(peak, 0.5f);
    EXPECT_LT(peak, 0.9886f) << "a decoded sample reaches full scale";
}

class DesktopPageBuiltInLibrary : public KvoPlaybackPageTest {
protected:
    void SetUp() override {
        KvoPlaybackPageTest::SetUp();
        ASSERT_TRUE(QFileInfo(builtRuntimeDir() + QStringLiteral("/templates/index.html")).isFile())
            << "no runtime folder next to " << KVO_APP_PATH;
        page()._runtimeDir = builtRuntimeDir();
    }
};

} // namespace

// What the build put there: count tracks of whole eights at their tempo (so that they repeat in
// time), training tracks of a few minutes, all audible and none clipped, and all together well
// under 10 MB.
TEST(BuiltInLibrary, TheBuiltRuntimeFolderHoldsCountAndTrainingTracks) {
    const QList<KvoCadenzoTrackEntry> counts =
        kvoListCadenzoEntries(builtRuntimeLibrary() + QStringLiteral("/Cadenzo"), kvoListDirectory);
    QStringList names;
    for (const KvoCadenzoTrackEntry& entry : counts) {
        names << entry.name;
    }
    EXPECT_EQ(names, (QStringList{"Achter 120 BPM", "Achter 130 BPM", "Achter 140 BPM", "Achter 150 BPM",
                                  "Achter 160 BPM"}));
    static const QRegularExpression tempoOf(QStringLiteral("^Achter (\\d+) BPM$"));
    for (const KvoCadenzoTrackEntry& entry : counts) {
        SCOPED_TRACE(entry.name.toStdString());
        const KvoPcmPtr pcm = decoded(entry.path);
        ASSERT_TRUE(pcm);
        const double seconds = static_cast<double>(pcm->frames()) / pcm->format.sampleRate;
        const double eights = seconds / (8 * 60.0 / tempoOf.match(entry.name).captured(1).toDouble());
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 120.0);
        EXPECT_NEAR(eights, std::round(eights), 0.01) << seconds << " s are not whole eights";
        expectAudibleWithHeadroom(*pcm);
    }

    for (const char* kind : {"tabata", "sally"}) {
        SCOPED_TRACE(kind);
        const std::optional<QString> folder =
            kvoFindBuiltInSpecialFolder(builtRuntimeLibrary(), QString::fromLatin1(kind), kvoListDirectory);
        ASSERT_TRUE(folder);
        const QStringList tracks = kvoSortedAudioFiles(*folder, kvoListDirectory);
        EXPECT_EQ(tracks.size(), 2);
        for (const QString& track : tracks) {
            SCOPED_TRACE(track.toStdString());
            const KvoPcmPtr pcm = decoded(track);
            ASSERT_TRUE(pcm);
            EXPECT_GE(pcm->frames(), 120 * pcm->format.sampleRate) << "a session of minutes";
            expectAudibleWithHeadroom(*pcm);
        }
    }

    qint64 bytes = 0;
    for (QDirIterator it(builtRuntimeLibrary(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        bytes += QFileInfo(it.next()).size();
    }
    EXPECT_GT(bytes, 0);
    EXPECT_LT(bytes, 7 * 1024 * 1024);
}

// The picker offers the built-in count tracks, one can be listened to, the chosen one becomes the
// team's count track and plays, and a team package carries it to a host that has no such folder.
TEST_F(DesktopPageBuiltInLibrary, ACountTrackIsListenedToChosenPlayedAndSentInATeamPackage) {
    KvoAnsweringCadenzoPicker picker;
    picker.answer = KvoCadenzoPickerResult{.czTrack = QStringLiteral("Cadenzo/Achter 140 BPM.m4a")};
    page().setCadenzoPicker(&picker);
    kvoWait(page().hostPlayback()._pickCadenzoTrack());
    ASSERT_EQ(picker.offered.size(), 5);
    EXPECT_EQ(picker.offered.at(2).relativePath, QStringLiteral("Cadenzo/Achter 140 BPM.m4a"));

    // The picker's preview plays the offered file on a player of its own.
    KvoCadenzoPickerDialogState dialog(picker.offered, [this]() -> std::unique_ptr<KvoPreviewPlayer> {
        return std::make_unique<KvoEnginePreviewPlayer>(*t.engine);
    });
    dialog.togglePreview(picker.offered.at(0).path);
    ASSERT_TRUE(until([&dialog] { return dialog.previewing(); }));
    EXPECT_EQ(dialog.previewPath(), picker.offered.at(0).path);
    dialog.cancel();

    EXPECT_EQ(page().teamLibrary().currentTeam()->czTrack(), QStringLiteral("Cadenzo/Achter 140 BPM.m4a"));
    kvoWait(page().hostPlayback()._playCadenzo());
    ASSERT_TRUE(page().hostPlayback().state()._isCzPlaying) << page()._logs.join('\n').toStdString();
    ASSERT_TRUE(until([this] {
        play(20);
        return page().hostPlayback().state()._czPosition > 500;
    }));
    EXPECT_GT(page().hostPlayback().state()._czDuration, 60'000);
    kvoWait(page().hostPlayback()._pausePlaybackGlobal());

    const KvoBuiltTeamPackage built =
        kvoWait(page()._teamPackages->_buildTeamPackage(QStringList{QStringLiteral("a")}));
    ASSERT_TRUE(built.file);
    const QString builtTrack = builtRuntimeLibrary() + QStringLiteral("/Cadenzo/Achter 140 BPM.m4a");
    {
        KvoZipReader zip(built.file->fileName());
        QByteArray carried;
        for (std::int64_t i = 0; i < zip.entryCount(); ++i) {
            if (zip.entry(i).name == QStringLiteral("library/Cadenzo/Achter 140 BPM.m4a")) {
                carried = zip.read(zip.entry(i));
            }
        }
        EXPECT_EQ(carried, kvoReadFileBytes(builtTrack)) << "the package holds the track itself";
    }
    settle();

    // Another host, whose runtime folder has no count tracks: the package brings the file along.
    KvoTestPage other;
    other.page->_runtimeDir = other.root.path() + QStringLiteral("/korvanto_runtime");
    const KvoJson imported = kvoWait(other.page->_teamPackages->_importTeamZipBytes(
        built.file->fileName(), QStringLiteral("Test"), false));
    ASSERT_EQ(imported["ok"], true) << imported.dump();
    std::optional<KvoTeam> team = other.page->teamLibrary().teamById(QStringLiteral("a"));
    ASSERT_TRUE(team);
    EXPECT_EQ(team->czTrack(), QStringLiteral("Cadenzo/Achter 140 BPM.m4a"));
    const std::optional<QString> file =
        kvoWait(other.page->teamLibrary().resolveLibraryFile(team->czTrack()));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->startsWith(other.page->teamLibrary().localLibraryRoot())) << file->toStdString();
    EXPECT_EQ(kvoReadFileBytes(*file), kvoReadFileBytes(builtTrack));
}

// Both training modes find their built-in folder and play its tracks.
TEST_F(DesktopPageBuiltInLibrary, BothTrainingModesPlayTheirBuiltInTracks) {
    const struct {
        const char* mode;
        QStringList tracks;
    } rows[] = {
        {"tabata", {"Intervall 20-10 x8.m4a", "Intervall 30-15 x6.m4a"}},
        {"sally", {"Hoch Runter 2 Sekunden.m4a", "Hoch Runter 4 Sekunden.m4a"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        kvoWait(page().hostPlayback()._openHostSpecialMode(QString::fromLatin1(row.mode)));
        const KvoHostPlaybackState& state = page().hostPlayback().state();
        ASSERT_EQ(state._activeOverlay, QString::fromLatin1(row.mode));
        EXPECT_EQ(fileNames(state._specialTracks), row.tracks);
        kvoWait(page().hostPlayback()._toggleHostSpecialPlayback());
        ASSERT_TRUE(until([this, &state] {
            play(20);
            return state._specialPlaying && state._specialPosition > 500;
        })) << page()._logs.join('\n').toStdString();
        EXPECT_GT(state._specialDuration, 120'000);
        kvoWait(page().hostPlayback()._closeHostSpecialMode());
        EXPECT_FALSE(state._specialPlaying);
    }
}
