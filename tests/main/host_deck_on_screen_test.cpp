// The host's main deck on its screen with a track it cannot play: a track error of any length, at
// the sizes a phone, a tablet and a desktop give the window, is laid out once and rests.
#include "audio/kvo_host_playback.h"
#include "kvo_deck_settle.h"
#include "kvo_host_screen_window.h"

#include "main/kvo_host_screen_model.h"
#include "model/kvo_team.h"
#include "store/kvo_team_library.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <string>

TEST(HostDeckOnScreen, TheDeckRestsWithATrackErrorOfAnyLengthAtAnySize) {
    const QStringList errors = kvoDeckErrorTexts(40, 200);
    for (const KvoDeckWindowShape& shape : kvoDeckWindowShapes) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        KvoHostScreenWindow s(shape.width, shape.height);
        ASSERT_NE(s.root, nullptr);
        KvoJson team = kvoTeamMap(QStringLiteral("a"), QStringLiteral("Sparks"));
        team["track"] = "teams/K/sparks.mp3";
        s.t.page->teamLibrary().setTeams({KvoTeam::fromJson(team)});
        s.t.page->teamLibrary().setCurrentId(QStringLiteral("a"));
        Q_EMIT s.t.page->stateChanged();
        ASSERT_TRUE(KvoHostScreenWindow::until([&s] { return kvoShownDeckContent(s.root.get()) != nullptr; }));
        for (const QString& error : errors) {
            const KvoDeckSettling settling = kvoDeckSettleAfter(s.window, s.root.get(), [&s, &error] {
                s.t.page->hostPlayback().state()._mainTrackError = error;
                Q_EMIT s.t.page->stateChanged();
            });
            ASSERT_FALSE(settling.cut) << error.size() << " characters: the layout went round "
                                       << settling.widthChanges << " times: " << error.toStdString();
            ASSERT_TRUE(settling.rests) << error.size() << " characters: the window still polishes: "
                                        << error.toStdString();
            ASSERT_LE(settling.widthChanges, 8) << error.size() << " characters: " << error.toStdString();
            ASSERT_EQ(s.item("mainDeckReadyLine")->property("text").toString(), error);
        }
    }
}
