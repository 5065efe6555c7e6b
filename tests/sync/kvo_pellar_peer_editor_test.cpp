// The Pellar section of the control center: its pill, button and field rules in both languages,
// and its view model over changing inputs.
#include "sync/kvo_pellar_peer_editor_model.h"
#include "sync/kvo_pellar_peer_editor_rules.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The name is the id in upper case, so an expected text such as "A, C" shows at once which ids
// were found, in which order, and that the name was used instead of the id.
QList<KvoPellarEditorTeam> peerEditorTeams(const QStringList& ids) {
    QList<KvoPellarEditorTeam> teams;
    for (const QString& id : ids) {
        teams.append(KvoPellarEditorTeam{id, id.toUpper()});
    }
    return teams;
}

// The same teams in the shape the view model's setTeams takes, one map per team with the keys "id"
// and "name". Names are built as in peerEditorTeams, so expected texts read alike in the rule
// tests and the model tests.
QVariantList peerEditorTeamMaps(const QStringList& ids) {
    QVariantList maps;
    for (const QString& id : ids) {
        maps.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), id.toUpper()}});
    }
    return maps;
}

// English translates the six values the rules know and passes any other text through unchanged, so
// a new status still shows as it is. The pill works the other way round: four values light it, and
// whatever is not one of them leaves it off, the two translated failures included.
TEST(PellarPeerEditorRules, StatusTextAndPillInBothLanguages) {
    const struct {
        const char* status;
        const char* english; // German always shows the value itself
        bool active;
    } cases[] = {
        {"Synchron", "Synced", true},
        {"Bereit", "Ready", true},
        {"Entscheidung offen", "Decision pending", true},
        {"Teilweise erreichbar", "Partially reachable", true},
        {"Nicht erreichbar", "Unavailable", false},
        {"Nicht verbunden", "Disconnected", false},
        {"Synchronisiere...", "Synchronisiere...", false},
        {"Warteschlange", "Warteschlange", false},
        {"Suche...", "Suche...", false},
        {"Suche pausiert", "Suche pausiert", false},
        {"Adresse ungültig", "Adresse ungültig", false},
        {"", "", false},
        // Compared exactly: no trimming, no case folding.
        {"synchron", "synchron", false},
        {"Bereit ", "Bereit ", false},
    };
    for (const auto& c : cases) {
        // The table holds UTF-8 bytes. Read as Latin-1, the "ü" of "Adresse ungültig" would become
        // two characters, and the comparison would no longer test what the application passes in.
        const QString status = QString::fromUtf8(c.status);
        SCOPED_TRACE(c.status);
        EXPECT_EQ(kvoPellarEditorStatusText(status, false), status);
        EXPECT_EQ(kvoPellarEditorStatusText(status, true), QString::fromUtf8(c.english));
        EXPECT_EQ(kvoPellarEditorStatusActive(status), c.active);
    }
}

TEST(PellarPeerEditorRules, LastSyncAsLocalTimeWithTwoDigitFields) {
    // An empty optional means that no sync has happened yet, which is different from a time of
    // zero; it gives a sentence in the chosen language instead of a clock time.
    EXPECT_EQ(kvoPellarEditorSyncTimeText(std::nullopt, false), QStringLiteral("Noch kein Abgleich"));
    EXPECT_EQ(kvoPellarEditorSyncTimeText(std::nullopt, true), QStringLiteral("Not synced yet"));
    const struct {
        int h, m, s;
        const char* text;
    } cases[] = {
        {7, 5, 3, "07:05:03"}, {0, 0, 0, "00:00:00"}, {23, 59, 59, "23:59:59"}, {14, 30, 9, "14:30:09"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The 870 milliseconds check that the fraction is cut off and not rounded: 23:59:59.870
        // has to read "23:59:59", where rounding up would show "00:00:00". Starting from a local
        // time and converting it to epoch milliseconds keeps the expected text the same in
        // whatever time zone the test runs.
        const QDateTime local(QDate(2026, 3, 14), QTime(c.h, c.m, c.s, 870), Qt::LocalTime);
        for (const bool english : {false, true}) {
            EXPECT_EQ(kvoPellarEditorSyncTimeText(local.toMSecsSinceEpoch(), english),
                      QString::fromUtf8(c.text));
        }
    }
}

TEST(PellarPeerEditorRules, SummaryOfSelectedTeamsInListOrder) {
    // This list sets the order of the names, not the order of selection: choosing "c" and then "a"
    // gives "A, C".
    const QList<KvoPellarEditorTeam> listed = peerEditorTeams({"a", "b", "c", "d", "e"});
    // At most two names are written out and the rest become a number. For {"e", "gone", "b", "x",
    // "d"} the unlisted "gone" and "x" drop out first, B, D and E remain in list order, and the
    // text is "B, D +1". Ids without a listed team therefore do not raise the number, and a
    // selection made up of nothing else reads like an empty one.
    const struct {
        QStringList selected;
        const char* german;
        const char* english;
    } cases[] = {
        {{}, "Keine Teams ausgewählt", "No teams selected"},
        {{"gone", "deleted"}, "Keine Teams ausgewählt", "No teams selected"},
        {{"c"}, "C", "C"},
        {{"c", "a"}, "A, C", "A, C"},
        {{"e", "d", "c", "b", "a"}, "A, B +3", "A, B +3"},
        {{"e", "gone", "b", "x", "d"}, "B, D +1", "B, D +1"},
        {{"a", "b", "c"}, "A, B +1", "A, B +1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.german);
        // Lookup and wording are two steps: the first resolves ids to names and orders them, the
        // second shortens that list. The language matters to the second step alone, and there just
        // for the empty list.
        const QStringList names = kvoPellarEditorSelectedTeamNames(listed, c.selected);
        EXPECT_EQ(kvoPellarEditorTeamsSummary(names, false), QString::fromUtf8(c.german));
        EXPECT_EQ(kvoPellarEditorTeamsSummary(names, true), QString::fromUtf8(c.english));
    }
}

TEST(PellarPeerEditorRules, DeviceDecisionAndNoticeTexts) {
    // One count drives three texts. The singular belongs to exactly 1, so 0 takes the plural in
    // both languages. The notice label has its switch between 0 and 1 instead: with nothing open
    // it offers the last notice, from 1 upwards the pending one.
    const struct {
        int count;
        const char* devicesDe;
        const char* devicesEn;
        const char* decisionsDe;
        const char* decisionsEn;
        const char* noticeDe;
        const char* noticeEn;
    } cases[] = {
        {0, "0 Geräte", "0 devices", "0 Entscheidungen offen", "0 decisions pending",
         "Letzte Meldung anzeigen", "Show last notice"},
        {1, "1 Gerät", "1 device", "1 Entscheidung offen", "1 decision pending", "Offene Meldung anzeigen",
         "Show pending notice"},
        {2, "2 Geräte", "2 devices", "2 Entscheidungen offen", "2 decisions pending",
         "Offene Meldung anzeigen", "Show pending notice"},
        {12, "12 Geräte", "12 devices", "12 Entscheidungen offen", "12 decisions pending",
         "Offene Meldung anzeigen", "Show pending notice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(kvoPellarEditorDeviceText(c.count, false), QString::fromUtf8(c.devicesDe));
        EXPECT_EQ(kvoPellarEditorDeviceText(c.count, true), QString::fromUtf8(c.devicesEn));
        EXPECT_EQ(kvoPellarEditorDecisionText(c.count, false), QString::fromUtf8(c.decisionsDe));
        EXPECT_EQ(kvoPellarEditorDecisionText(c.count, true), QString::fromUtf8(c.decisionsEn));
        EXPECT_EQ(kvoPellarEditorNoticeLabel(c.count, false), QString::fromUtf8(c.noticeDe));
        EXPECT_EQ(kvoPellarEditorNoticeLabel(c.count, true), QString::fromUtf8(c.noticeEn));
    }
}

TEST(PellarPeerEditorRules, ButtonsEnabledByPrimaryAddressTeamsAndRememberedHosts) {
    // Each button has its own condition. Syncing needs an address that is not blank, selecting
    // needs at least one team, and disconnecting needs an address or a remembered host. The row
    // with an address and 0 teams shows that syncing does not wait for teams, and the row of three
    // spaces shows that blanks do not count as an address.
    const struct {
        const char* address;
        int teams;
        int autoConnect;
        KvoPellarEditorButtons expected; // syncNow, selectTeams, disconnectAll; the others always
    } cases[] = {
        {"", 0, 0, {false, false, false}},
        {"   ", 3, 0, {false, true, false}},
        {"http://192.168.178.42:8000", 0, 0, {true, false, true}},
        {" http://10.0.0.2:8000 ", 1, 0, {true, true, true}},
        // Remembered hosts without a primary: only disconnecting is possible.
        {"", 2, 1, {false, true, true}},
        {"", 0, 4, {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.address << "\" " << c.teams << ' ' << c.autoConnect);
        // The rows name three of the six flags and leave the others to the defaults of the type.
        // The comparison covers the whole struct, so a changed default fails here too.
        EXPECT_EQ(kvoPellarEditorButtons(QString::fromUtf8(c.address), c.teams, c.autoConnect, true), c.expected);
        // Showing another device's Pellar (a remote shows its host's), nothing takes input.
        const KvoPellarEditorButtons shownOnly =
            kvoPellarEditorButtons(QString::fromUtf8(c.address), c.teams, c.autoConnect, false);
        EXPECT_EQ(shownOnly, (KvoPellarEditorButtons{false, false, false, false, false, false}));
    }
}

TEST(PellarPeerEditorRules, FieldFollowsANewAddressOnlyWhileItShowsTheOldOne) {
    const struct {
        const char* field;
        const char* previous;
        const char* next;
        const char* expected;
    } cases[] = {
        {"", "", "http://10.0.0.2:8000", "http://10.0.0.2:8000"},
        {"http://10.0.0.2:8000", "http://10.0.0.2:8000", "http://10.0.0.3:8000", "http://10.0.0.3:8000"},
        {" http://10.0.0.2:8000  ", "http://10.0.0.2:8000", "", ""},
        {"   ", "", "http://10.0.0.3:8000", "http://10.0.0.3:8000"},
        // Typed and not submitted: stays.
        {"192.168.1.", "", "http://10.0.0.3:8000", "192.168.1."},
        {"10.0.0.9", "http://10.0.0.2:8000", "http://10.0.0.3:8000", "10.0.0.9"},
        // The typed text of a submit that normalised: the field keeps what was typed.
        {"10.0.0.2", "", "http://10.0.0.2:8000", "10.0.0.2"},
        // No change of address: nothing moves.
        {"", "http://10.0.0.2:8000", "http://10.0.0.2:8000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(kvoPellarEditorFieldAfterAddressChange(
                      QString::fromUtf8(c.field), QString::fromUtf8(c.previous), QString::fromUtf8(c.next)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(PellarPeerEditorRules, FixedTextsInBothLanguages) {
    const KvoPellarEditorTexts de = kvoPellarEditorTexts(false);
    const KvoPellarEditorTexts en = kvoPellarEditorTexts(true);
    const struct {
        // A pointer to member lets one row check the same text in both languages. A text without a
        // row is not checked, so a field added to KvoPellarEditorTexts needs its own row here.
        QString KvoPellarEditorTexts::*field;
        const char* german;
        const char* english;
    } cases[] = {
        {&KvoPellarEditorTexts::title, "Pellar", "Pellar"},
        {&KvoPellarEditorTexts::subtitle, "Abgleich vorhandener Teams zwischen nativen Geräten",
         "Synchronize existing teams between native devices"},
        {&KvoPellarEditorTexts::fieldLabel, "Partner-Server", "Partner server"},
        {&KvoPellarEditorTexts::fieldHint, "192.168.178.42:8000", "192.168.178.42:8000"},
        {&KvoPellarEditorTexts::addDevice, "Gerät hinzufügen", "Add device"},
        {&KvoPellarEditorTexts::syncNow, "Jetzt synchronisieren", "Sync now"},
        {&KvoPellarEditorTexts::selectTeams, "Teams auswählen", "Select teams"},
        {&KvoPellarEditorTexts::disconnectAll, "Alle trennen", "Disconnect all"},
        {&KvoPellarEditorTexts::note,
         "Neue Teams werden nie automatisch übertragen. Cuts vorhandener Teams werden abgeglichen; neuere "
         "Lieder "
         "werden erst nach deiner Bestätigung übernommen.",
         "New teams are never transferred automatically. Cuts of existing teams are synchronized; newer "
         "tracks are "
         "imported only after your confirmation."},
        {&KvoPellarEditorTexts::checklistTitle, "Teams für Pellar", "Teams for Pellar"},
        {&KvoPellarEditorTexts::checklistMessage,
         "Wähle nur die bereits auf diesem Gerät vorhandenen Teams, deren Cuts abgeglichen werden sollen. "
         "Andere "
         "Vereinsteams werden nicht übertragen.",
         "Select only teams already on this device whose cuts should be synchronized. Other club teams will "
         "not "
         "be transferred."},
        {&KvoPellarEditorTexts::checklistConfirm, "Auswahl speichern", "Save selection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.german);
        EXPECT_EQ(de.*(c.field), QString::fromUtf8(c.german));
        EXPECT_EQ(en.*(c.field), QString::fromUtf8(c.english));
    }
}

TEST(PellarPeerEditorModel, ShowsTheInputsAndFollowsTheLanguage) {
    KvoPellarPeerEditorModel model;
    // The spy listens before the first setter runs, because the count near the end covers all
    // changes of this test.
    QSignalSpy changes(&model, &KvoPellarPeerEditorModel::changed);
    model.setStatus(QStringLiteral("Warteschlange"));
    model.setTeams(peerEditorTeamMaps({"a", "b", "c"}));
    // "gone" has no team in the list, so the summary shows just "C", while the one id that was
    // found is enough to make the teams pill active.
    model.setSelectedTeamIds({QStringLiteral("c"), QStringLiteral("gone")});
    model.setPeerCount(0);
    model.setPendingDecisionCount(0);
    EXPECT_EQ(model.statusText(), QStringLiteral("Warteschlange"));
    EXPECT_FALSE(model.statusActive());
    EXPECT_EQ(model.syncTimeText(), QStringLiteral("Noch kein Abgleich"));
    EXPECT_FALSE(model.syncTimeActive());
    EXPECT_EQ(model.teamsText(), QStringLiteral("C"));
    EXPECT_TRUE(model.teamsActive());
    EXPECT_EQ(model.deviceText(), QStringLiteral("0 Geräte"));
    EXPECT_FALSE(model.devicesActive());
    EXPECT_FALSE(model.decisionsVisible());
    EXPECT_TRUE(model.selectTeamsEnabled());
    // No address has been set in this test, so syncing and disconnecting stay disabled although
    // teams are listed and selected.
    EXPECT_FALSE(model.syncNowEnabled());
    EXPECT_FALSE(model.disconnectAllEnabled());

    model.setEnglish(true);
    model.setStatus(QStringLiteral("Nicht erreichbar"));
    const QDateTime at(QDate(2026, 5, 1), QTime(9, 4, 2), Qt::LocalTime);
    // The time is handed over as a double inside a QVariant. Epoch milliseconds of this size lie
    // far below 2^53, so the conversion loses nothing and the text still shows the exact second.
    model.setLastSyncAt(static_cast<double>(at.toMSecsSinceEpoch()));
    // The three teams are still listed, but the single selected id matches none of them. The
    // summary and its pill follow the names found, not the length of the selection.
    model.setSelectedTeamIds({QStringLiteral("gone")});
    model.setPeerCount(1);
    model.setPendingDecisionCount(3);
    EXPECT_EQ(model.statusText(), QStringLiteral("Unavailable"));
    EXPECT_EQ(model.syncTimeText(), QStringLiteral("09:04:02"));
    EXPECT_TRUE(model.syncTimeActive());
    EXPECT_EQ(model.teamsText(), QStringLiteral("No teams selected"));
    EXPECT_FALSE(model.teamsActive());
    EXPECT_EQ(model.deviceText(), QStringLiteral("1 device"));
    EXPECT_TRUE(model.devicesActive());
    EXPECT_TRUE(model.decisionsVisible());
    EXPECT_EQ(model.decisionText(), QStringLiteral("3 decisions pending"));
    EXPECT_EQ(model.noticeLabel(), QStringLiteral("Show pending notice"));
    EXPECT_EQ(model.texts().value(QStringLiteral("addDevice")).toString(), QStringLiteral("Add device"));

    // An empty QVariant leads back to the state before the first sync, and the getter returns it
    // as null instead of as 0, which would be a time in 1970.
    model.setLastSyncAt(QVariant());
    EXPECT_FALSE(model.syncTimeActive());
    EXPECT_TRUE(model.lastSyncAt().isNull());
    // The select button depends on the listed teams and not on the selection, which still holds
    // "gone" at this point.
    model.setTeams({});
    EXPECT_FALSE(model.selectTeamsEnabled());
    // Eleven values changed; setting one again to what it holds tells nobody.
    EXPECT_EQ(changes.count(), 11);
    model.setPeerCount(1);
    model.setStatus(QStringLiteral("Nicht erreichbar"));
    EXPECT_EQ(changes.count(), 11);
}

TEST(PellarPeerEditorModel, FieldStartsWithTheAddressAndKeepsTypedText) {
    KvoPellarPeerEditorModel model;
    // Three changes are expected from four calls: two addresses that the field follows and one
    // typed text. The last address leaves the field alone and so must not announce a change.
    QSignalSpy fieldChanges(&model, &KvoPellarPeerEditorModel::fieldTextChanged);
    model.setPeerAddress(QStringLiteral("http://10.0.0.2:8000"));
    EXPECT_EQ(model.fieldText(), QStringLiteral("http://10.0.0.2:8000"));
    // A discovery connects another primary: the untouched field follows.
    model.setPeerAddress(QStringLiteral("http://10.0.0.3:8000"));
    EXPECT_EQ(model.fieldText(), QStringLiteral("http://10.0.0.3:8000"));
    model.setFieldText(QStringLiteral("192.168.178."));
    model.setPeerAddress(QStringLiteral("http://10.0.0.4:8000"));
    EXPECT_EQ(model.fieldText(), QStringLiteral("192.168.178."));
    // The sync button goes by the address the model holds, not by the field, so the half-typed
    // "192.168.178." does not disable it.
    EXPECT_TRUE(model.syncNowEnabled());
    EXPECT_EQ(fieldChanges.count(), 3);
}

} // namespace
