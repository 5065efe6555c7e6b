#include "kvo_app_links.h"

#include "util/kvo_method_channel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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

// While nobody listens the queue keeps the newest links within its count and byte budget; older
// ones are dropped, and a link larger than the whole budget is never kept.
TEST(KvoAppLinks, QueueWithoutAListenerKeepsTheNewestWithinItsBudget) {
    constexpr qsizetype big = KvoAppLinks::maxPendingBytes / 2 / static_cast<qsizetype>(sizeof(QChar)) - 8;
    const auto bigLink = [](int index) {
        return QStringLiteral("korvanto://team/%1?x=").arg(index) + QString(big - 24, QLatin1Char('a'));
    };
    const struct {
        const char* name;
        std::function<QStringList()> links;
        std::function<QStringList()> expected;
    } cases[] = {
        {"many small links: the newest by count",
         [] {
             QStringList links;
             for (int i = 0; i < KvoAppLinks::maxPendingLinks + 36; ++i) {
                 links << QStringLiteral("korvanto://team/%1").arg(i);
             }
             return links;
         },
         [] {
             QStringList links;
             for (int i = 36; i < KvoAppLinks::maxPendingLinks + 36; ++i) {
                 links << QStringLiteral("korvanto://team/%1").arg(i);
             }
             return links;
         }},
        {"large links: the newest by bytes",
         [&] {
             return QStringList{bigLink(1), bigLink(2), bigLink(3), bigLink(4)};
         },
         [&] {
             return QStringList{bigLink(3), bigLink(4)};
         }},
        {"a link larger than the budget is never kept",
         [] {
             return QStringList{QStringLiteral("korvanto://a"),
                                QString(KvoAppLinks::maxPendingBytes, QLatin1Char('z')),
                                QStringLiteral("korvanto://b")};
         },
         [] {
             return QStringList{QStringLiteral("korvanto://a"), QStringLiteral("korvanto://b")};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KvoChannelHub hub;
        KvoAppLinks links(hub);
        for (const QString& link : c.links()) {
            links.add({link});
            EXPECT_LE(links.pending().size(), KvoAppLinks::maxPendingLinks);
            EXPECT_LE(links.pendingBytes(), KvoAppLinks::maxPendingBytes);
        }
        EXPECT_EQ(links.pending(), c.expected());

        // The listener gets what was kept, in order, and the queue is empty again.
        KvoMethodChannel* channel = hub.channel(QStringLiteral("kvo/app_links"));
        QSignalSpy events(channel, &KvoMethodChannel::eventReceived);
        channel->invoke(QStringLiteral("listen"), {}, [](KvoMethodResult) {});
        QTRY_COMPARE(events.count(), c.expected().size());
        EXPECT_EQ(urlsOf(events), c.expected());
        EXPECT_TRUE(links.pending().isEmpty());
        EXPECT_EQ(links.pendingBytes(), 0);
    }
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
        // A line break, encoded or not, stays encoded: the line stays one line.
        {"korvanto://login-callback/a%0AKorvanto:%20b?error=x", "korvanto://login-callback/a%0AKorvanto: b"},
        {"/home/coach/a\nKorvanto: b.zip", "/home/coach/a%0AKorvanto: b.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvoLinkForLog(QString::fromUtf8(c.link)), QString::fromUtf8(c.logged)) << c.link;
    }
}
