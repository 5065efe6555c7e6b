// Renders the host screens with a seeded library of a few teams, one of them playing, at the
// sizes the layouts are made for. A review tool: it waits for real frames.
#include "audio/kvo_host_playback.h"
#include "control_center/kvo_control_center.h"
#include "cut_studio/kvo_cut_capture.h"
#include "kvo_qml_warning_watch.h"
#include "l10n/kvo_locale_controller.h"
#include "main/desktop_page_state.h"
#include "model/kvo_team.h"
#include "server/kvo_host_server.h"
#include "stage/kvo_brimlo_mode.h"
#include "stage/kvo_quick_competition_sheets.h"
#include "store/kvo_preferences.h"
#include "store/kvo_team_library.h"
#include "sync/kvo_pellar_sync.h"
#include "sync/kvo_quick_pellar_notice_dialogs.h"
#include "sync/kvo_quick_pellar_pairing_dialogs.h"
#include "util/kvo_clock.h"
#include "util/kvo_json.h"
#include "util/kvo_random.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// One image to render. `name` becomes the PNG's base name and is what the command line and --list
// use, so it must be unique. `variant` chooses the state: seed reads it to fill the page, and main
// reads it again to open menus and dialogs once the view exists.
struct Shot {
    const char* name;
    int width;
    int height;
    KvoLanguage language;
    // "playing", "empty", "reorder", "power", "muted", "trackerror", "library", "cz", "menu", "training",
    // "cutstudio" (also "cutstudio0" and "cutstudio1": the current team with no or one "1" anchor),
    // "cuts", "uprightcuts", "prompt", "stage...", "guide<step>", "pellar...", "pairing..."
    const char* variant;
};

// Several shots may share a variant and differ in size or language only. A new variant needs a
// branch in seed or main; without one the shot shows the seeded teams with nothing else set.
const Shot kShots[] = {
    {"desktop-1920x1080", 1920, 1080, KvoLanguage::german, "playing"},
    {"desktop-1280x720", 1280, 720, KvoLanguage::german, "playing"},
    {"touch-1000x650", 1000, 650, KvoLanguage::german, "playing"},
    {"upright-600x900", 600, 900, KvoLanguage::german, "playing"},
    {"upright-library-600x900", 600, 900, KvoLanguage::english, "library"},
    {"desktop-empty-1280x720", 1280, 720, KvoLanguage::german, "empty"},
    {"desktop-reorder-1920x1080", 1920, 1080, KvoLanguage::english, "reorder"},
    {"desktop-reorder-1280x720", 1280, 720, KvoLanguage::german, "reorder"},
    {"desktop-menu-1280x720", 1280, 720, KvoLanguage::german, "menu"},
    {"desktop-menu-1920x1080", 1920, 1080, KvoLanguage::german, "menu"},
    {"desktop-power-1280x720", 1280, 720, KvoLanguage::german, "power"},
    {"desktop-muted-1280x720", 1280, 720, KvoLanguage::german, "muted"},
    // The current team's track cannot be played: the deck says why.
    {"desktop-trackerror-1280x720", 1280, 720, KvoLanguage::german, "trackerror"},
    {"touch-trackerror-1000x650", 1000, 650, KvoLanguage::german, "trackerror"},
    {"desktop-training-1280x720", 1280, 720, KvoLanguage::german, "training"},
    {"desktop-cz-1920x1080", 1920, 1080, KvoLanguage::german, "cz"},
    {"desktop-cutstudio-1920x1080", 1920, 1080, KvoLanguage::german, "cutstudio"},
    {"desktop-cutstudio-1280x720", 1280, 720, KvoLanguage::german, "cutstudio"},
    // The tool rail's "1" tile before the first mark and after it: it stays where it was.
    {"desktop-cutstudio-nomark-1920x1080", 1920, 1080, KvoLanguage::german, "cutstudio0"},
    {"desktop-cutstudio-onemark-1920x1080", 1920, 1080, KvoLanguage::german, "cutstudio1"},
    {"desktop-cutstudio-nomark-1280x720", 1280, 720, KvoLanguage::german, "cutstudio0"},
    {"desktop-cutstudio-onemark-1280x720", 1280, 720, KvoLanguage::german, "cutstudio1"},
    {"touch-cutstudio-800x420", 800, 420, KvoLanguage::german, "cutstudio"},
    {"desktop-cuts-1920x1080", 1920, 1080, KvoLanguage::german, "cuts"},
    {"desktop-cuts-1920x1080-en", 1920, 1080, KvoLanguage::english, "cuts"},
    {"desktop-cutstudio-1920x1080-en", 1920, 1080, KvoLanguage::english, "cutstudio"},
    {"desktop-cutstudio-1280x720-en", 1280, 720, KvoLanguage::english, "cutstudio"},
    {"touch-cutstudio-1000x650", 1000, 650, KvoLanguage::german, "cutstudio"},
    {"upright-cuts-600x900", 600, 900, KvoLanguage::german, "uprightcuts"},
    {"tablet-820x1180", 820, 1180, KvoLanguage::german, "playing"},
    {"tablet-cuts-820x1180", 820, 1180, KvoLanguage::german, "uprightcuts"},
    {"upright-cuts-600x900-en", 600, 900, KvoLanguage::english, "uprightcuts"},
    {"upright-prompt-600x900", 600, 900, KvoLanguage::german, "prompt"},
    {"stage-ready-1920x1080", 1920, 1080, KvoLanguage::german, "stage"},
    {"stage-ready-1280x720", 1280, 720, KvoLanguage::german, "stage"},
    {"stage-ready-900x500", 900, 500, KvoLanguage::german, "stage"},
    {"stage-ready-600x900", 600, 900, KvoLanguage::german, "stage"},
    {"stage-cue-1920x1080", 1920, 1080, KvoLanguage::german, "stagecue"},
    {"stage-cue-600x900", 600, 900, KvoLanguage::german, "stagecue"},
    {"stage-last-1280x720", 1280, 720, KvoLanguage::german, "stagelast"},
    {"stage-last-900x500", 900, 500, KvoLanguage::german, "stagelast"},
    {"stage-exit-1280x720", 1280, 720, KvoLanguage::german, "stageexit"},
    {"stage-exit-600x900-en", 600, 900, KvoLanguage::english, "stageexit"},
    // The stage menu and the team sheet on a wide screen.
    {"stage-menu-1920x1080", 1920, 1080, KvoLanguage::german, "stagemenu"},
    {"stage-menu-1280x720", 1280, 720, KvoLanguage::german, "stagemenu"},
    {"stage-teams-1920x1080", 1920, 1080, KvoLanguage::german, "stageteams"},
    {"guide-step0-1280x720", 1280, 720, KvoLanguage::german, "guide0"},
    {"guide-step1-1280x720", 1280, 720, KvoLanguage::german, "guide1"},
    {"guide-step0-1920x1080", 1920, 1080, KvoLanguage::german, "guide0"},
    {"guide-step0-900x500", 900, 500, KvoLanguage::german, "guide0"},
    {"guide-step1-900x500", 900, 500, KvoLanguage::german, "guide1"},
    {"guide-step1-600x900", 600, 900, KvoLanguage::german, "guide1"},
    {"guide-step3-1280x720", 1280, 720, KvoLanguage::german, "guide3"},
    {"guide-step0-600x900", 600, 900, KvoLanguage::german, "guide0"},
    {"guide-step3-600x900-en", 600, 900, KvoLanguage::english, "guide3"},
    // The Pellar section of the control center: without peers, with peers, and its team checklist.
    {"pellar-none-1280x720", 1280, 720, KvoLanguage::german, "pellarnone"},
    {"pellar-none-1280x720-en", 1280, 720, KvoLanguage::english, "pellarnone"},
    {"pellar-peers-1280x720", 1280, 720, KvoLanguage::german, "pellarpeers"},
    {"pellar-peers-1280x720-en", 1280, 720, KvoLanguage::english, "pellarpeers"},
    {"pellar-teams-1280x720", 1280, 720, KvoLanguage::german, "pellarteams"},
    {"pellar-teams-600x900-en", 600, 900, KvoLanguage::english, "pellarteams"},
    // Pellar's notice button: the song offer dialog with one and with three offers, the notice dialog.
    {"pellar-offer-one-1280x720", 1280, 720, KvoLanguage::german, "pellaroffer1"},
    {"pellar-offer-three-1280x720", 1280, 720, KvoLanguage::german, "pellaroffer3"},
    {"pellar-offer-three-600x900", 600, 900, KvoLanguage::german, "pellaroffer3"},
    {"pellar-notice-1280x720", 1280, 720, KvoLanguage::german, "pellarnotice"},
    // Pellar's question for a host found on the LAN; "pairingnoid": a host without a server id.
    {"pellar-pairing-1280x720", 1280, 720, KvoLanguage::german, "pairing"},
    {"pellar-pairing-1280x720-en", 1280, 720, KvoLanguage::english, "pairing"},
    {"pellar-pairing-noid-600x900", 600, 900, KvoLanguage::german, "pairingnoid"},
    {"pellar-pairing-noid-600x900-en", 600, 900, KvoLanguage::english, "pairingnoid"},
    // A host name of 60 lines: title and buttons stay on screen, the question scrolls.
    {"pellar-pairing-tall-1280x720", 1280, 720, KvoLanguage::german, "pairingtall"},
};

// The shots of the control center's Pellar section (the other "pellar" shots are its dialogs).
bool isPeerEditorShot(const QString& variant) {
    // Compared in full, since a test for the prefix "pellar" would also take in the offer and
    // notice shots. Main cuts the first six letters off these names, so a variant added here must
    // start with "pellar".
    return variant == QLatin1String("pellarnone") || variant == QLatin1String("pellarpeers") ||
           variant == QLatin1String("pellarteams");
}

void waitMs(int ms) {
    // The nested loop keeps the scene animating and rendering while main waits; the timer ends it
    // after the given time.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seed relies on the order and the ids: Sparks must stay first, with its active program first in
// mainPrograms, because the anchors are replaced by index. Its anchors and segments stand both on
// the team and in that program, so a change belongs in both places. The rest covers sparse data:
// Minis has no track, Peewees no category, one segment and one extra track have no name, and the
// last segment has no end.
const char* kTeams = R"json([
  {"id":"t-sparks","name":"Sparks","category":"Junior Level 2 (J2)","track":"Sparks/kuer.mp3","czTrack":"cz/count.mp3",
   "mainPrograms":[{"id":"p-kuer","name":"Kür 2025","track":"Sparks/kuer.mp3","eightCountAnchors":[4.0,8.8,13.6],
                    "segments":[{"name":"Intro","start":0,"end":14,"syncId":"s1"},
                                {"name":"Stunts","start":14,"end":38,"syncId":"s2"},
                                {"name":"Pyramide","start":38,"end":62,"syncId":"s3"},
                                {"name":"","start":62,"end":80,"syncId":"s4"},{"name":"Tanz","start":80,"syncId":"s5"}]},
                   {"id":"p-show","name":"Showprogramm","track":"Sparks/show.mp3"}],
   "activeProgramId":"p-kuer","eightCountAnchors":[4.0,8.8,13.6],"musicSetup":"extended",
   "segments":[{"name":"Intro","start":0,"end":14,"syncId":"s1"},{"name":"Stunts","start":14,"end":38,"syncId":"s2"},
               {"name":"Pyramide","start":38,"end":62,"syncId":"s3"},{"name":"","start":62,"end":80,"syncId":"s4"},
               {"name":"Tanz","start":80,"syncId":"s5"}],
   "extraTracks":[{"id":"x1","name":"Einlauf","track":"Sparks/einlauf.mp3"},
                  {"id":"x2","name":"Jubel","track":"Sparks/jubel.mp3"},{"id":"x3","name":"","track":"Sparks/x.mp3"}]},
  {"id":"t-blitz","name":"Blitz Seniors","category":"Senior Coed Level 5","track":"Blitz/main.mp3"},
  {"id":"t-minis","name":"Minis","category":"Mini","track":""},
  {"id":"t-comets","name":"Comets Youth All Girl","category":"Youth","track":"Comets/main.mp3"},
  {"id":"t-open","name":"Open Elite","category":"Senior (Coed Elite 7)","track":"Open/main.mp3"},
  {"id":"t-peewee","name":"Peewees","category":"","track":"Peewee/main.mp3"}
])json";

// Pending song offers (the first `count` of three) or the last notice, for the notice button.
void seedPellarNotice(KorvantoDesktopPageState& page, const QString& variant) {
    // The three offers differ in form: the first has a display name and one source, the second has
    // two sources and no display name, and the third belongs to another team.
    const char* offers = R"json([
      {"teamId":"t-sparks","teamName":"Sparks","slot":"program:p-kuer","displayName":"Kür 2025","fileName":"kuer.mp3",
       "versionKey":"v1","sources":[{"serverId":"kvo-halle-b","address":"http://127.0.0.2:8000"}]},
      {"teamId":"t-sparks","teamName":"Sparks","slot":"cadenzo","fileName":"count.mp3","versionKey":"v2",
       "sources":[{"serverId":"kvo-halle-b","address":"http://127.0.0.2:8000"},
                  {"serverId":"kvo-halle-c","address":"http://127.0.0.3:8000"}]},
      {"teamId":"t-blitz","teamName":"Blitz Seniors","slot":"extra:x1","displayName":"Einlauf","fileName":"einlauf.mp3",
       "versionKey":"v3","sources":[{"serverId":"kvo-halle-b","address":"http://127.0.0.2:8000"}]}
    ])json";
    const KvoJson list = KvoJson::parse(offers);
    // "pellarnotice" yields 0, so no offer is queued and only the notice below is left to show.
    // The count must not exceed the length of the list above.
    const int count =
        variant == QLatin1String("pellaroffer1") ? 1 : (variant == QLatin1String("pellaroffer3") ? 3 : 0);
    for (int i = 0; i < count; ++i) {
        page._pellar->_pellarSongOffers.push_back(list.at(i));
    }
    // Set for the offer variants too, where it stands beside the queued offers.
    page._pellar->_pellarLastNotice = KvoJson{
        {"kind", "info"},
        {"title", "Neue Saison übernommen"},
        {"message",
         "Halle B hat für „Sparks“ eine neue Saison begonnen. Die bisherige Saison wurde archiviert."}};
}

// Writes the state straight into the page and its parts instead of booting, loading files or
// playing audio. Branches are not exclusive: one variant can pass through several, and later ones
// build on or override what earlier ones set, so their order matters.
void seed(KorvantoDesktopPageState& page, const QString& variant) {
    // Main switches the boot off, so the flags that mark the page as mounted and booted are set by
    // hand.
    page._mounted = true;
    page._bootDone = true;
    page.teamLibrary().setTeamDataStatus(QStringLiteral("Keine Teamdaten gefunden"));
    // The clock counts in microseconds, hence the factor 1000 on Qt's milliseconds. A fixed time
    // gives the same clock in each run.
    page._clockNow = QDateTime(QDate(2025, 5, 17), QTime(18, 42, 7)).toMSecsSinceEpoch() * 1000;
    page.hostServer().setHostAddressText(QStringLiteral("192.168.1.20:8000"));
    // "empty" skips this block and so keeps the status text set above, with no team and no current
    // id.
    if (variant != QLatin1String("empty")) {
        KvoJson teams = KvoJson::parse(kTeams);
        // Changed in the JSON before the teams are built from it. "cutstudio0" ends in 0 and gets
        // an empty list; "cutstudio1" gets the single anchor 4.0. Team and active program receive
        // the same list so that they agree.
        if (variant == QLatin1String("cutstudio0") || variant == QLatin1String("cutstudio1")) {
            // The tool rail before the first "1" and right after it.
            const KvoJson anchors =
                variant.endsWith(QLatin1Char('0')) ? KvoJson::array() : KvoJson::array({4.0});
            teams[0]["eightCountAnchors"] = anchors;
            teams[0]["mainPrograms"][0]["eightCountAnchors"] = anchors;
        }
        for (const auto& team : teams) {
            page.teamLibrary().editTeams().append(KvoTeam::fromJson(team));
        }
        // The id has to belong to a team appended just above. The stage branch further down reads
        // it back.
        page.teamLibrary().setCurrentId(QStringLiteral("t-sparks"));
        page.teamLibrary().setTeamDataStatus(QStringLiteral("6 Teams geladen"));
    }
    // These four share a running main track. Positions and durations are in microseconds:
    // 14'100'000 is 14.1 s, just inside Sparks' second segment, which starts at 14, and
    // 151'000'000 is 2:31.
    if (variant == QLatin1String("playing") || variant == QLatin1String("library") ||
        variant == QLatin1String("power") || variant == QLatin1String("muted")) {
        page.hostPlayback().state()._mainPlaying = true;
        page.hostPlayback().state()._mainPosition = 14'100'000;
        page.hostPlayback().state()._mainDuration = 151'000'000;
        page.hostPlayback().state()._loadedMainPath = QString();
        QList<double> bands;
        // 48 made-up analyzer bands that get lower to the right. Band 0 is 0.25, since the sine is
        // 0 there. The factor falls from 1 to 0.4125 at band 47, so values stay between 0.25 and
        // 0.85 overall and below 0.5 at the right end.
        for (int i = 0; i < 48; ++i) {
            bands.append(0.25 + 0.6 * std::abs(std::sin(i * 0.37)) * (1.0 - i / 80.0));
        }
        page.hostPlayback()._setMainLiveAnalyzerBands(bands);
    }
    // Only the error text is set; no file is opened or decoded for it.
    if (variant == QLatin1String("trackerror")) {
        page.hostPlayback().state()._mainTrackError = QStringLiteral(
            "Main-Track konnte nicht vorbereitet werden: Audiodatei konnte nicht dekodiert werden: "
            "/home/trainer/Korvanto/library/teams/Sparks/main/Finale Sparks.mp3 (Invalid data found when "
            "processing input)");
    }
    // The count track runs at 6 of 32 s while the main track rests at 40 of 151 s, as its playing
    // flag is not set here.
    if (variant == QLatin1String("cz")) {
        page.hostPlayback().state()._isCzPlaying = true;
        page.hostPlayback().state()._czPosition = 6'000'000;
        page.hostPlayback().state()._czDuration = 32'000'000;
        page.hostPlayback().state()._mainPosition = 40'000'000;
        page.hostPlayback().state()._mainDuration = 151'000'000;
    }
    // The prefix also matches "cutstudio0" and "cutstudio1", which differ from "cutstudio" only in
    // the anchors replaced above.
    if (variant.startsWith(QLatin1String("cutstudio"))) {
        // The cut-studio layout with a capture running from 1:05, the team's three anchors and an
        // audio-sync delay of 150 ms.
        page._hostDeckSplitMode = true;
        page.hostPlayback().state()._mainPlaying = true;
        page.hostPlayback().state()._mainPosition = 71'000'000;
        page.hostPlayback().state()._mainDuration = 151'000'000;
        page.hostPlayback().state()._loadedMainPath = QString();
        // With the position at 71 s, the open capture is 6 s long. The start has to lie before the
        // position.
        page._cutCapture->setCaptureStart(65'000'000);
        page.hostPlayback().state()._analyzerDelayMs = 150;
    }
    if (variant == QLatin1String("cuts") || variant == QLatin1String("uprightcuts")) {
        // The second cut plays, at a third of its length.
        page.hostPlayback().state()._mainPlaying = true;
        page.hostPlayback().state()._mainPosition = 22'000'000;
        page.hostPlayback().state()._mainDuration = 151'000'000;
        page.hostPlayback().state()._loadedMainPath = QString();
        // The index counts from 0, so 1 is Sparks' segment "Stunts". Start and end are in seconds,
        // unlike the position in microseconds: 22 s lies 8 s into the 24 s from 14 to 38. They
        // must match the segment in kTeams.
        page.hostPlayback().state()._activeCutIndex = 1;
        page.hostPlayback().state()._activeCutStart = 14;
        page.hostPlayback().state()._activeCutEnd = 38;
    }
    // The upright shots take the same running cut from the block above and only switch the
    // portrait panel to it.
    if (variant == QLatin1String("uprightcuts")) {
        page._hostPortraitPanel = KvoHostPanel::cuts;
    }
    // Split mode alone, without a playing track or a capture.
    if (variant == QLatin1String("prompt")) {
        page._hostDeckSplitMode = true;
    }
    if (variant == QLatin1String("library")) {
        page._hostPortraitPanel = KvoHostPanel::library;
        // Takes back the playing flag set in the shared block above, while position, duration and
        // bands stay. This branch therefore has to come after that one.
        page.hostPlayback().state()._mainPlaying = false;
    }
    if (variant == QLatin1String("reorder")) {
        page.teamLibrary().setTeamReorderMode(true);
    }
    // The dialog lies over the playing state, because "power" also passes through the shared
    // block.
    if (variant == QLatin1String("power")) {
        page.hostServer().setPowerDialog(true, QString());
    }
    if (variant == QLatin1String("training")) {
        page.hostPlayback().state()._activeOverlay = QStringLiteral("sally");
        page.hostPlayback().state()._specialTracks = {
            QStringLiteral("/training/sally/Kraft Ausdauer 1.mp3"),
            QStringLiteral("/training/sally/Sally Up - Langversion für die Halle.mp3"),
            QStringLiteral("/training/sally/Finale.wav")};
        // Counted from 0, so the second and longest name is the one playing. The index must stay
        // below the number of tracks.
        page.hostPlayback().state()._specialIndex = 1;
        page.hostPlayback().state()._specialPlaying = true;
    }
    // The track keeps running in this shot; only its volume is 0.
    if (variant == QLatin1String("muted")) {
        page.hostPlayback().state()._volMain = 0;
    }
    // The prefix covers six variants: the plain stage, cue, last, exit, menu and teams. They all
    // start from this ready state, and the branches below add to it.
    if (variant.startsWith(QLatin1String("stage"))) {
        // On stage with the show track of the current team ready.
        page._brimlo->_competitionMode = true;
        page.hostPlayback().state()._loadedMainPath = QStringLiteral("/library/Sparks/kuer.mp3");
        page._brimlo->_competitionReadyTeamId = page.teamLibrary().currentId();
        // Copied from the loaded path so that the ready track and the loaded track are the same;
        // the ready team is likewise the current one.
        page._brimlo->_competitionReadyPath = page.hostPlayback().state()._loadedMainPath;
        page.hostPlayback().state()._mainDuration = 151'000'000;
    }
    if (variant == QLatin1String("stagecue") || variant == QLatin1String("stageexit")) {
        // A held sound check, a few seconds in.
        page._brimlo->_competitionCueActive = variant == QLatin1String("stagecue");
        page.hostPlayback().state()._mainPlaying = true;
        page.hostPlayback().state()._mainPosition = 4'300'000;
    }
    if (variant == QLatin1String("stagelast")) {
        // The performance in its last ten seconds.
        page.hostPlayback().state()._mainPlaying = true;
        // 143.5 s of the 151 s set in the stage block leaves 7.5 s. A change of that duration has
        // to move this position too.
        page.hostPlayback().state()._mainPosition = 143'500'000;
    }
    if (isPeerEditorShot(variant)) {
        // Two peers, one decision waiting, three teams chosen; without peers the state after a start.
        KvoPellarSync& pellar = *page._pellar;
        if (variant != QLatin1String("pellarnone")) {
            pellar._pellarPeers.insert(QStringLiteral("http://192.168.1.31:8000"));
            pellar._pellarPeers.insert(QStringLiteral("http://192.168.1.44:8000"));
            // The chosen address is one of the two peers inserted above.
            pellar._pellarPeerAddress = QStringLiteral("http://192.168.1.31:8000");
            pellar._pellarStatus = QStringLiteral("Entscheidung offen");
            // Plain milliseconds here, while the page clock is in microseconds. 18:41:52 lies 15 s
            // before the seeded clock time of 18:42:07.
            pellar._pellarLastSyncAt = QDateTime(QDate(2025, 5, 17), QTime(18, 41, 52)).toMSecsSinceEpoch();
            // An empty object is enough to make the list hold one entry.
            pellar._pellarInfoNotices.push_back(KvoJson::object());
            // These ids must exist in kTeams; three of its six teams are selected.
            for (const char* id : {"t-sparks", "t-blitz", "t-open"}) {
                pellar._pellarSelectedTeamIds.insert(QString::fromLatin1(id));
            }
        }
        // Opened after the peers are in place, and for "pellarnone" as well, which shows the
        // section without them.
        page._openControlCenter();
    }
    // Comes last, so that the rebuild sees the complete state and not a half-filled one.
    page._requestRebuild();
}

} // namespace

int main(int argc, char* argv[]) {
    // --list names every shot, one a line, and renders nothing.
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        // Handled before the application object is created, so listing needs no display. With
        // further arguments --list is not taken here and ends in the usage text below.
        for (const Shot& shot : kShots) {
            std::printf("%s\n", shot.name);
        }
        return 0;
    }
    QGuiApplication application(argc, argv);
    // A QML warning about one of Korvanto's own files fails the run, listed at its end.
    KvoQmlWarningWatch warnings;
    // Started before the first QML is loaded, so that warnings from loading are seen as well.
    warnings.watchLog();
    const QStringList args = QGuiApplication::arguments();
    // A first argument with a leading dash is refused, so a mistyped option does not become the
    // name of an output folder.
    if (args.size() < 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: kvo_host_screens <output folder> [shot ...]\n"
                             "       kvo_host_screens --list\n");
        return 2;
    }
    const QString outDir = args.at(1);
    const QStringList only = args.mid(2);
    // A shot name this program does not know is named, and nothing is written.
    QStringList unknown;
    // All names are checked before the first render, and the unknown ones are reported together.
    // The return comes before mkpath, so not even the output folder is created.
    for (const QString& asked : only) {
        if (std::none_of(std::begin(kShots), std::end(kShots),
                         [&asked](const Shot& shot) { return asked == QLatin1String(shot.name); })) {
            unknown.append(asked);
        }
    }
    if (!unknown.isEmpty()) {
        std::fprintf(stderr, "unknown shot: %s\n", qPrintable(unknown.join(QStringLiteral(", "))));
        return 1;
    }
    QDir().mkpath(outDir);
    // Has to be set before any Qt Quick Controls are loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // Both data folders of the environment and the preferences file point into this temporary
    // folder, set before the first page is built. It is declared before the preferences and so is
    // removed after they are destroyed.
    QTemporaryDir home;
    qputenv("LOCALAPPDATA", home.filePath(QStringLiteral("local")).toUtf8());
    qputenv("APPDATA", home.filePath(QStringLiteral("roaming")).toUtf8());
    KvoPreferences preferences(home.filePath(QStringLiteral("kvo_preferences.json")));
    // Fixed, so that the images do not depend on the locale of the machine.
    KvoLocaleController::instance().setSystemLocale(QLocale(QLocale::German, QLocale::Germany));
    KvoLocaleController::instance().initialize(&preferences);
    KvoRealClock clock;
    KvoSystemRandom random;

    int failures = 0;
    // The preferences, clock and random source are shared by the whole run; page, view and dialogs
    // are made anew for each shot, so seeded state does not carry over.
    for (const Shot& shot : kShots) {
        const QString name = QString::fromLatin1(shot.name);
        if (!only.isEmpty() && !only.contains(name)) {
            continue;
        }
        KvoLocaleController::instance().setLanguage(shot.language);
        KorvantoDesktopPageDeps deps{clock, preferences, random};
        deps.installKeyboardHandler = false;
        // Seed stands in for the boot; a real one would compete with the state it writes.
        deps.bootOnSetUp = false;
        KorvantoDesktopPageState page(deps);
        seed(page, QString::fromLatin1(shot.variant));

        // Declared after the page and so destroyed before it: the QML holds a pointer to the page
        // and must not outlive it.
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setColor(QColor(QStringLiteral("#03060D")));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        const QString variant = QString::fromLatin1(shot.variant);
        // "guide3" gives 3, the number after the five letters. Other variants give -1, which also
        // switches off the wait for the guide card below.
        const int guideStep = variant.startsWith(QLatin1String("guide")) ? variant.mid(5).toInt() : -1;
        // "pellarteams" becomes "teams"; shots outside the peer section pass an empty text.
        const QString pellarShot = isPeerEditorShot(variant) ? variant.mid(6) : QString();
        // Must come before setSource, so that the root object has its page from the moment its
        // bindings are first evaluated.
        view.setInitialProperties({{QStringLiteral("pageState"), QVariant::fromValue(&page)},
                                   {QStringLiteral("guideStep"), guideStep},
                                   {QStringLiteral("pellarShot"), pellarShot}});
        view.setSource(QUrl::fromLocalFile(QStringLiteral(KVO_HOST_SCREENS_QML)));
        // The lines below use the root object, which exists only once the view is ready. A shot
        // that does not load is counted and skipped.
        if (view.status() != QQuickView::Ready) {
            for (const QQmlError& error : view.errors()) {
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            }
            ++failures;
            continue;
        }
        view.resize(shot.width, shot.height);
        view.show();
        if (QLatin1String(shot.variant) == QLatin1String("menu")) {
            // Gives the page time to create the panel, which is then found by its object name and
            // called by method name. Both are plain strings, so renaming them in the QML needs the
            // same change here.
            waitMs(300);
            if (QObject* panel = view.rootObject()->findChild<QObject*>(QStringLiteral("libraryPanel"))) {
                QMetaObject::invokeMethod(panel, "_openLibraryMenu");
            }
        }
        // Declared ahead of the tasks that use it and so destroyed after them. It gets a dialog
        // layer only in the two variants that open a sheet.
        KvoQuickCompetitionSheets sheets;
        std::optional<QCoro::Task<std::optional<bool>>> exitQuestion;
        if (variant == QLatin1String("stageexit")) {
            sheets.setDialogLayer(view.rootObject());
            // A QCoro task starts running when it is called, so the question opens without being
            // awaited. Nobody answers it; the optional keeps the pending task until the shot ends.
            // The dialog layer has to be set first.
            exitQuestion.emplace(sheets.confirmExit(page.hostPlayback().state()._mainPlaying));
        }
        std::optional<QCoro::Task<std::optional<QString>>> teamChoice;
        if (variant == QLatin1String("stageteams")) {
            sheets.setDialogLayer(view.rootObject());
            // Works like the exit question: the sheet opens at once and its choice stays pending
            // during the grab. The current team's id is passed along with the list.
            teamChoice.emplace(sheets.chooseTeam(page.teamLibrary().teams(), page.teamLibrary().currentId()));
        }
        if (variant == QLatin1String("stagemenu")) {
            // This wait adds to the common one below, so the menu has 900 ms to open after its
            // call.
            waitMs(300);
            const QString stageName = QStringLiteral("competition-player-view");
            if (QObject* stage = view.rootObject()->findChild<QObject*>(stageName)) {
                QMetaObject::invokeMethod(stage, "_openMenu");
            }
        }
        // Pellar's notice button, as the control center presses it.
        KvoQuickPellarNoticeDialogs pellarDialogs;
        std::optional<QCoro::Task<>> pellarPress;
        if (variant.startsWith(QLatin1String("pellaroffer")) || variant == QLatin1String("pellarnotice")) {
            // Seeded here and not in seed, but still before the press, which shows what is pending
            // at that moment. Layer and dialogs are also attached first.
            seedPellarNotice(page, variant);
            pellarDialogs.setDialogLayer(view.rootObject());
            page._pellar->setNoticeDialogs(&pellarDialogs);
            pellarPress.emplace(page._pellar->_showNextPellarNotice());
        }
        // Pellar's pairing question over the page.
        KvoQuickPellarPairingDialogs pairing;
        std::optional<QCoro::Task<std::optional<KvoPellarPairingChoice>>> pairingQuestion;
        // Tested before the prefix "pairing", which would match this variant too.
        if (variant == QLatin1String("pairingtall")) {
            // Hides the shot's own name inside this block only; the file name further down still
            // uses the outer one. The loop adds "Zeile 1" to "Zeile 60" below the first line.
            QString name = QStringLiteral("Trainingshalle Nord");
            for (int line = 1; line <= 60; ++line) {
                name += QStringLiteral("\nZeile %1").arg(line);
            }
            pairing.setDialogLayer(view.rootObject());
            pairingQuestion.emplace(
                pairing.askPellarPairing(name, QStringLiteral("http://192.168.178.42:8000"), true));
        } else if (variant.startsWith(QLatin1String("pairing"))) {
            pairing.setDialogLayer(view.rootObject());
            // The last argument is true for "pairing" and false for "pairingnoid", the host
            // without a server id.
            pairingQuestion.emplace(pairing.askPellarPairing(QStringLiteral("Trainingshalle Nord"),
                                                             QStringLiteral("http://192.168.178.42:8000"),
                                                             variant == QLatin1String("pairing")));
        }
        // Common to all shots: layouts, dialogs and animations get this time on top of any earlier
        // wait.
        waitMs(900);
        // The guide card glides into place; under a sanitizer build its frames come slowly.
        const QString guideCardName = QStringLiteral("brimlo-guide-card");
        if (QObject* card =
                guideStep >= 0 ? view.rootObject()->findChild<QObject*>(guideCardName) : nullptr) {
            // Up to 100 turns of 100 ms, so about ten seconds at most; after that the shot is
            // taken wherever the card is. The target is read again on each turn, because the
            // placement may still move. Less than half a pixel of difference counts as arrived.
            for (int turn = 0; turn < 100; ++turn) {
                const double target =
                    card->property("placement").toMap().value(QStringLiteral("y")).toDouble();
                if (std::abs(card->property("y").toDouble() - target) < 0.5) {
                    break;
                }
                waitMs(100);
            }
        }
        // The open dialogs are part of the scene, since their layer is the view's root object, and
        // so they appear in the grabbed image.
        const QImage image = view.grabWindow();
        const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    // The controller lives on after main's locals, so its pointer to the preferences is replaced
    // before they go.
    KvoLocaleController::instance().initialize(nullptr);
    // The watch has the last word on the exit code: it receives the result of the shots and adds
    // that of the QML warnings.
    return warnings.verdict(failures == 0 ? 0 : 1);
}
