// The checklist of teams: its count, toggle-all and layout rules, and one state from the first
// choice to the outcome.
#include "remote/kvo_standalone_teams_dialog_state.h"
#include "store/kvo_dialog_outcome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Checks the checklist's rule functions against tables of inputs and expected results, then drives
// whole state objects through their public calls. The helper below builds the maps that setTeams
// takes: an id, a name made from it and an empty category. In the full run teams and initial ids
// go in first, toggles and selectAll change the selection, and the first accepted confirm or
// dismiss settles it. The result is read from the shared outcome, where done without a value means
// that no choice was made.
QVariantList standaloneTeamsMaps(const QStringList& ids) {
    QVariantList maps;
    for (const QString& id : ids) {
        maps.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("name"), QStringLiteral("Team ") + id},
                                {QStringLiteral("category"), QString()}});
    }
    return maps;
}

// The result follows the order of the initial ids, not that of the list: c, x, a gives c, a. Ids
// that are not listed drop out, and a repeated id stays once, at its first place.
TEST(StandaloneTeamsDialogRules, InitialSelectionKeepsListedIdsInTheirOrder) {
    const QStringList listed{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const struct {
        QStringList initial;
        QStringList expected;
    } cases[] = {
        {{}, {}},
        {{"x", "y"}, {}},
        {{"c", "x", "a"}, {"c", "a"}},
        {{"b", "b", "a"}, {"b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initial.join(',').toStdString());
        EXPECT_EQ(kvoStandaloneTeamsInitialSelection(listed, c.initial), c.expected);
    }
}

TEST(StandaloneTeamsDialogRules, CountAndToggleAllTexts) {
    const struct {
        // The label depends on whether chosen equals listed, so 0 of 0 already reads "Leeren"
        // while 0 of 3 reads "Alle". The count text treats zero chosen as its own case, whatever
        // the list holds.
        int chosen, listed;
        const char* count;
        const char* toggle;
    } cases[] = {
        {0, 0, "Noch nichts ausgewählt", "Leeren"},
        {0, 3, "Noch nichts ausgewählt", "Alle"},
        {2, 3, "2 von 3 ausgewählt", "Alle"},
        {3, 3, "3 von 3 ausgewählt", "Leeren"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(kvoStandaloneTeamsCountText(c.chosen, c.listed), QString::fromUtf8(c.count));
        EXPECT_EQ(kvoStandaloneTeamsToggleAllLabel(c.chosen, c.listed), QString::fromUtf8(c.toggle));
    }
    // The host name is trimmed before it goes into the sentence. A name of blanks only is empty
    // after that, and the wording falls back to "diesem Host".
    EXPECT_EQ(
        kvoStandaloneTeamsDefaultMessage(QStringLiteral("  Halle 2 ")),
        QStringLiteral("Wähle aus, welche Teams von Halle 2 inklusive Musik auf diesem Gerät gespeichert "
                       "werden sollen."));
    EXPECT_EQ(kvoStandaloneTeamsDefaultMessage(QStringLiteral("   ")),
              QStringLiteral("Wähle aus, welche Teams von diesem Host inklusive Musik auf diesem Gerät "
                             "gespeichert werden sollen."));
}

TEST(StandaloneTeamsDialogRules, LayoutByScreen) {
    const struct {
        // The expected sizes fit a share of the screen held between two bounds. In landscape 1280
        // x 720 gives 0.54 * 1280 = 691.2 and 0.9 * 720 = 648, while 1920 x 1080 stops at 820 x
        // 900. Upright, 844 high gives 0.72 * 844 = 607.68. A square screen counts as upright, so
        // landscape needs more width than height.
        double w, h;
        KvoStandaloneTeamsLayout expected;
    } cases[] = {
        {1920, 1080, {true, QSizeF(820, 900), 2, 58, 26}},
        {1280, 720, {true, QSizeF(691.2, 648), 2, 58, 26}},
        {600, 400, {true, QSizeF(360, 420), 2, 58, 26}},
        {390, 844, {false, QSizeF(360, 607.68), 1, 82, 24}},
        {800, 1280, {false, QSizeF(520, 620), 1, 82, 24}},
        {500, 500, {false, QSizeF(450, 460), 1, 82, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << 'x' << c.h);
        const KvoStandaloneTeamsLayout layout = kvoStandaloneTeamsLayout(c.w, c.h);
        EXPECT_EQ(layout.landscape, c.expected.landscape);
        // Sizes such as 691.2 come from floating point products, so they are compared with a
        // tolerance; the other fields are compared exactly.
        EXPECT_NEAR(layout.size.width(), c.expected.size.width(), 1e-6);
        EXPECT_NEAR(layout.size.height(), c.expected.size.height(), 1e-6);
        EXPECT_EQ(layout.columns, c.expected.columns);
        EXPECT_EQ(layout.rowHeight, c.expected.rowHeight);
        EXPECT_EQ(layout.titleSize, c.expected.titleSize);
    }
}

TEST(StandaloneTeamsDialogState, ChoosesFromTheInitialIdsAndReturnsThemInOrder) {
    KvoStandaloneTeamsDialogState state;
    state.setTeams(standaloneTeamsMaps({"a", "b", "c"}));
    // "deleted" is not among the teams, so it is neither selected nor counted: the text below says
    // 1 of 3.
    state.setInitialSelection({QStringLiteral("c"), QStringLiteral("deleted")});
    state.setTitle(QStringLiteral("Teams für Pellar"));
    EXPECT_EQ(state.titleText(), QStringLiteral("Teams für Pellar"));
    EXPECT_EQ(state.confirmText(), QStringLiteral("Auswahl laden"));
    EXPECT_EQ(state.selectedIds(), QStringList{QStringLiteral("c")});
    EXPECT_EQ(state.countText(), QStringLiteral("1 von 3 ausgewählt"));
    EXPECT_EQ(state.toggleAllLabel(), QStringLiteral("Alle"));

    state.toggleTeam(QStringLiteral("a"), true);
    // Switching on a team that is already chosen changes nothing. A newly chosen id goes to the
    // end, hence c before a.
    state.toggleTeam(QStringLiteral("a"), true);
    EXPECT_EQ(state.selectedIds(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
    // Selecting all replaces the order of choosing with the order of the list. The same call
    // clears the selection once every team is chosen, as the second call shows.
    state.selectAll();
    EXPECT_EQ(state.selectedIds(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(state.toggleAllLabel(), QStringLiteral("Leeren"));
    state.selectAll();
    EXPECT_TRUE(state.selectedIds().isEmpty());
    EXPECT_FALSE(state.confirmEnabled());
    // The spy counts only signals sent after it was made, so it has to exist before the first
    // confirm.
    QSignalSpy finished(&state, &KvoStandaloneTeamsDialogState::finished);
    state.confirm();
    EXPECT_EQ(finished.count(), 0) << "an empty choice cannot be confirmed";
    EXPECT_FALSE(state.outcome()->done());

    state.toggleTeam(QStringLiteral("b"), true);
    state.toggleTeam(QStringLiteral("c"), true);
    // Taking b away again leaves c alone, so the outcome must hold the selection at the time of
    // confirm.
    state.toggleTeam(QStringLiteral("b"), false);
    state.confirm();
    EXPECT_EQ(finished.count(), 1);
    // This has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(state.outcome()->value().has_value());
    EXPECT_EQ(*state.outcome()->value(), QStringList{QStringLiteral("c")});
    EXPECT_EQ(state.outcomeIds().toStringList(), QStringList{QStringLiteral("c")});
    state.dismiss();
    EXPECT_EQ(finished.count(), 1) << "the first ending counts";
}

TEST(StandaloneTeamsDialogState, DismissedOrEmptyListGivesNoChoice) {
    KvoStandaloneTeamsDialogState state;
    // No teams are set, so the initial id matches nothing. 0 of 0 gives the label "Leeren", but
    // both buttons stay off.
    state.setInitialSelection({QStringLiteral("a")});
    EXPECT_EQ(state.countText(), QStringLiteral("Noch nichts ausgewählt"));
    EXPECT_EQ(state.toggleAllLabel(), QStringLiteral("Leeren"));
    EXPECT_FALSE(state.toggleAllEnabled());
    EXPECT_FALSE(state.confirmEnabled());
    EXPECT_EQ(
        state.messageText(),
        QStringLiteral("Wähle aus, welche Teams von diesem Host inklusive Musik auf diesem Gerät gespeichert "
                       "werden sollen."));
    state.dismiss();
    EXPECT_TRUE(state.outcome()->done());
    EXPECT_FALSE(state.outcome()->value().has_value());
    EXPECT_TRUE(state.outcomeIds().isNull());
}

} // namespace

// A dialog that goes away unanswered (the program ends while it is open) ends its asker's wait as
// dismissed; a waiter left suspended would never be freed.
TEST(StandaloneTeamsDialogState, DeletedUnansweredEndsTheWaitAsDismissed) {
    auto* state = new KvoStandaloneTeamsDialogState;
    state->setTeams({QVariantMap{{QStringLiteral("id"), QStringLiteral("a")}}});
    // This shared pointer must be taken before the delete: it keeps the outcome alive so that it
    // can be read afterwards.
    const std::shared_ptr<KvoDialogOutcome<QStringList>> outcome = state->outcome();
    delete state;
    EXPECT_TRUE(outcome->done());
    EXPECT_FALSE(outcome->value().has_value());
}
