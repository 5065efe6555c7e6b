// The remote menu's and the training card's rules: card and chip sizes, the training rows, the
// quick chips with and without power, and what the training card shows.
#include "remote/kvo_remote_menu.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteMenuRules, CardSizeFollowsTheSpaceWithinItsBounds) {
    // The width is the space less 36, kept between 286 and 390. The height is the space less 28
    // and has only a lower bound of 280, so 820 gives 792. In the narrow row that bound wins over
    // the space: 250 - 28 = 222 becomes 280, more than the 250 there is.
    const struct {
        double width;
        double height;
        double cardWidth;
        double maxHeight;
    } cases[] = {
        {390, 844, 354, 816},   // a phone upright: the space less 36, the height less 28
        {844, 390, 390, 362},   // wider than 426: at most 390
        {426, 600, 390, 572},   // exactly 390
        {300, 250, 286, 280},   // narrow and low: at least 286 wide and 280 high
        {322, 308, 286, 280},   // 322 − 36 = 286, 308 − 28 = 280
        {1180, 820, 390, 792},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const QSizeF size = kvoRemoteMenuCardSize(c.width, c.height);
        EXPECT_DOUBLE_EQ(size.width(), c.cardWidth);
        EXPECT_DOUBLE_EQ(size.height(), c.maxHeight);
    }
}

TEST(RemoteMenuRules, ChipCellsShareTheCardUpTo104) {
    // A cell is a third of what is left after taking off 48, and at most 104. 390 would give 114
    // and is cut to 104, 360 gives exactly 104, and 354 gives 102.
    EXPECT_DOUBLE_EQ(kvoRemoteMenuChipWidth(390), 104);
    EXPECT_DOUBLE_EQ(kvoRemoteMenuChipWidth(360), 104);
    EXPECT_DOUBLE_EQ(kvoRemoteMenuChipWidth(354), 102);
    EXPECT_DOUBLE_EQ(kvoRemoteMenuChipWidth(286), (286.0 - 48.0) / 3.0);
}

TEST(RemoteMenuRules, TrainingRowsOnlyWhileNothingPlays) {
    // Counts through all eight combinations of the three flags. Only 0, where none is set, may
    // enable the rows.
    for (int bits = 0; bits < 8; ++bits) {
        const bool main = (bits & 1) != 0;
        const bool cz = (bits & 2) != 0;
        const bool special = (bits & 4) != 0;
        EXPECT_EQ(kvoRemoteTrainingRowsEnabled(main, cz, special), bits == 0) << bits;
    }
}

TEST(RemoteMenuRules, ChipsInOrderWithPowerOnlyWhenTheHostCanBePoweredOff) {
    const QList<KvoRemoteMenuChip> withPower = kvoRemoteMenuChips(true, false);
    QStringList captions;
    QStringList actions;
    for (const KvoRemoteMenuChip& chip : withPower) {
        captions.append(chip.caption);
        actions.append(chip.action);
        // The chip that powers off the host is the only destructive one, so disconnecting or
        // switching the server must not be marked like it.
        EXPECT_EQ(chip.destructive, chip.action == QLatin1String("power")) << chip.action.toStdString();
    }
    EXPECT_EQ(captions, (QStringList{"Neu verbinden", "Server wechseln", "Remote trennen", "Standalone", "Power"}));
    EXPECT_EQ(actions, (QStringList{"reconnect", "switchServer", "disconnect", "standalone", "power"}));
    EXPECT_EQ(withPower.at(2).icon, "linkOff");

    const QList<KvoRemoteMenuChip> withoutPower = kvoRemoteMenuChips(false, false);
    ASSERT_EQ(withoutPower.size(), 4);
    // Leaving out the power chip must not change or reorder the others. It comes last, so the
    // first four of the full list are the expected result.
    EXPECT_EQ(withoutPower, withPower.mid(0, 4));

    // Only "Server wechseln" has an English text.
    const QList<KvoRemoteMenuChip> english = kvoRemoteMenuChips(true, true);
    EXPECT_EQ(english.at(1).caption, "Switch server");
    EXPECT_EQ(english.at(0).caption, "Neu verbinden");
    EXPECT_EQ(english.at(4).caption, "Power");
}

TEST(RemoteMenuRules, WelcomeRowSaysOnOrOff) {
    EXPECT_EQ(kvoRemoteWelcomeRowText(true), "Willkommensbildschirm: An");
    EXPECT_EQ(kvoRemoteWelcomeRowText(false), "Willkommensbildschirm: Aus");
}

TEST(RemoteMenuRules, TrainingCardFromItsInputs) {
    const struct {
        const char* what;
        const char* mode;
        bool playing;
        int songs;
        int selected;
        bool chooser;
        // The song index is kept within the list: 7 of three songs becomes 2, -4 becomes 0, and
        // with no songs it is 0. It is worked out even if the chooser is hidden, as in the tabata
        // row with songs, which keeps 1. The chooser itself needs the chooser flag, at least one
        // song and a mode other than tabata.
        KvoTrainingCardView view;
    } cases[] = {
        {"remote tabata, ready", "tabata", false, 0, 0, false,
         {true, "POWER INTERVALL", "BEREIT", "💪", false, 0}},
        {"remote sally, playing: files without songs, no chooser", "sally", true, 0, 3, false,
         {true, "KRAFT AUSDAUER", "TRAINING LÄUFT...", "❤️", false, 0}},
        {"host sally with songs", "sally", false, 3, 1, true, {true, "KRAFT AUSDAUER", "BEREIT", "❤️", true, 1}},
        {"host sally, index beyond the list", "sally", false, 3, 7, true,
         {true, "KRAFT AUSDAUER", "BEREIT", "❤️", true, 2}},
        {"host sally, negative index", "sally", false, 2, -4, true, {true, "KRAFT AUSDAUER", "BEREIT", "❤️", true, 0}},
        {"host tabata with songs: no chooser", "tabata", true, 3, 1, true,
         {true, "POWER INTERVALL", "TRAINING LÄUFT...", "💪", false, 1}},
        {"host without files", "tabata", false, 0, 0, true,
         {false, "POWER INTERVALL", "KEINE AUDIODATEIEN GEFUNDEN", "💪", false, 0}},
        {"host without files, playing", "sally", true, 0, 0, true,
         {false, "KRAFT AUSDAUER", "KEINE AUDIODATEIEN GEFUNDEN", "❤️", false, 0}},
        {"another mode name counts as sally", "other", false, 0, 0, false,
         {true, "KRAFT AUSDAUER", "BEREIT", "❤️", false, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KvoTrainingCardView view =
            kvoTrainingCardView(QString::fromUtf8(c.mode), c.playing, c.songs, c.selected, c.chooser);
        // Files count as missing only if the chooser flag is set and there are no songs. Without
        // the flag the card cannot know the files and treats them as present.
        EXPECT_EQ(view.hasFiles, c.view.hasFiles);
        EXPECT_EQ(view.title, c.view.title);
        // Missing files win over playing, so the last but one row shows the missing-files text
        // although its playing flag is set.
        EXPECT_EQ(view.status, c.view.status);
        EXPECT_EQ(view.emoji, c.view.emoji);
        EXPECT_EQ(view.chooserShown, c.view.chooserShown);
        EXPECT_EQ(view.chooserIndex, c.view.chooserIndex);
    }
}

TEST(RemoteMenuRules, SongNamesDropFolderAndLastExtension) {
    // Both kinds of slash end a folder, and only the part from the last dot on is dropped, so
    // "a.b.c.flac" keeps "a.b.c". A name without a dot stays whole. In ".hidden" the last dot is
    // the first character, which leaves an empty name.
    EXPECT_EQ(kvoTrainingSongNames({"/t/sally/Kraft 1.mp3", "C:\\t\\Sally.Up.wav", "/t/ohne", "/t/.hidden",
                                    "rel/a.b.c.flac"}),
              (QStringList{"Kraft 1", "Sally.Up", "ohne", "", "a.b.c"}));
}

} // namespace
