#pragma once

// The program in remote mode against a recording host on 127.0.0.2 (a server in this test process
// that serves a seeded state document, answers every request with success and keeps them all).
// R is driven only through its window (the input driver); what its callbacks send is read off the
// recorder.
#include "kvo_app_remote_role.h"
#include "kvo_recording_host.h"

#include <gtest/gtest.h>

class KvoRemoteRecordingTest : public ::testing::Test {
protected:
    static constexpr int deadlineMs = 60000;
    static inline const QString remoteName = QStringLiteral("Tablet 1");

    explicit KvoRemoteRecordingTest(KvoJson document) : recorder(std::move(document)) {}

    void SetUp() override {
        ASSERT_TRUE(remote.home.isValid());
        ASSERT_TRUE(recorder.start(QHostAddress(QStringLiteral("127.0.0.2"))));
        kvoStartRemoteApp(remote, driver, QStringLiteral("http://127.0.0.2:%1").arg(recorder.port()), remoteName,
                          deadlineMs);
    }
    void TearDown() override {
        EXPECT_TRUE(remote.stopHost());
        KvoAppHost::expectNoPageFailures(remote.output);
    }

    QByteArray remoteOutput() {
        remote.output += remote.app.readAll();
        return remote.output;
    }
    // Polls until the check holds on R (its output kept meanwhile); a test failure when it does not.
    template <typename Check>
    bool untilRemote(Check check, const QString& what = QString(), int deadline = deadlineMs) {
        const bool reached = kvoPollAppsUntil(deadline, [&] {
            remote.output += remote.app.readAll();
            return check();
        });
        if (!reached) {
            ADD_FAILURE() << "not reached on R: " << what.toStdString() << "\n" << remoteOutput().toStdString();
        }
        return reached;
    }
    bool isShown(const QString& name, int index = 0) {
        const QJsonObject found = driver.find(name, index);
        return KvoInputDriverClient::ok(found) && found.value(QStringLiteral("visible")).toBool();
    }
    bool reads(const QString& name, const char* property, const QJsonValue& value) {
        return driver.read(name, QString::fromLatin1(property)) == value;
    }

    // The first connect offers the standalone checklist; "Später" closes it.
    void declineStandaloneOffer() {
        ASSERT_TRUE(untilRemote([this] { return driver.canTouch(QStringLiteral("standalone-teams-later")); },
                                QStringLiteral("standalone offer")));
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.tap(QStringLiteral("standalone-teams-later"))));
        ASSERT_TRUE(untilRemote([this] { return !isShown(QStringLiteral("standalone-teams-later")); },
                                QStringLiteral("standalone offer closed")));
    }

    KvoRecordingHost recorder;
    KvoAppProcess remote;
    KvoInputDriverClient driver;
};
