#include "kvo_app_links.h"

#include "util/kvo_method_channel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList urlsOf(const QSignalSpy& events) {
    QStringList urls;
    for (const QList<QVariant>& event : events) {
        EXPECT_EQ(event.at(0).toString(), QStringLiteral("link"));
        const QVariantMap map = event.at(1).toMap();
        EXPECT_EQ(map.value(QStringLiteral("type")).toString(), QStringLiteral("link"));
        urls << map.value(QStringLiteral("url")).toString();
    }
    return urls;
}

} // namespace

TEST(KvoAppLinks, KeptUntilAListenerAttachesThenDeliveredAtOnce) {
    KvoChannelHub hub;
    KvoAppLinks links(hub);
    links.add({QStringLiteral("korvanto://login-callback/?code=1"), QStringLiteral("b c")});
    KvoMethodChannel* channel = hub.channel(QStringLiteral("kvo/app_links"));
    QSignalSpy events(channel, &KvoMethodChannel::eventReceived);
    links.add({QStringLiteral("korvanto://later")});
    QCoreApplication::processEvents();
    EXPECT_EQ(events.count(), 0) << "nobody listens yet";
    EXPECT_EQ(links.pending().size(), 3);

    std::optional<KvoMethodResult> answer;
    channel->invoke(QStringLiteral("listen"), {}, [&answer](KvoMethodResult result) { answer = result; });
    QTRY_COMPARE(events.count(), 3);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isSuccess());
    EXPECT_EQ(urlsOf(events), (QStringList{QStringLiteral("korvanto://login-callback/?code=1"),
                                           QStringLiteral("b c"), QStringLiteral("korvanto://later")}))
        << "in the order they came, queries intact";
    EXPECT_TRUE(links.pending().isEmpty());

    links.add({QStringLiteral("korvanto://next")});
    QTRY_COMPARE(events.count(), 4);
    EXPECT_EQ(urlsOf(events).last(), QStringLiteral("korvanto://next"));

    std::optional<KvoMethodResult> other;
    channel->invoke(QStringLiteral("other"), {}, [&other](KvoMethodResult result) { other = result; });
    QTRY_VERIFY(other.has_value());
    EXPECT_EQ(other->kind, KvoMethodResult::Kind::notImplemented);
}

TEST(KvoAppLinks, LogFormLeavesOutWhatCarriesSecrets) {
    const struct {
        const char* link;
        const char* logged;
    } cases[] = {
        {"korvanto://login-callback/?code=geheim&state=x", "korvanto://login-callback/"},
        {"korvanto://login-callback/#access_token=geheim", "korvanto://login-callback/"},
        {"https://user:pass@example.org:8443/pfad?x=1", "https://example.org/pfad"},
        {"/home/coach/team.zip", "/home/coach/team.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoLinkForLog(QString::fromUtf8(c.link)), QString::fromUtf8(c.logged)) << c.link;
    }
}
