/*
 * Runs the channel hub and its channels against the real Qt event loop. A handler is registered on
 * the hub under a channel name, a call on that channel reaches the handler, and the handler
 * answers through a reply object whose result comes back by callback or by co_await. Answers
 * arrive through the event loop and not inside the call, so the tests drain events until a
 * condition holds and then assert on what was collected. The last test checks which value kinds
 * may travel over a channel.
 */
#include "util/kvo_method_channel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSize>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs at most 20 passes and stops early once done() holds. It reports nothing, so the caller has
// to assert the condition afterwards. processEvents() does not block here, so this suits queued
// work, not work that needs real time to pass.
void drainEvents(const std::function<bool()>& done) {
    for (int i = 0; i < 20 && !done(); ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(KvoMethodChannel, AnswersSuccessErrorAndNotImplemented) {
    KvoChannelHub hub;
    hub.setHandler(QStringLiteral("kvo/test"),
                   [](const QString& method, const QVariant& argument, KvoMethodReply reply) {
                       if (method == QLatin1String("echo")) {
                           reply.success(argument);
                       } else if (method == QLatin1String("fail")) {
                           reply.error(QStringLiteral("bad_args"), QStringLiteral("path missing"));
                       } else {
                           reply.notImplemented();
                       }
                   });
    KvoMethodChannel* channel = hub.channel(QStringLiteral("kvo/test"));
    // Two lookups of one name must give the same object, or separate callers would not share its
    // signals.
    EXPECT_EQ(channel, hub.channel(QStringLiteral("kvo/test")));

    std::vector<KvoMethodResult> answers;
    // The list mixes an int, a double, a bool and a null inside a map, so the echo comparison
    // below also covers nested values and not just flat strings.
    const QVariantMap argument{{QStringLiteral("path"), QStringLiteral("/a.mp3")},
                               {QStringLiteral("list"), QVariantList{1, 2.5, true, QVariant()}}};
    channel->invoke(QStringLiteral("echo"), argument, [&](KvoMethodResult r) { answers.push_back(r); });
    channel->invoke(QStringLiteral("fail"), {}, [&](KvoMethodResult r) { answers.push_back(r); });
    channel->invoke(QStringLiteral("other"), {}, [&](KvoMethodResult r) { answers.push_back(r); });
    hub.channel(QStringLiteral("kvo/none"))->invoke(QStringLiteral("x"), {}, [&](KvoMethodResult r) {
        answers.push_back(r);
    });
    // Four calls are made and no callback has run: invoke() must not answer from within itself,
    // even when the handler or the missing handler could do so at once.
    EXPECT_TRUE(answers.empty());
    drainEvents([&]() { return answers.size() == 4; });

    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[0].isSuccess());
    // The indexes rely on answers coming back in the order of the calls, across both channels.
    EXPECT_EQ(answers[0].value.toMap(), argument);
    EXPECT_EQ(answers[1].kind, KvoMethodResult::Kind::error);
    EXPECT_EQ(answers[1].errorCode, QStringLiteral("bad_args"));
    EXPECT_EQ(answers[1].errorMessage, QStringLiteral("path missing"));
    EXPECT_EQ(answers[2].kind, KvoMethodResult::Kind::notImplemented);
    EXPECT_EQ(answers[3].kind, KvoMethodResult::Kind::notImplemented) << "a channel without handler";
}

TEST(KvoMethodChannel, LateAnswerCountsOnceAndArgumentsOfOtherKindsAreRefused) {
    KvoChannelHub hub;
    std::optional<KvoMethodReply> pending;
    // The handler returns without answering and keeps the reply, so the answer is given later from
    // outside the handler.
    hub.setHandler(QStringLiteral("kvo/late"),
                   [&](const QString&, const QVariant&, KvoMethodReply reply) { pending = reply; });
    int answers = 0;
    KvoMethodResult last;
    hub.channel(QStringLiteral("kvo/late"))->invoke(QStringLiteral("load"), {}, [&](KvoMethodResult r) {
        ++answers;
        last = r;
    });
    drainEvents([&]() { return pending.has_value(); });
    ASSERT_TRUE(pending.has_value());
    pending->success(true);
    // The first answer wins. This second one must be dropped, which the count of 1 and the value
    // true confirm below.
    pending->error(QStringLiteral("late"));
    drainEvents([&]() { return answers > 0; });
    // One more pass after the first answer gives a wrongly sent second callback the chance to show
    // up before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(last.value, QVariant(true));

    std::optional<KvoMethodResult> refused;
    // QSize is a valid QVariant but not a channel value, so the caller gets an ordinary error
    // result instead of the call staying unanswered.
    hub.channel(QStringLiteral("kvo/late"))
        ->invoke(QStringLiteral("load"), QVariant::fromValue(QSize(1, 2)),
                 [&](KvoMethodResult r) { refused = r; });
    drainEvents([&]() { return refused.has_value(); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCode, QStringLiteral("bad_args"));
}

TEST(KvoMethodChannel, AwaitableCallAndEventsInOrder) {
    KvoChannelHub hub;
    hub.setHandler(QStringLiteral("kvo/native_audio"), [&](const QString& method, const QVariant&,
                                                           KvoMethodReply reply) {
        reply.success(method == QLatin1String("analyzerPlay"));
        hub.sendEvent(QStringLiteral("kvo/native_audio"), QStringLiteral("event"),
                      QVariantMap{{QStringLiteral("type"), QStringLiteral("analyzer_spectrum")}});
        hub.sendEvent(QStringLiteral("kvo/native_audio"), QStringLiteral("event"),
                      QVariantMap{{QStringLiteral("type"), QStringLiteral("analyzer_error")}});
    });
    KvoMethodChannel* channel = hub.channel(QStringLiteral("kvo/native_audio"));
    QStringList events;
    QObject::connect(
        channel, &KvoMethodChannel::eventReceived, [&](const QString& method, const QVariant& argument) {
            events << method + QLatin1Char(':') + argument.toMap().value(QStringLiteral("type")).toString();
        });

    std::optional<KvoMethodResult> result;
    // The channel and the result are parameters, not captures: the coroutine frame keeps its
    // parameters, while the lambda object is a temporary that is gone after this statement. A
    // capture would dangle after the co_await.
    auto task = [](KvoMethodChannel* c, std::optional<KvoMethodResult>& out) -> QCoro::Task<> {
        out = co_await c->call(QStringLiteral("analyzerPlay"));
    }(channel, result);
    drainEvents([&]() { return result.has_value() && events.size() == 2; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value, QVariant(true));
    EXPECT_EQ(events, QStringList({"event:analyzer_spectrum", "event:analyzer_error"}));
}

TEST(KvoMethodChannel, ChannelValueKinds) {
    EXPECT_TRUE(kvoIsChannelValue(QVariant()));
    EXPECT_TRUE(kvoIsChannelValue(QVariant(qint64{5})));
    EXPECT_TRUE(kvoIsChannelValue(QStringList{QStringLiteral("a")}));
    EXPECT_TRUE(kvoIsChannelValue(QVariantMap{{QStringLiteral("a"), QVariantList{QVariantMap{}}}}));
    EXPECT_FALSE(kvoIsChannelValue(QVariant(QByteArray("raw"))));
    // The check goes down into containers: the list itself is allowed, but one element of a
    // foreign kind makes the whole value unfit.
    EXPECT_FALSE(kvoIsChannelValue(QVariantList{QVariant::fromValue(QSize())}));
}
