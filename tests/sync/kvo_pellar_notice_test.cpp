// The Pellar notice button: song offer dialog, decisions, the notice dialog and the pending count.
#include "kvo_pellar_test_support.h"

#include "kvo_task_wait.h"
#include "model/kvo_incoming_team.h"
#include "sync/kvo_pellar_notice.h"
#include "sync/kvo_pellar_notice_dialogs.h"
#include "util/kvo_iso_time.h"
#include "util/kvo_lenient.h"

#include <gtest/gtest.h>

namespace {

// Answers the offer dialog with a set choice and records what both dialogs showed.
class KvoNoticeTestDialogs final : public KvoPellarNoticeDialogs {
public:
    // An empty answer stands for a dialog that was closed without a choice.
    std::optional<KvoPellarSongChoice> answer;
    // One entry for each time the offer dialog opened, so its size also tells how often that
    // happened.
    std::vector<KvoPellarSongOfferContent> asked;
    QStringList notices; // "<title>|<message>"
    // Runs while the offer dialog is open.
    std::function<void()> whileOpen;

    QCoro::Task<std::optional<KvoPellarSongChoice>>
    askSongOffers(KvoPellarSongOfferContent content) override {
        asked.push_back(content);
        // The callback runs before the answer is returned, so it sees the state that holds while
        // the button's coroutine is still waiting for the dialog.
        if (whileOpen) {
            whileOpen();
        }
        co_return answer;
    }
    QCoro::Task<> showNotice(QString title, QString message) override {
        // Title and message go into one entry, so a single comparison checks both.
        notices << title + QLatin1Char('|') + message;
        co_return;
    }
};

// versionKey also serves as the offer's id, while identityKey is the same for every slot. With two
// sources the list holds kvo-0 on port 8000 and kvo-1 on port 8001; with none it is an empty list.
KvoJson noticeTestOffer(const char* slot, const char* file, const char* versionKey, int sources = 1,
                        const char* displayName = nullptr) {
    KvoJson offer = KvoJson::object({{"teamId", "t1"},
                                     {"teamName", "Sparks"},
                                     {"seasonEpoch", 0.0},
                                     {"slot", slot},
                                     {"fileName", file},
                                     {"contentHash", std::string(64, 'a')},
                                     {"id", versionKey},
                                     {"identityKey", "[\"t1\",0,\"cadenzo\"]"},
                                     {"versionKey", versionKey},
                                     {"status", "pending"}});
    // Without a name the key is left out altogether, which is a different case from a blank name.
    if (displayName) {
        offer["displayName"] = displayName;
    }
    KvoJson list = KvoJson::array();
    for (int i = 0; i < sources; ++i) {
        list.push_back(KvoJson::object({{"serverId", "kvo-" + std::to_string(i)},
                                        {"address", "http://127.0.0.2:" + std::to_string(8000 + i)}}));
    }
    offer["sources"] = list;
    return offer;
}

// There is no "shown" key, so such a notice counts as pending until it is marked.
KvoJson noticeTestInfo(const char* title) {
    return KvoJson::object({{"kind", "info"}, {"title", title}, {"message", "Saison neu begonnen."}});
}

class PellarNoticeButton : public ::testing::Test {
protected:
    // The dialogs are handed over in the constructor's body, when both members exist, so each test
    // starts with the recording dialogs in place.
    PellarNoticeButton() { f.sync.setNoticeDialogs(&dialogs); }
    KvoPellarFixture f;
    KvoNoticeTestDialogs dialogs;

    // Returns only when the whole press has ended, dialog included. What holds only while the
    // dialog is open has to be looked at through whileOpen.
    void press() { kvoWait(f.sync._showNextPellarNotice()); }
    // The count is worked out anew from the three lists each time, so a test can change a list
    // directly and ask again.
    int pending() const {
        return kvoPellarPendingCount(f.sync._pellarCutConflicts.size(), f.sync._pellarSongOffers.size(),
                                     f.sync._pellarInfoNotices);
    }
};

} // namespace

TEST(PellarNoticeTexts, SlotLabels) {
    struct Case {
        const char* slot;
        const char* displayName;
        QString label;
    };
    // Only a "program:" slot shows the display name, trimmed and in quotes; a blank name counts as
    // none. "main" ignores the name, and a slot that is neither of these nor "cadenzo", even an
    // empty one, gets the label for an extra song.
    const Case cases[] = {
        {"program:p1", " Kür 2025 ", QStringLiteral("Hauptprogramm „Kür 2025“")},
        {"program:p1", "  ", QStringLiteral("Hauptprogramm")},
        {"program:p1", nullptr, QStringLiteral("Hauptprogramm")},
        {"main", "egal", QStringLiteral("Hauptlied")},
        {"cadenzo", nullptr, QStringLiteral("Cadenzo-Lied")},
        {"extra:e1", "Einmarsch", QStringLiteral("Einspieler")},
        {"", nullptr, QStringLiteral("Einspieler")},
    };
    for (const Case& c : cases) {
        KvoJson offer = KvoJson::object({{"slot", c.slot}});
        if (c.displayName) {
            offer["displayName"] = c.displayName;
        }
        EXPECT_EQ(kvoPellarSongLabel(offer), c.label) << c.slot;
    }
}

TEST(PellarNoticeTexts, OfferDialogForOneAndThreeOffers) {
    // The second argument holds the number of sources for each offer, in the same order as the
    // offers.
    const KvoPellarSongOfferContent one =
        kvoPellarSongOfferContent({noticeTestOffer("program:p1", "kuer.mp3", "v1", 1, "Kür")}, {1});
    EXPECT_EQ(one.title, QStringLiteral("Andere Liedversion verfügbar"));
    EXPECT_EQ(one.intro,
              QStringLiteral("Diese Dateien unterscheiden sich inhaltlich von den lokalen Versionen:"));
    EXPECT_EQ(one.firstLines, QStringList{QStringLiteral("• Sparks · Hauptprogramm „Kür“")});
    EXPECT_EQ(one.secondLines, QStringList{QStringLiteral("  kuer.mp3 von 1 Quelle")});
    EXPECT_EQ(one.laterLabel, QStringLiteral("Später (10 Min.)"));
    EXPECT_EQ(one.keepLabel, QStringLiteral("Eigene Versionen behalten"));
    EXPECT_EQ(one.acceptLabel, QStringLiteral("Neuere Version übernehmen"));

    // Each of these offers lists one source of its own, yet the lines show 2, 1 and 0: the numbers
    // come from the second argument. Only 1 takes the singular, so zero reads "0 Quellen".
    const KvoPellarSongOfferContent three = kvoPellarSongOfferContent(
        {noticeTestOffer("cadenzo", "count.mp3", "v1"), noticeTestOffer("extra:e1", "in.mp3", "v2"),
         noticeTestOffer("main", "alt.mp3", "v3")},
        {2, 1, 0});
    EXPECT_EQ(three.title, QStringLiteral("3 Liedänderungen verfügbar"));
    EXPECT_EQ(three.acceptLabel, QStringLiteral("Alle Änderungen übernehmen"));
    // The order of the offers is kept, and the first and second lines belong together by index.
    EXPECT_EQ(three.firstLines,
              (QStringList{QStringLiteral("• Sparks · Cadenzo-Lied"), QStringLiteral("• Sparks · Einspieler"),
                           QStringLiteral("• Sparks · Hauptlied")}));
    EXPECT_EQ(three.secondLines, (QStringList{QStringLiteral("  count.mp3 von 2 Quellen"),
                                              QStringLiteral("  in.mp3 von 1 Quelle"),
                                              QStringLiteral("  alt.mp3 von 0 Quellen")}));
}

// Team, file and program names of an offer come from the peer: control characters, bidirectional
// overrides and isolates go, and each is cut to a team text's length, in the dialog and in the
// stored notice alike.
TEST(PellarNoticeTexts, PeerNamesOfAnOfferAreCleanedWhereverTheyAreShown) {
    KvoJson offer = noticeTestOffer("program:p1", "kuer.mp3", "v1", 1, "K\u00fcr");
    // The override and the isolate inside the name vanish without a gap, and the line feed with
    // its closing isolate leaves nothing at the end, so "Sparks" remains.
    offer["teamName"] = "\u202eSpa\u2066rks\n\u2069";
    // The control character vanishes, but the line separator turns into a space, which gives "kuer
    // .mp3".
    offer["fileName"] = "ku\u0007er\u2028.mp3";
    // The direction mark and the no-break space at the start do not use up any of the length: the
    // cut name consists of k's alone, up to the full limit. The 200 k's must be no fewer than that
    // limit for the check to hold.
    offer["displayName"] = std::string("\u200f\u00a0") + std::string(200, 'k');
    const QString longName = QString(kvoTeamTextMaxLength, QLatin1Char('k'));

    EXPECT_EQ(kvoPellarSongLabel(offer), QStringLiteral("Hauptprogramm „") + longName + QStringLiteral("“"));
    const KvoPellarSongOfferContent content = kvoPellarSongOfferContent({offer}, {1});
    EXPECT_EQ(content.firstLines,
              QStringList{QStringLiteral("• Sparks · Hauptprogramm „") + longName + QStringLiteral("“")});
    EXPECT_EQ(content.secondLines, QStringList{QStringLiteral("  kuer .mp3 von 1 Quelle")});
    // These messages are stored as notices, so the names must already be clean in them and not
    // only when a dialog draws them.
    EXPECT_EQ(kvoReadText(kvoPellarSongDecisionNotice(offer, true)["message"]),
              QStringLiteral("„kuer .mp3“ für „Sparks“ wurde übernommen."));
    EXPECT_EQ(kvoReadText(kvoPellarSongDecisionNotice(offer, false)["message"]),
              QStringLiteral("Die angebotene Version von „kuer .mp3“ wurde nicht übernommen."));
}

TEST(PellarNoticeTexts, SummariesByChoiceAndCount) {
    struct Case {
        KvoPellarSongChoice choice;
        int count;
        const char* title;
        QString message;
        QString success;
    };
    // The title is the same for one version and for several; the message and the success text
    // change with the count. For Keep, the success text gives no number and only switches between
    // singular and plural.
    const Case cases[] = {
        {KvoPellarSongChoice::Accept, 1, "Neuere Lieder übernommen",
         QStringLiteral("1 neuere Liedversion wurde übernommen."),
         QStringLiteral("1 neuere Liedversion übernommen")},
        {KvoPellarSongChoice::Accept, 2, "Neuere Lieder übernommen",
         QStringLiteral("2 neuere Liedversionen wurden übernommen."),
         QStringLiteral("2 neuere Liedversionen übernommen")},
        {KvoPellarSongChoice::Keep, 1, "Eigene Liedversionen behalten",
         QStringLiteral("1 angebotene Liedversion wurde nicht übernommen."),
         QStringLiteral("Eigene Liedversion behalten")},
        {KvoPellarSongChoice::Keep, 3, "Eigene Liedversionen behalten",
         QStringLiteral("3 angebotene Liedversionen wurden nicht übernommen."),
         QStringLiteral("Eigene Liedversionen behalten")},
    };
    for (const Case& c : cases) {
        const KvoPellarSongSummary summary = kvoPellarSongSummary(c.choice, c.count);
        EXPECT_EQ(summary.notice["kind"], "info");
        EXPECT_EQ(summary.notice["title"], c.title);
        EXPECT_EQ(kvoReadText(summary.notice["message"]), c.message);
        EXPECT_EQ(summary.successText, c.success);
    }
}

TEST(PellarNoticeTexts, DecisionNoticesAndNoticeDialogDefaults) {
    const KvoJson offer = noticeTestOffer("cadenzo", "count.mp3", "v1");
    // The flag picks the wording: true gives the notice for a version taken over, false the one
    // for keeping the local file. Only the first names the team.
    const KvoJson accepted = kvoPellarSongDecisionNotice(offer, true);
    EXPECT_EQ(accepted["title"], "Lied übernommen");
    EXPECT_EQ(kvoReadText(accepted["message"]), QStringLiteral("„count.mp3“ für „Sparks“ wurde übernommen."));
    const KvoJson kept = kvoPellarSongDecisionNotice(offer, false);
    EXPECT_EQ(kept["title"], "Eigene Version behalten");
    EXPECT_EQ(kvoReadText(kept["message"]),
              QStringLiteral("Die angebotene Version von „count.mp3“ wurde nicht übernommen."));

    // With no notice at all the title falls back to a general one. A notice without a message
    // keeps its own title, and only the message is replaced.
    EXPECT_EQ(kvoPellarNoticeTitle(std::nullopt), QStringLiteral("Synchronisierung"));
    EXPECT_EQ(kvoPellarNoticeMessage(KvoJson::object({{"kind", "info"}, {"title", "X"}})),
              QStringLiteral("Die Meldung wurde bereits bearbeitet."));
    EXPECT_EQ(kvoPellarNoticeTitle(accepted), QStringLiteral("Lied übernommen"));
}

TEST_F(PellarNoticeButton, KeepRecordsTheDecisionAndRewritesTheSortedPreference) {
    // A version dismissed earlier has to survive the rewrite. It sorts last, because '[' comes
    // before 'z'.
    f.sync._pellarDismissedSongVersions.insert(QStringLiteral("zz-older"));
    // These version keys are the song's identity plus a part for the content, so a decision
    // applies to one version and not to every later one of the same song.
    f.sync._pellarSongOffers = {noticeTestOffer("cadenzo", "count.mp3", "[\"t1\",0,\"cadenzo\",\"aa\"]"),
                                noticeTestOffer("extra:e1", "in.mp3", "[\"t1\",0,\"extra:e1\",\"bb\"]")};
    dialogs.answer = KvoPellarSongChoice::Keep;
    f.clock.setWallMicros(kvoMicrosFromIso(QStringLiteral("2026-03-01T10:00:00")).value());
    press();

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("2 Liedänderungen verfügbar"));
    EXPECT_TRUE(f.sync._pellarSongOffers.empty());
    // The decision is stored under the version key and carries the identity key and content hash
    // along from the offer.
    const KvoJson& decision = f.sync._pellarSongDecisions["[\"t1\",0,\"cadenzo\",\"aa\"]"];
    EXPECT_EQ(decision["action"], "keep_local");
    EXPECT_EQ(decision["decidedAt"], "2026-03-01T10:00:00.000");
    EXPECT_EQ(decision["identityKey"], "[\"t1\",0,\"cadenzo\"]");
    EXPECT_EQ(decision["contentHash"], std::string(64, 'a'));
    // The preference is written with the whole set, the old entry included, and not just with the
    // two new keys.
    EXPECT_EQ(f.preferences.getStringList(QStringLiteral("kvo_pellar_dismissed_song_versions")),
              (QStringList{QStringLiteral("[\"t1\",0,\"cadenzo\",\"aa\"]"),
                           QStringLiteral("[\"t1\",0,\"extra:e1\",\"bb\"]"), QStringLiteral("zz-older")}));
    ASSERT_TRUE(f.sync._pellarLastNotice);
    EXPECT_EQ((*f.sync._pellarLastNotice)["title"], "Eigene Liedversionen behalten");
    // The user sees the success text, in the plural because two offers were decided at once.
    EXPECT_EQ(f.host.notices, QStringList{QStringLiteral("Eigene Liedversionen behalten")});
    EXPECT_FALSE(f.sync._pellarNoticeOpen);
    // A decision sets no snooze; only putting the offers off does.
    EXPECT_FALSE(f.sync._pellarNoticeSnoozedUntil);
}

TEST_F(PellarNoticeButton, LaterOrClosingSnoozesTenMinutesAndTheNextPressShowsTheOffersAgain) {
    // Choosing "later" and closing the dialog without a choice must have the same effect, so both
    // run through the same checks.
    for (const std::optional<KvoPellarSongChoice> answer :
         {std::optional<KvoPellarSongChoice>(KvoPellarSongChoice::Later),
          std::optional<KvoPellarSongChoice>()}) {
        // Both rounds share one fixture, so the list is emptied to make the count of two below
        // hold for each round. The second round starts with the snooze of the first still set.
        dialogs.asked.clear();
        f.sync._pellarSongOffers = {noticeTestOffer("cadenzo", "count.mp3", "v1")};
        dialogs.answer = answer;
        bool openMeanwhile = false;
        // The flag is read from within the dialog, since it is meant to be set only for as long as
        // the dialog is open.
        dialogs.whileOpen = [&]() { openMeanwhile = f.sync._pellarNoticeOpen; };
        press();
        EXPECT_TRUE(openMeanwhile);
        // Ten minutes are 600 seconds, or 600,000,000 microseconds, counted from the fake clock.
        EXPECT_EQ(f.sync._pellarNoticeSnoozedUntil, f.clock.nowMicros() + 600'000'000LL);
        EXPECT_EQ(f.sync._pellarSongOffers.size(), 1u);
        EXPECT_TRUE(f.sync._pellarSongDecisions.empty());
        press();
        EXPECT_EQ(dialogs.asked.size(), 2u) << "the snooze does not hold the button back";
    }
}

TEST_F(PellarNoticeButton, NothingToShowOnlyLogs) {
    // There are neither offers nor a last notice, so the press leaves a log entry and opens no
    // dialog.
    press();
    EXPECT_EQ(f.host.logs, QStringList{QStringLiteral("Pellar: Keine Synchronisationsmeldung vorhanden.")});
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(dialogs.notices.empty());
}

TEST_F(PellarNoticeButton, APressWhilePlayingOpenOrOffScreenDoesNothing) {
    f.sync._pellarSongOffers = {noticeTestOffer("cadenzo", "count.mp3", "v1")};
    // With Keep as the answer, a press that got through would remove the offer, and the size check
    // at the end would show it.
    dialogs.answer = KvoPellarSongChoice::Keep;
    f.host.busy = true;
    press();
    // Each condition is taken back before the next one is set, so every press is stopped by one
    // condition alone.
    f.host.busy = false;
    f.sync._pellarNoticeOpen = true;
    press();
    f.sync._pellarNoticeOpen = false;
    f.host.mounted = false;
    press();
    EXPECT_TRUE(dialogs.asked.empty());
    // A press that is held back logs nothing, unlike one that finds nothing to show.
    EXPECT_TRUE(f.host.logs.isEmpty());
    EXPECT_EQ(f.sync._pellarSongOffers.size(), 1u);
}

TEST_F(PellarNoticeButton, TheLastNoticeIsShownWithItsDefaults) {
    // The notice has a title but no message, so the dialog shows the title with the default
    // message.
    f.sync._pellarLastNotice =
        KvoJson::object({{"kind", "info"}, {"title", "Cuts automatisch synchronisiert"}});
    press();
    EXPECT_EQ(dialogs.notices, QStringList{QStringLiteral(
                                   "Cuts automatisch synchronisiert|Die Meldung wurde bereits bearbeitet.")});
}

TEST_F(PellarNoticeButton, AnInformationNoticeStopsCountingOnceTheNoticeDialogShowedIt) {
    // The notice is in both places: the dialog shows _pellarLastNotice, while the count goes by
    // _pellarInfoNotices. A press has to mark the list although it shows the other one.
    f.sync._pellarInfoNotices = {noticeTestInfo("Neue Saison")};
    f.sync._pellarLastNotice = noticeTestInfo("Neue Saison");
    EXPECT_EQ(pending(), 1);
    press();
    ASSERT_EQ(dialogs.notices.size(), 1);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(f.sync._pellarInfoNotices.size(), 1u) << "the list itself stays";
    EXPECT_EQ(f.sync._pellarInfoNotices[0]["shown"], true);

    // A notice recorded afterwards counts until the dialog is opened again.
    f.sync._pellarInfoNotices.push_back(noticeTestInfo("Noch eine Saison"));
    EXPECT_EQ(pending(), 1);
    press();
    EXPECT_EQ(pending(), 0);
}

TEST(PellarNoticeCount, CountsConflictsOffersAndUnshownNotices) {
    std::vector<KvoJson> notices = {noticeTestInfo("a"), noticeTestInfo("b")};
    // 2 conflicts, 3 offers and 2 unshown notices make 7; marking one notice below brings it to 6.
    EXPECT_EQ(kvoPellarPendingCount(2, 3, notices), 7);
    notices[0]["shown"] = true;
    EXPECT_EQ(kvoPellarPendingCount(2, 3, notices), 6);
    // Marks the entries in place. The one already shown stays shown, so with no conflicts or
    // offers nothing is left to count.
    kvoMarkPellarInfoNoticesShown(notices);
    EXPECT_EQ(kvoPellarPendingCount(0, 0, notices), 0);
}
