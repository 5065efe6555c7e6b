// The devices dialog's reading of the state document, its labels and refresh messages, and the
// remote-access screens' rules.
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "server/kvo_remote_access_rules.h"
#include "server/kvo_remote_device_info.h"
#include "control_center/kvo_remote_devices_dialog_state.h"
#include "sync/kvo_pellar_status.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

KvoJson remoteInfoJson(const char* text) {
    return KvoJson::parse(text);
}

// Reading never fails on a missing or wrongly typed field but puts a default in its place, so that
// one odd entry cannot spoil the whole list.
TEST(RemoteDeviceInfo, FromJson) {
    struct Row {
        const char* json;
        KvoRemoteDeviceInfo expected;
    };
    // The flag "online" must be a real boolean: the text "true" leaves the device offline.
    // "lastSeen" is more lenient and takes numeric text, while "bald" is no number and gives 0.
    const Row rows[] = {
        {R"({"id":"abcdefghijkl","name":"Tablet","role":"master","ip":"10.0.0.5","online":true,"lastSeen":1700000000.5})",
         {"abcdefghijkl", "Tablet", "master", "10.0.0.5", true, 1700000000.5}},
        // A numeric text is read as its number; no name: "Remote-" and the id's last four.
        {R"({"id":"abcdefghijkl","lastSeen":"1700000000.25"})",
         {"abcdefghijkl", "Remote-ijkl", "follower", "", false, 1700000000.25}},
        // No name and an empty id: "Remote"; `master` true stands in for a missing role.
        {R"({"id":"","master":true,"online":"true","lastSeen":"bald"})",
         {"", "Remote", "master", "", false, 0}},
        {R"({"id":"abc"})", {"abc", "Remote-abc", "follower", "", false, 0}},
        {R"({})", {"", "Remote", "follower", "", false, 0}},
    };
    for (const Row& r : rows) {
        // Comparing the doubles for equality works here because .5 and .25 have exact binary
        // forms.
        EXPECT_EQ(KvoRemoteDeviceInfo::fromJson(remoteInfoJson(r.json)), r.expected) << r.json;
    }
    const KvoRemoteDeviceInfo offline =
        KvoRemoteDeviceInfo::fromJson(remoteInfoJson(R"({"id":"x","ip":"10.0.0.9","online":false})"));
    EXPECT_EQ(offline.liveIp(), QString());
    EXPECT_FALSE(offline.master());
    // Only maps of a list count.
    const KvoRemoteDeviceList devices =
        kvoRemoteDevicesFromState(remoteInfoJson(R"({"remotes":[{"id":"a"},3,"b",{"id":"c"}]})"));
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[1].id, QStringLiteral("c"));
    // A single object under "remotes" is not taken for a list of one, although it looks like a
    // device.
    EXPECT_TRUE(kvoRemoteDevicesFromState(remoteInfoJson(R"({"remotes":{"id":"a"}})")).isEmpty());
}

// The current time comes in milliseconds and lastSeen in seconds, so the two must be brought to
// one unit first. Ages are rounded down: 61 s is 1 min, 61 min is 1 h and 25 h is 1 d. Being
// online wins over any age, and 0 means unknown rather than an age of decades.
TEST(RemoteDeviceInfo, LastSeenLabels) {
    const std::int64_t now = 1'700'000'000'000;
    const double nowSeconds = 1'700'000'000.0;
    struct Row {
        double lastSeen;
        bool online;
        const char* label;
    };
    const Row rows[] = {
        {nowSeconds - 5, true, "online"},
        {0, false, "zuletzt: unbekannt"},
        {nowSeconds - 59, false, "zuletzt: gerade eben"},
        {nowSeconds - 61, false, "zuletzt: vor 1 min"},
        {nowSeconds - 59 * 60, false, "zuletzt: vor 59 min"},
        {nowSeconds - 61 * 60, false, "zuletzt: vor 1 h"},
        {nowSeconds - 25 * 3600, false, "zuletzt: vor 1 d"},
    };
    for (const Row& r : rows) {
        KvoRemoteDeviceInfo device{.id = "a", .online = r.online, .lastSeen = r.lastSeen};
        EXPECT_EQ(kvoRemoteLastSeenLabel(device, now), QString::fromUtf8(r.label)) << r.label;
    }
}

// The message takes the name from the device as it was shown, but address and online state from
// the fresh list. That is why it says "Tablet" and not "Neu A", and why B counts as offline
// although the shown entry still had it online.
TEST(RemoteDeviceInfo, RefreshMessages) {
    const KvoRemoteDeviceList fresh = {{"a", "Neu A", "follower", "10.0.0.5", true, 0},
                                       {"b", "Neu B", "follower", "10.0.0.6", false, 0}};
    const KvoRemoteDeviceInfo shownA{"a", "Tablet", "follower", "", false, 0};
    const KvoRemoteDeviceInfo shownB{"b", "Handy", "master", "", true, 0};
    const KvoRemoteDeviceInfo shownC{"c", "Alt", "follower", "", false, 0};
    EXPECT_EQ(kvoRemoteRefreshMessage(fresh, std::nullopt), QStringLiteral("Remote-Liste aktualisiert."));
    EXPECT_EQ(kvoRemoteRefreshMessage(fresh, shownA), QStringLiteral("Tablet: aktuelle IP 10.0.0.5."));
    EXPECT_EQ(kvoRemoteRefreshMessage(fresh, shownB),
              QStringLiteral("Handy ist gerade offline oder ohne Live-IP."));
    EXPECT_EQ(kvoRemoteRefreshMessage(fresh, shownC), QStringLiteral("Alt wurde nicht mehr gefunden."));
}

TEST(RemoteDevicesDialog, RefreshShowsTheListAndKeepsItWhenTheFetchFails) {
    KvoFakeClock clock;
    KvoRemoteDeviceList next = {{"a", "Tablet", "follower", "10.0.0.5", true, 0}};
    bool fail = false;
    QList<std::pair<QString, bool>> masters;
    // The callbacks hold references to the variables above, which therefore have to outlive the
    // dialog. Changing "next" or "fail" alters what the following fetch does.
    KvoRemoteDevicesDialogState dialog(
        {{"a", "Tablet", "follower", "", false, 0}},
        [&]() -> QCoro::Task<KvoRemoteDeviceList> {
            if (fail) {
                throw std::runtime_error("Status 500: kaputt");
            }
            // A copy: the task would move from a named list it returns.
            co_return KvoRemoteDeviceList(next);
        },
        [&](KvoRemoteDeviceInfo device, bool master) -> QCoro::Task<> {
            masters.append({device.id, master});
            co_return;
        },
        [](QCoro::Task<> task) { kvoWait(std::move(task)); }, clock);

    // The task runner given to the dialog waits for each task, so the results can be checked right
    // after the call. The id names the device whose old entry the message is built from.
    dialog.refreshComparing(QStringLiteral("a"));
    EXPECT_EQ(dialog.message().toString(), QStringLiteral("Tablet: aktuelle IP 10.0.0.5."));
    EXPECT_FALSE(dialog.loading());
    EXPECT_EQ(dialog.remotes().first().toMap()[QStringLiteral("lastSeenLabel")], QStringLiteral("online"));

    // The master button sets the opposite of the device's flag, then refreshes comparing it.
    next = {{"a", "Tablet", "master", "10.0.0.5", true, 0}};
    // The first call still sees the follower from the last refresh and sends true. Its own refresh
    // then loads the master entry, so the second call sends false. Without that refresh both calls
    // would send the same value.
    dialog.toggleMaster(QStringLiteral("a"));
    dialog.toggleMaster(QStringLiteral("a"));
    EXPECT_EQ(masters, (QList<std::pair<QString, bool>>{{"a", true}, {"a", false}}));

    // A failed fetch puts the exception's text into the message and leaves the old list in place.
    // Loading has to end on this path as well, or the dialog would seem busy for good.
    fail = true;
    dialog.refresh();
    EXPECT_EQ(dialog.message().toString(),
              QStringLiteral("Aktualisieren fehlgeschlagen: Status 500: kaputt"));
    EXPECT_EQ(dialog.devices().size(), 1);
    EXPECT_FALSE(dialog.loading());
}

// Either a low window or a narrow one is enough for the compact frame: 699 is low and 700 is not,
// while 360 by 800 is compact by its width alone. The compact width is 380 unless the window less
// both margins is smaller: 360 - 2 * 16 = 328.
TEST(RemoteAccessRules, PairingDialogFrameAndCardTexts) {
    EXPECT_EQ(kvoRemotePairingDialogFrame(1280, 699), (KvoRemotePairingDialogFrame{true, 380, 16}));
    EXPECT_EQ(kvoRemotePairingDialogFrame(1280, 700), (KvoRemotePairingDialogFrame{false, 420, 24}));
    EXPECT_EQ(kvoRemotePairingDialogFrame(360, 800), (KvoRemotePairingDialogFrame{true, 328, 16}));
    EXPECT_EQ(kvoQrCardRemoteText(0), QStringLiteral("Warte auf Remote..."));
    EXPECT_EQ(kvoQrCardRemoteText(1), QStringLiteral("1 Remote verbunden"));
    EXPECT_EQ(kvoQrCardRemoteText(2), QStringLiteral("2 Remotes verbunden"));
}

// Being shown and being connected are separate answers: an open decision is shown although it does
// not count as connected. A status without a label of its own is passed on behind "Pellar: ", and
// an empty one reads as disconnected.
TEST(RemoteAccessRules, PellarStatusOnTheQrCard) {
    struct Row {
        const char* status;
        const char* label;
        bool shown, connected;
    };
    const Row rows[] = {
        {"Synchron", "Pellar synchron", true, true},
        {"Bereit", "Pellar verbunden", true, true},
        {"Synchronisiere...", "Pellar überträgt Daten", true, true},
        {"Entscheidung offen", "Pellar: Entscheidung offen", true, false},
        {"Suche...", "Pellar sucht Server", false, false},
        {"Nicht verbunden", "Pellar getrennt", false, false},
        {"", "Pellar getrennt", false, false},
        {"Adresse ungültig", "Pellar: Adresse ungültig", false, false},
    };
    for (const Row& r : rows) {
        // The texts hold umlauts in UTF-8, so they must be decoded as such before they are
        // compared.
        const QString status = QString::fromUtf8(r.status);
        EXPECT_EQ(kvoPellarStatusLabel(status), QString::fromUtf8(r.label));
        EXPECT_EQ(shouldShowPellarMainStatus(status), r.shown) << r.status;
        EXPECT_EQ(kvoPellarStatusConnected(status), r.connected) << r.status;
    }
}

} // namespace
