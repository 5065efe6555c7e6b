/*
 * Tests how the desktop page drives the runner's spectrum analyzer over "kvo/native_audio" and
 * shows the bands it sends back. The page and a recording fake share one hub: operations on the
 * page become recorded calls, and events sent through the hub become displayed bands or log lines.
 * Hub traffic is queued, so a test has to deliver it before checking. Time passes only where a
 * test advances the page's clock, which makes timeouts and frame throttling exact.
 */
#include "audio/kvo_host_playback.h"
#include "kvo_host_playback_probe.h"
#include "kvo_task_wait.h"
#include "kvo_test_page.h"
#include "util/kvo_method_channel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kChannel = QStringLiteral("kvo/native_audio");

// The runner's side of "kvo/native_audio" for tests: records every call and answers it as set
// up per method (success by default; a held method never answers until answerHeld()).
struct FakeNativeAudio {
    struct Call {
        QString method;
        QVariant argument;
    };
    std::vector<Call> calls;
    QHash<QString, KvoMethodResult> answers; // per method; missing: success
    QStringList held;
    // Replies of held methods, kept so that a test can still answer them after the page has given
    // up.
    std::vector<KvoMethodReply> pending;

    void install(KvoChannelHub& hub) {
        hub.setHandler(kChannel,
                       [this](const QString& method, const QVariant& argument, KvoMethodReply reply) {
                           calls.push_back({method, argument});
                           // Checked after the call is recorded, so a held call still appears in
                           // methods().
                           if (held.contains(method)) {
                               pending.push_back(reply);
                               return;
                           }
                           reply.send(answers.value(method, KvoMethodResult::success(true)));
                       });
    }
    QStringList methods() const {
        QStringList names;
        for (const Call& call : calls) {
            names.append(call.method);
        }
        return names;
    }
};

class DesktopPageAnalyzerTest : public ::testing::Test {
protected:
    // The fake is installed before the first page, so calls made during the page's set-up already
    // find a handler.
    DesktopPageAnalyzerTest() {
        runner.install(hub);
        newPage();
    }
    // A fresh page on the hub; what the old page sent is forgotten.
    void newPage() {
        // The new page is constructed before the assignment destroys the old one; setUp() runs
        // only after that.
        t.page = std::make_unique<KorvantoDesktopPageState>(
            KorvantoDesktopPageDeps{.clock = t.clock,
                                    .preferences = *t.preferences,
                                    .random = t.random,
                                    .channels = &hub,
                                    .installKeyboardHandler = false,
                                    .bootOnSetUp = false,
                                    .audioEngine = t.engine.get()});
        t.page->setUp();
        // Delivered before the list is cleared; otherwise calls still queued by the old page or by
        // set-up would turn up in the next test's expectations.
        deliver();
        runner.calls.clear();
    }
    // Members are destroyed in reverse order, so the hub would go before t and the page inside it.
    // Resetting the page here ends it while the hub it points to still exists.
    ~DesktopPageAnalyzerTest() override { t.page.reset(); }

    KorvantoDesktopPageState& page() { return *t.page; }
    // Delivers what the channels have queued (calls, replies, events).
    static void deliver() { QCoreApplication::processEvents(); }
    void sendEvent(const QVariant& argument, const QString& method = QStringLiteral("event")) {
        hub.sendEvent(kChannel, method, argument);
        deliver();
    }
    void sendBands(const QVariantList& bands) {
        sendEvent(QVariantMap{{QStringLiteral("type"), QStringLiteral("analyzer_spectrum")},
                              {QStringLiteral("bands"), bands}});
    }
    QStringList logTexts() const {
        QStringList texts;
        for (const QString& line : t.page->_logs) {
            // Cuts everything up to the first "] " of a log line and keeps the rest, including any
            // later "] ".
            texts.append(line.section(QStringLiteral("] "), 1));
        }
        return texts;
    }

    KvoTestPage t;
    KvoChannelHub hub;
    FakeNativeAudio runner;
};

// Four operations give five calls: the first prepare sends a load and a seek, the second finds the
// path already loaded and sends only the seek, and each explicit seek sends one.
TEST_F(DesktopPageAnalyzerTest, PrepareLoadsOnceAndSeeksToZeroAndSeeksClampTheirPosition) {
    kvoWait(page().hostPlayback()._prepareLinuxSpectrumAnalyzer(QStringLiteral("/music/a.mp3")));
    kvoWait(page().hostPlayback()._prepareLinuxSpectrumAnalyzer(QStringLiteral("/music/a.mp3")));
    kvoWait(page().hostPlayback()._seekLinuxSpectrumAnalyzer(-250'000));
    // Positions go in as microseconds and out as whole milliseconds, cut and not rounded:
    // 61'234'999 becomes 61'234, where rounding would give 61'235.
    kvoWait(page().hostPlayback()._seekLinuxSpectrumAnalyzer(61'234'999));

    ASSERT_EQ(runner.methods(),
              (QStringList{"analyzerLoad", "analyzerSeek", "analyzerSeek", "analyzerSeek", "analyzerSeek"}));
    EXPECT_EQ(runner.calls[0].argument, QVariant(QVariantMap{{"path", "/music/a.mp3"}}));
    const auto position = [&](std::size_t i) { return runner.calls[i].argument.toMap().value("positionMs"); };
    EXPECT_EQ(position(1), QVariant(0));
    EXPECT_EQ(position(2), QVariant(0)) << "preparing the loaded file again only rewinds";
    EXPECT_EQ(position(3), QVariant(0)) << "a negative position is sent as 0";
    EXPECT_EQ(position(4), QVariant(61'234));
    EXPECT_EQ(kvoPlaybackProbe(page())._analyzerLoadedPath, QStringLiteral("/music/a.mp3"));
    EXPECT_TRUE(kvoPlaybackProbe(page())._analyzerAvailable);
}

// An unanswered call fails after 3 s of the page's clock, switches the analyzer off for good and
// is logged once; a reply that comes later changes nothing.
TEST_F(DesktopPageAnalyzerTest, AnUnansweredCallTimesOutAfterThreeSeconds) {
    runner.held = {QStringLiteral("analyzerPause")};
    // A QCoro task starts running at once, so the call goes out before anything waits for it. It
    // must not be waited for yet: its reply is held and the clock has not moved.
    QCoro::Task<> pause = page().hostPlayback()._pauseLinuxSpectrumAnalyzer();
    deliver();
    ASSERT_EQ(runner.methods(), QStringList{"analyzerPause"});

    // Checks both sides of the limit: at 2999 ms the call is still open, one more millisecond
    // makes 3000 and fails it.
    t.clock.advance(2999);
    EXPECT_FALSE(pause.isReady());
    EXPECT_TRUE(kvoPlaybackProbe(page())._analyzerAvailable);
    t.clock.advance(1);
    kvoWait(std::move(pause));
    EXPECT_FALSE(kvoPlaybackProbe(page())._analyzerAvailable);
    ASSERT_EQ(logTexts().size(), 1);
    EXPECT_TRUE(logTexts().first().startsWith(QStringLiteral("Spectrum Analyzer konnte nicht pausieren: ")));

    runner.pending.front().success(true);
    deliver();
    kvoWait(page().hostPlayback()._playLinuxSpectrumAnalyzer());
    kvoWait(page().hostPlayback()._seekLinuxSpectrumAnalyzer(1'000'000));
    // A path that was never loaded, so a prepare that overlooked the switched-off analyzer would
    // show up as an analyzerLoad call.
    kvoWait(page().hostPlayback()._prepareLinuxSpectrumAnalyzer(QStringLiteral("/music/b.mp3")));
    deliver();
    EXPECT_EQ(runner.methods(), QStringList{"analyzerPause"}) << "no call after the analyzer is off";
    EXPECT_EQ(logTexts().size(), 1);
    EXPECT_FALSE(kvoPlaybackProbe(page())._analyzerAvailable);
}

// Each row runs one operation against a runner that answers its method with the same error. The
// log line is the operation's own text followed by the error's code and message.
TEST_F(DesktopPageAnalyzerTest, AFailedCallIsLoggedWithItsOperationsTextAndSwitchesTheAnalyzerOff) {
    struct Case {
        const char* method;
        std::function<QCoro::Task<>(KorvantoDesktopPageState&)> operation;
        QString logged;
    } const cases[] = {
        {"analyzerLoad",
         [](auto& p) {
             return p.hostPlayback()._prepareLinuxSpectrumAnalyzer(QStringLiteral("/music/x.mp3"));
         },
         QStringLiteral("Spectrum Analyzer konnte nicht vorbereitet werden: bad_args: path missing")},
        {"analyzerPlay", [](auto& p) { return p.hostPlayback()._playLinuxSpectrumAnalyzer(); },
         QStringLiteral("Spectrum Analyzer konnte nicht starten: bad_args: path missing")},
        {"analyzerPause", [](auto& p) { return p.hostPlayback()._pauseLinuxSpectrumAnalyzer(); },
         QStringLiteral("Spectrum Analyzer konnte nicht pausieren: bad_args: path missing")},
        {"analyzerSeek", [](auto& p) { return p.hostPlayback()._seekLinuxSpectrumAnalyzer(5'000'000); },
         QStringLiteral("Spectrum Analyzer konnte nicht springen: bad_args: path missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // A failure switches the analyzer off for the rest of the page's life, so each case needs
        // a new page; on the old one the next operation would send nothing.
        newPage();
        // Set beforehand so the load case can show that the path is forgotten. It differs from
        // x.mp3, because preparing the loaded path again would send only a seek.
        kvoPlaybackProbe(*t.page)._analyzerLoadedPath = QStringLiteral("/music/old.mp3");
        // Replaces the whole table, so the previous case's error is gone and every other method
        // succeeds again.
        runner.answers = {
            {QString::fromLatin1(c.method),
             KvoMethodResult::error(QStringLiteral("bad_args"), QStringLiteral("path missing"))}};

        kvoWait(c.operation(page()));
        // One call exactly: in the load case, the failure also stops the seek that normally
        // follows.
        EXPECT_EQ(runner.methods(), QStringList{QString::fromLatin1(c.method)});
        EXPECT_EQ(logTexts(), QStringList{c.logged});
        EXPECT_FALSE(kvoPlaybackProbe(page())._analyzerAvailable);
        // Wrapped in a QByteArray so that == compares the text; two plain char pointers would
        // compare addresses.
        if (QByteArray(c.method) == "analyzerLoad") {
            EXPECT_FALSE(kvoPlaybackProbe(page())._analyzerLoadedPath.has_value())
                << "a failed load forgets the loaded file";
        }
    }
}

TEST_F(DesktopPageAnalyzerTest, WithoutTheRunnersHandlerTheFirstCallFails) {
    // An empty handler unregisters the fake. The hub then answers "not implemented", which the
    // page treats as a failure like any error reply.
    hub.setHandler(kChannel, {});
    kvoWait(page().hostPlayback()._playLinuxSpectrumAnalyzer());
    EXPECT_FALSE(kvoPlaybackProbe(page())._analyzerAvailable);
    ASSERT_EQ(logTexts().size(), 1);
    EXPECT_TRUE(logTexts().first().startsWith(
        QStringLiteral("Spectrum Analyzer konnte nicht starten: analyzerPlay")));
}

// Frames through the page: 30 ms apart at least, smoothed (rising by 0.96, falling by 0.68 of the
// gap), silence clears the history, and an equal result does not notify.
TEST_F(DesktopPageAnalyzerTest, SpectrumEventsAreThrottledSmoothedAndClearedBySilence) {
    QSignalSpy changes(&page(), &KorvantoDesktopPageState::mainLiveAnalyzerBandsChanged);
    const auto shown = [&]() { return page()._mainLiveAnalyzerBands(); };

    // Five entries give four bands: the text is left out rather than counted as 0, and 1.4 is cut
    // to 1.0.
    sendBands({0.2, 0.7, 0.5, QStringLiteral("laut"), 1.4});
    EXPECT_EQ(shown(), (QList<double>{0.2, 0.7, 0.5, 1.0})) << "the first frame is shown as it came";
    t.clock.advance(20);
    sendBands({0.9, 0.9, 0.9, 0.9});
    EXPECT_EQ(shown(), (QList<double>{0.2, 0.7, 0.5, 1.0})) << "20 ms after the last frame: dropped";
    // Now 30 ms after the last accepted frame. The frame dropped at 20 ms must not restart the
    // interval, or this one would come only 10 ms later and be dropped too.
    t.clock.advance(10);
    sendBands({0.7, 0.2, 0.5, 1.0});
    ASSERT_EQ(shown().size(), 4);
    // Rising: 0.2 + 0.96 * (0.7 - 0.2) = 0.68. Falling: 0.7 - 0.68 * (0.7 - 0.2) = 0.36.
    EXPECT_NEAR(shown()[0], 0.68, 1e-12);
    EXPECT_NEAR(shown()[1], 0.36, 1e-12);
    // One notification for the first frame and one for this; the dropped frame gave none.
    EXPECT_EQ(changes.count(), 2);

    t.clock.advance(30);
    sendBands({0.7, 0.2, 0.5, 1.0});
    t.clock.advance(30);
    // Silence does not need exact zeros: a frame whose loudest band is 0.001 already counts.
    sendBands({0.001, 0.0, 0.0005, 0.001});
    EXPECT_TRUE(shown().isEmpty()) << "a silent frame empties the display";
    EXPECT_TRUE(kvoPlaybackProbe(page())._smoothedAnalyzerBands.isEmpty());
    t.clock.advance(30);
    sendBands({0.3, 0.4});
    // Smoothed up from zero, these bands would read 0.288 and 0.384.
    EXPECT_EQ(shown(), (QList<double>{0.3, 0.4})) << "after silence the next frame is not smoothed";
}

TEST_F(DesktopPageAnalyzerTest, MalformedEventsAreIgnoredAndAnErrorEventSwitchesTheAnalyzerOff) {
    // Each of these four events has one fault: bands that are no list, an argument that is no map,
    // a wrong method name, an unknown type. None may change the bands or write a log line.
    sendEvent(QVariantMap{{"type", "analyzer_spectrum"}, {"bands", 0.5}});
    sendEvent(QVariantList{0.5});
    sendEvent(QVariantMap{{"type", "analyzer_spectrum"}, {"bands", QVariantList{0.5}}},
              QStringLiteral("other"));
    sendEvent(QVariantMap{{"type", "analyzer_unknown"}, {"bands", QVariantList{0.5}}});
    EXPECT_TRUE(page()._mainLiveAnalyzerBands().isEmpty());
    EXPECT_TRUE(page()._logs.isEmpty());

    // Without a message the log falls back to a fixed text. The second error is logged too,
    // although the first has already switched the analyzer off.
    sendEvent(QVariantMap{{"type", "analyzer_error"}});
    sendEvent(QVariantMap{{"type", "analyzer_error"}, {"message", "Audiodatei enthaelt keine PCM-Samples"}});
    EXPECT_EQ(logTexts(), (QStringList{"Spectrum Analyzer: Unbekannter Fehler",
                                       "Spectrum Analyzer: Audiodatei enthaelt keine PCM-Samples"}));
    EXPECT_FALSE(kvoPlaybackProbe(page())._analyzerAvailable);

    sendBands({0.5});
    EXPECT_EQ(page()._mainLiveAnalyzerBands(), QList<double>{0.5}) << "frames still arriving are shown";
    kvoWait(page().hostPlayback()._playLinuxSpectrumAnalyzer());
    // Delivers the queue first, so that a call sent by mistake would be recorded before the check.
    deliver();
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(DesktopPageAnalyzerTest, DelayIsClampedStoredAndClearsTheBands) {
    // Puts bands on display first; otherwise the emptiness checked at the end would prove nothing.
    sendBands({0.4, 0.6});
    ASSERT_FALSE(page()._mainLiveAnalyzerBands().isEmpty());
    // The accepted range is 0 to 2000 ms: -5 is stored as 0, 2500 as 2000, and 380 unchanged.
    // State and preference both hold the clamped value.
    for (const auto& [given, stored] : {std::pair{-5, 0}, std::pair{2500, 2000}, std::pair{380, 380}}) {
        kvoWait(page().hostPlayback()._setAnalyzerDelayMs(given));
        EXPECT_EQ(page().hostPlayback().state()._analyzerDelayMs, stored);
        EXPECT_EQ(t.preferences->getInt(QStringLiteral("kvo_analyzer_delay_ms")),
                  std::optional<qint64>(stored));
    }
    EXPECT_TRUE(page()._mainLiveAnalyzerBands().isEmpty());
    EXPECT_TRUE(kvoPlaybackProbe(page())._smoothedAnalyzerBands.isEmpty());
    // 380 was set last, so it is the value expected after the restart.
    t.restart();
    EXPECT_EQ(t.preferences->getInt(QStringLiteral("kvo_analyzer_delay_ms")), std::optional<qint64>(380))
        << "the preference is in the file";
}

TEST_F(DesktopPageAnalyzerTest, DisposalRemovesTheHandlerThenSendsDisposeWithoutWaiting) {
    page().dispose();
    // Sent before anything from dispose() has been delivered, so a handler still registered would
    // show these bands. The page object itself still exists, which is why its bands can be read
    // below.
    sendBands({0.5, 0.5});
    deliver();
    EXPECT_TRUE(page()._mainLiveAnalyzerBands().isEmpty());
    EXPECT_EQ(runner.methods(), QStringList{"dispose"});
}

} // namespace
