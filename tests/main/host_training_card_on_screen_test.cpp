// The host's training card on its screen: the mode's tracks by name in the chooser, the card
// without files, and its controls reaching the page's training operations.
#include "audio/kvo_host_playback.h"
#include "kvo_host_screen_window.h"

#include "main/kvo_host_screen_model.h"

#include <QDir>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

// Without the environment variable this does nothing, so normal runs leave no files. With it, a
// picture that cannot be saved fails the test; the folder has to exist, since saving does not
// create it.
void saveHostTrainingShot(QQuickWindow& window, const char* name) {
    const QString folder = qEnvironmentVariable("KVO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name))));
    }
}

} // namespace

TEST(HostTrainingCardOnScreen, ShowsTheModesTracksAndClosesThroughThePage) {
    KvoHostScreenWindow s(1280, 720);
    ASSERT_NE(s.root, nullptr);
    EXPECT_EQ(s.item("remoteSpecialOverlay"), nullptr);

    // The state is written directly, which the screen does not notice by itself; the stateChanged
    // signal below makes it read the new values.
    s.t.page->hostPlayback().state()._activeOverlay = QStringLiteral("sally");
    s.t.page->hostPlayback().state()._specialTracks = {QStringLiteral("/t/sally/Kraft 1.mp3"),
                                                       QStringLiteral("/t/sally/Sally.Up.wav"),
                                                       QStringLiteral("/t/sally/Finale.flac")};
    s.t.page->hostPlayback().state()._specialIndex = 7; // beyond the list: the last one shows
    Q_EMIT s.t.page->stateChanged();
    // The card appears some time after the signal. Its items must not be touched before that,
    // because a lookup gives nullptr while they do not exist.
    ASSERT_TRUE(KvoHostScreenWindow::until([&] { return s.item("remoteSpecialOverlay") != nullptr; }));
    s.frame();
    EXPECT_EQ(s.item("training-title")->property("text"), "KRAFT AUSDAUER");
    EXPECT_EQ(s.item("training-status")->property("text"), "BEREIT");
    QQuickItem* chooser = s.item("training-chooser");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_TRUE(chooser->isEnabled());
    EXPECT_EQ(chooser->property("count"), 3);
    EXPECT_EQ(chooser->property("currentIndex"), 2);
    EXPECT_EQ(chooser->property("displayText"), "Finale");
    EXPECT_FALSE(s.item("training-no-files")->isVisible());
    saveHostTrainingShot(s.window, "host_training_sally_1280x720.png");

    // Closing goes through the page: first the active overlay is cleared in the playback state,
    // then the card disappears. The two waits check that order, so a card that merely hides itself
    // would fail.
    s.click(s.item("training-close"));
    ASSERT_TRUE(KvoHostScreenWindow::until(
        [&] { return !s.t.page->hostPlayback().state()._activeOverlay.has_value(); }));
    ASSERT_TRUE(KvoHostScreenWindow::until([&] { return s.item("remoteSpecialOverlay") == nullptr; }));
}

TEST(HostTrainingCardOnScreen, WithoutFilesTheButtonsRestAndTheHintShows) {
    KvoHostScreenWindow s(1280, 720);
    ASSERT_NE(s.root, nullptr);
    // A mode is active but its track list is left empty, which is the case under test.
    s.t.page->hostPlayback().state()._activeOverlay = QStringLiteral("tabata");
    Q_EMIT s.t.page->stateChanged();
    ASSERT_TRUE(KvoHostScreenWindow::until([&] { return s.item("remoteSpecialOverlay") != nullptr; }));
    s.frame();
    EXPECT_EQ(s.item("training-title")->property("text"), "POWER INTERVALL");
    EXPECT_EQ(s.item("training-status")->property("text"), "KEINE AUDIODATEIEN GEFUNDEN");
    EXPECT_TRUE(s.item("training-no-files")->isVisible());
    EXPECT_FALSE(s.item("training-chooser")->isVisible());
    // A false hasPressed means that the button has no press action, so without files these three
    // cannot start an operation.
    for (const char* button : {"training-reset", "training-play", "training-next"}) {
        EXPECT_FALSE(s.item(button)->property("hasPressed").toBool()) << button;
    }
    saveHostTrainingShot(s.window, "host_training_nofiles_1280x720.png");
}
