// The program's input driver as the end-to-end tests use it: an item found by its name, a tap
// that selects a team as a user's would (seen on the host's state document), a read property, a
// window grab, a resize below the window's minimum size, and clear errors for what is not there.
#include "kvo_app_host.h"
#include "kvo_input_driver_client.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

constexpr int kDriverDeadlineMs = 60000;

class AppInputDriver : public AppServer {
protected:
    void SetUp() override {
        AppServer::SetUp();
        kvoWriteTestFile(kvoStateFileIn(home),
                         kvoJsonIndented(KvoJson{{"teams",
                                                  {{{"id", "t1"}, {"name", "Blau"}, {"category", "Senior"}},
                                                   {{"id", "t2"}, {"name", "Rot"}, {"category", "Junior"}}}},
                                                 {"currentId", "t1"}}));
        inputSocket = home.filePath(QStringLiteral("input.sock"));
        screen = QSize(1920, 1080);
        startHost();
        ASSERT_TRUE(driver.connectTo(inputSocket, kDriverDeadlineMs)) << output.toStdString();
        // The library's rows come with the first frames of the page; the boot card lies over them
        // until the start is done.
        ASSERT_TRUE(kvoPollAppsUntil(kDriverDeadlineMs, [this] {
            return KvoInputDriverClient::ok(driver.find(QStringLiteral("team-row-t2"))) &&
                   driver.read(QStringLiteral("bootOverlay"), QStringLiteral("visible")) == QJsonValue(false);
        }));
    }

    KvoInputDriverClient driver;
};

TEST_F(AppInputDriver, TapsReadsGrabsAndResizesThroughTheWindow) {
    EXPECT_EQ(driver.read(QStringLiteral("team-row-t2"), QStringLiteral("selected")), QJsonValue(false));

    const QJsonObject tapped = driver.tap(QStringLiteral("team-row-t2"));
    ASSERT_TRUE(KvoInputDriverClient::ok(tapped)) << KvoInputDriverClient::error(tapped).toStdString();
    EXPECT_TRUE(kvoPollAppsUntil(kDriverDeadlineMs, [this] {
        const std::optional<KvoJson> document = stateDocument();
        return document && document->value("currentId", std::string()) == "t2";
    }));
    EXPECT_TRUE(kvoPollAppsUntil(kDriverDeadlineMs, [this] {
        return driver.read(QStringLiteral("team-row-t2"), QStringLiteral("selected")) == QJsonValue(true);
    }));

    const QString grab = home.filePath(QStringLiteral("host.png"));
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.grab(grab)));
    EXPECT_FALSE(QImage(grab).isNull());

    // Below the desktop window's minimum size, as a phone held upright.
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.resize(390, 844)));
    EXPECT_TRUE(kvoPollAppsUntil(kDriverDeadlineMs, [this] {
        return driver.read(QStringLiteral("kvoRoot"), QStringLiteral("width")) == QJsonValue(390.0) &&
               driver.read(QStringLiteral("kvoRoot"), QStringLiteral("height")) == QJsonValue(844.0);
    }));
}

TEST_F(AppInputDriver, AnswersWhatItCannotDoWithAnError) {
    const struct {
        QJsonObject request;
        const char* error;
    } cases[] = {
        {{{"op", "tap"}, {"name", "no-such-item"}}, "no item named no-such-item"},
        {{{"op", "read"}, {"name", "team-row-t2"}, {"property", "noSuchProperty"}}, "no property noSuchProperty"},
        {{{"op", "release"}}, "nothing is pressed"},
        {{{"op", "key"}, {"key", "F13"}}, "unknown key"},
        {{{"op", "resize"}, {"width", 0}, {"height", 10}}, "size must be positive"},
        {{{"op", "fly"}, {"name", "team-row-t2"}}, "unknown op fly"},
    };
    for (const auto& c : cases) {
        const QJsonObject answer = driver.request(c.request);
        EXPECT_FALSE(KvoInputDriverClient::ok(answer)) << c.error;
        EXPECT_EQ(KvoInputDriverClient::error(answer).toStdString(), c.error);
    }
    // A press held across requests is refused a second time and released where it went down.
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.press(QStringLiteral("team-row-t2"))));
    EXPECT_EQ(KvoInputDriverClient::error(driver.press(QStringLiteral("team-row-t2"))).toStdString(),
              "a press is already held");
    EXPECT_TRUE(KvoInputDriverClient::ok(driver.release()));
    EXPECT_TRUE(kvoPollAppsUntil(kDriverDeadlineMs, [this] {
        const std::optional<KvoJson> document = stateDocument();
        return document && document->value("currentId", std::string()) == "t2";
    }));
}

// An answer that comes after its request gave up is not taken for the answer to the next one.
TEST_F(AppInputDriver, AnAnswerThatComesTooLateIsNotReadAsTheNextOne) {
    const QJsonObject given = driver.request(
        {{QStringLiteral("op"), QStringLiteral("hold")}, {QStringLiteral("name"), QStringLiteral("team-row-t2")},
         {QStringLiteral("ms"), 500}},
        0);
    EXPECT_EQ(KvoInputDriverClient::error(given).toStdString(), "no answer from the program");
    // Reads until the hold's late answer has come in: every read answers with its own value.
    const auto readsItself = [this] {
        const QJsonObject read = driver.request({{QStringLiteral("op"), QStringLiteral("read")},
                                                 {QStringLiteral("name"), QStringLiteral("kvoRoot")},
                                                 {QStringLiteral("property"), QStringLiteral("objectName")}});
        return read.value(QStringLiteral("value")) == QJsonValue(QStringLiteral("kvoRoot"));
    };
    EXPECT_TRUE(kvoPollAppsUntil(kDriverDeadlineMs, [&] {
        EXPECT_TRUE(readsItself());
        return driver.staleAnswers() == 1;
    }));
    EXPECT_TRUE(readsItself());
    const std::optional<double> delay = driver.timerDelayMs(kDriverDeadlineMs);
    ASSERT_TRUE(delay.has_value());
    EXPECT_GE(*delay, 0.0);
    EXPECT_EQ(driver.staleAnswers(), 1);
}

} // namespace
