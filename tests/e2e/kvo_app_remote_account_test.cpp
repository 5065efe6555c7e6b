// The account on the remote role: the control center the remote opens shows the program's one
// account service in its settings (here the unavailable one: no backend is set up), as the host's
// does, and a tap on its card opens the account page above the remote page, which closes back to it.
#include "kvo_app_remote_role.h"

namespace {

class RemoteAccount : public KvoRemoteRoleTest {
protected:
    bool untilRemote(const std::function<bool()>& check) {
        return kvoPollAppsUntil(deadlineMs, [&] {
            remote.output += remote.app.readAll();
            return check();
        });
    }
    bool shown(const char* name) {
        const QJsonObject found = driver.find(QString::fromLatin1(name));
        return KvoInputDriverClient::ok(found) && found.value(QStringLiteral("visible")).toBool();
    }
    // A tap once the item can be touched.
    void tapOn(const char* name) {
        const QString item = QString::fromLatin1(name);
        ASSERT_TRUE(untilRemote([&] { return driver.canTouch(item); })) << name << "\n"
                                                                        << remoteOutput().toStdString();
        const QJsonObject answer = driver.tap(item);
        ASSERT_TRUE(KvoInputDriverClient::ok(answer)) << KvoInputDriverClient::error(answer).toStdString();
    }
};

TEST_F(RemoteAccount, TheControlCenterShowsTheProgramsAccountAndOpensItsPage) {
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.resize(390, 844)));
    // Connected: the first connect's checklist comes, "Später" closes it; the host's teams are listed.
    tapOn("standalone-teams-later");
    ASSERT_TRUE(untilRemote([this] { return !shown("standalone-teams-later"); }));
    tapOn("hostBottomBar-library");
    ASSERT_TRUE(untilRemote([this] { return shown("team-row-tb"); })) << remoteOutput().toStdString();
    tapOn("remoteLibraryMenuButton");
    tapOn("remote-menu-control-center");
    ASSERT_TRUE(untilRemote([this] { return shown("remoteControlCenterDialog"); }));
    tapOn("control-center-tab-1");
    const QString unavailable = QStringLiteral("Account nicht verfügbar");
    ASSERT_TRUE(untilRemote([&] {
        return driver.read(QStringLiteral("accountStatusPill"), QStringLiteral("shownLabel")) ==
               QJsonValue(unavailable);
    })) << driver.read(QStringLiteral("accountStatusPill"), QStringLiteral("shownLabel"))
               .value_or(QJsonValue())
               .toString()
               .toStdString();
    // With KVO_TEST_SHOTS set, the sheet with its account card is saved there.
    if (const QString shots = qEnvironmentVariable("KVO_TEST_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        driver.grab(QDir(shots).filePath(QStringLiteral("remote-control-center-account-390x844.png")));
    }

    tapOn("account-card");
    EXPECT_TRUE(untilRemote([this] {
        return shown("accountSettingsPage") && shown("account-unavailable-view") &&
               !shown("remoteControlCenterDialog");
    })) << remoteOutput().toStdString();
    // The page has come in (its fade has ended).
    EXPECT_TRUE(untilRemote([this] {
        return driver.read(QStringLiteral("kvoNavigator"), QStringLiteral("busy")) == QJsonValue(false);
    }));
    tapOn("account-close");
    EXPECT_TRUE(untilRemote([this] { return !shown("accountSettingsPage") && shown("remotePage"); }));
}

} // namespace
