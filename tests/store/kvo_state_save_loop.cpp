// Saves the local state in an endless loop with a large team library, printing one line per
// finished save. The crash test kills it at arbitrary moments and checks what it left behind.
#include "audio/engine/kvo_audio_engine.h"
#include "audio/engine/kvo_null_audio_output.h"
#include "main/desktop_page_state.h"
#include "store/kvo_preferences.h"
#include "store/kvo_team_library.h"
#include "util/kvo_clock.h"
#include "util/kvo_random.h"

#include "kvo_task_wait.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    KvoRealClock clock;
    KvoSystemRandom random;
    KvoPreferences preferences(QCoreApplication::arguments().value(1));
    KvoAudioEngine engine(std::make_unique<KvoNullAudioOutput>());
    KorvantoDesktopPageState page(KorvantoDesktopPageDeps{.clock = clock,
                                                          .preferences = preferences,
                                                          .random = random,
                                                          .setClipboardText = [](const QString&) {},
                                                          .installKeyboardHandler = false,
                                                          .bootOnSetUp = false,
                                                          .audioEngine = &engine});
    page.setUp();
    for (long round = 1;; ++round) {
        KvoTeamList teams;
        for (int i = 0; i < 30; ++i) {
            KvoJson segments = KvoJson::array();
            for (int s = 0; s < 8; ++s) {
                segments.push_back(KvoJson::object(
                    {{"name", "Cut " + std::to_string(s)}, {"start", s * 8.0}, {"end", s * 8.0 + 7.5}}));
            }
            teams.append(KvoTeam::fromJson(
                KvoJson::object({{"id", "team-" + std::to_string(i)},
                                 {"name", "Team " + std::to_string(i) + " round " + std::to_string(round)},
                                 {"track", "teams/t" + std::to_string(i) + "/main/song.mp3"},
                                 {"segments", segments}})));
        }
        page.teamLibrary().setTeams(teams);
        page.teamLibrary().setCurrentId(QStringLiteral("team-0"));
        // A save is written at the next turn of the event loop: wait for it before reporting it.
        kvoWait(page.teamLibrary().saveLocalState(round % 3 == 0));
        std::printf("saved %ld\n", round);
        std::fflush(stdout);
    }
}
