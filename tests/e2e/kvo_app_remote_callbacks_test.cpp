// What each control of the remote's views sends: R is driven through its window (taps, holds,
// drags, typing) against a recording host on 127.0.0.2, and every request it sends is compared
// with the expected one, keys in the order R sends them. The recording host's state document
// decides what R shows; it is switched between groups of rows where a control needs another state.
#include "kvo_remote_recording_fixture.h"

#include "remote/kvo_remote_standalone_package.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// ---- The seeded library ----

KvoJson callbackCut(const char* name, double start, double end) {
    return KvoJson{{"name", name}, {"start", start}, {"end", end}};
}

KvoJson callbackTeams() {
    const KvoJson cuts = KvoJson::array(
        {callbackCut("Intro", 0, 4), callbackCut("Sprung", 4, 9), callbackCut("Finale", 9, 15)});
    return KvoJson::array(
        {KvoJson{{"id", "ta"},
                 {"name", "Blau"},
                 {"category", "Senior"},
                 {"track", "song.wav"},
                 {"czTrack", "zaehlen.wav"},
                 {"segments", cuts},
                 {"extraTracks",
                  {{{"id", "ta-e1"}, {"name", "Jubel"}, {"track", "jubel.wav"}},
                   {{"id", "ta-e2"}, {"name", "Tusch"}, {"track", "tusch.wav"}}}},
                 {"mainPrograms",
                  {{{"id", "p1"}, {"name", "Kür"}, {"track", "song.wav"}, {"segments", cuts}},
                   {{"id", "p2"}, {"name", "Kurz"}, {"track", "kurz.wav"}, {"segments", KvoJson::array()}}}},
                 {"activeProgramId", "p1"}},
         KvoJson{{"id", "tb"}, {"name", "Rot"}, {"category", "Junior"}, {"track", "rot.wav"}}});
}

// The host idle on team "ta", 10 s into its 40 s track, the count track 5 s into its 30 s.
// `changes` replaces single fields.
KvoJson callbackDocument(const KvoJson& changes = KvoJson::object()) {
    KvoJson document{{"teams", callbackTeams()},
                     {"currentId", "ta"},
                     {"server_ts", 1.0},
                     {"teams_ts", 1.0},
                     {"hostName", "Halle"},
                     {"hostPlatform", "linux"},
                     {"duration", 40.0},
                     {"currentTime", 10.0},
                     {"czDuration", 30.0},
                     {"czCurrentTime", 5.0},
                     {"volMain", 80},
                     {"volCz", 60},
                     {"czRepeat", "1"},
                     {"mainPlaying", false},
                     {"isCzPlaying", false},
                     {"brimloActive", false},
                     {"competitionMode", false},
                     {"extraTrackFadeOutSeconds", 3},
                     {"extraTrackPlayedThresholdPercent", 50},
                     {"extraTrackPlayedVisibleMinutes", 20}};
    for (const auto& [key, value] : changes.items()) {
        document[key] = value;
    }
    return document;
}

// ---- Rows ----

// One input on R's window.
struct CallbackStep {
    enum class Kind { Tap, Hold, Drag, Replace, AwaitSent, Reveal };
    Kind kind = Kind::Tap;
    QString name;
    int index = 0;
    int count = 1;
    // Typed text; for a drag, the item it ends on.
    QString text;
    // Where a drag grabs the item, as fractions of its size.
    double fx = 0.5;
    double fy = 0.5;
};

CallbackStep tapOn(const char* name, int index = 0) {
    return {CallbackStep::Kind::Tap, QString::fromUtf8(name), index, 1, QString(), 0.5, 0.5};
}
CallbackStep doubleTapOn(const char* name) {
    return {CallbackStep::Kind::Tap, QString::fromUtf8(name), 0, 2, QString(), 0.5, 0.5};
}
// Held long enough for any long press, then let go (both in R's own time).
CallbackStep holdOn(const char* name) {
    return {CallbackStep::Kind::Hold, QString::fromUtf8(name), 0, 1, QString(), 0.5, 0.5};
}
// Waits until R has sent `count` requests in this row (a later step must not overtake them).
CallbackStep awaitSent(int count) {
    return {CallbackStep::Kind::AwaitSent, QString(), 0, count, QString(), 0.5, 0.5};
}
// The list `list` turned with the wheel until the item lies inside it, as a user scrolls to a row.
CallbackStep revealIn(const char* name, const char* list) {
    return {CallbackStep::Kind::Reveal, QString::fromUtf8(name), 0, 1, QString::fromUtf8(list), 0.5, 0.5};
}
// Dragged by the point at the fractions fx, fy of the item's size onto the same point of `target`.
CallbackStep dragOnto(const char* name, const char* target, double fx, double fy) {
    return {CallbackStep::Kind::Drag, QString::fromUtf8(name), 0, 1, QString::fromUtf8(target), fx, fy};
}
// A tap into the field, its old text erased, the new one typed and entered.
CallbackStep typeInto(const char* name, const char* text, int index = 0) {
    return {
        CallbackStep::Kind::Replace, QString::fromUtf8(name), index, 1, QString::fromUtf8(text), 0.5, 0.5};
}

// One request R is expected to send: a command (path /api/cmd, `fields` its arguments), a JSON
// post (`fields` after cid and cname) or a GET (`query` the values it must carry).
struct ExpectedRequest {
    enum class Kind { Json, Get, Zip };
    QByteArray path;
    KvoJson fields = KvoJson::object();
    QList<std::pair<QString, QString>> query = {};
    Kind kind = Kind::Json;
};

ExpectedRequest sendsCommand(const char* action, KvoJson args = KvoJson::object()) {
    KvoJson fields{{"action", action}};
    for (const auto& [key, value] : args.items()) {
        fields[key] = value;
    }
    return {"/api/cmd", std::move(fields)};
}
ExpectedRequest sendsJson(const char* path, KvoJson fields) {
    return {path, std::move(fields)};
}
// A POST of a ZIP package.
ExpectedRequest sendsZip(const char* path) {
    return {path, KvoJson::object(), {}, ExpectedRequest::Kind::Zip};
}
// A repeated key is listed once per value, in order.
ExpectedRequest sendsGet(const char* path, QList<std::pair<QString, QString>> query) {
    return {path, KvoJson::object(), std::move(query), ExpectedRequest::Kind::Get};
}

// What R must show before the row's steps: the item shown and, with a property, that value.
struct CallbackReady {
    QString name;
    const char* property = nullptr;
    QJsonValue value;
    // The item gone or hidden instead.
    bool hidden = false;
    // Which of the items of that name.
    int index = 0;
};

struct CallbackRow {
    const char* what;
    std::vector<CallbackStep> steps;
    // Empty: nothing is sent.
    std::vector<ExpectedRequest> sent;
    std::vector<CallbackReady> ready = {};
    // False where R stops polling after the row (it left the host).
    bool pollsAfter = true;
    // The notice R shows afterwards, if any.
    const char* notice = nullptr;
    // The requests go out together, on connections of their own: their order is not R's.
    bool anyOrder = false;
};

CallbackReady whenShown(const char* name) {
    return {QString::fromUtf8(name), nullptr, QJsonValue(), false, 0};
}
CallbackReady whenShowing(const char* name, const char* property, const QJsonValue& value, int index = 0) {
    return {QString::fromUtf8(name), property, value, false, index};
}
CallbackReady whenHidden(const char* name) {
    return {QString::fromUtf8(name), nullptr, QJsonValue(), true, 0};
}

class RemoteCallbacks : public KvoRemoteRecordingTest {
protected:
    RemoteCallbacks() : KvoRemoteRecordingTest(callbackDocument()) {}

    // Who took each tap of the row being run.
    QStringList takers;

    void SetUp() override {
        KvoRemoteRecordingTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        declineStandaloneOffer();
    }

    // A device of that size: landscape shows the library, the cuts and the player side by side.
    void resize(int width, int height) {
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.resize(width, height)));
    }

    // The host's document from now on, and R showing it.
    void hostShows(const KvoJson& changes, const CallbackReady& ready) {
        recorder.setDocument(callbackDocument(changes));
        waitFor(ready);
    }
    bool waitFor(const CallbackReady& ready) {
        return untilRemote(
            [&] {
                if (ready.hidden) {
                    return !isShown(ready.name, ready.index);
                }
                return isShown(ready.name, ready.index) &&
                       (!ready.property || driver.read(ready.name, QString::fromLatin1(ready.property),
                                                       ready.index) == ready.value);
            },
            ready.name +
                (ready.property ? QStringLiteral(".") + QString::fromLatin1(ready.property) : QString()));
    }

    void perform(const CallbackStep& step) {
        if (step.kind == CallbackStep::Kind::AwaitSent) {
            ASSERT_TRUE(
                untilRemote([&] { return sentRequests().size() >= step.count; }, QStringLiteral("sent")));
            return;
        }
        // A reveal scrolls to an item the list's box still cuts off; every other step waits until a
        // finger can touch it.
        ASSERT_TRUE(untilRemote(
            [&] {
                return step.kind == CallbackStep::Kind::Reveal ? isShown(step.name, step.index)
                                                               : driver.canTouch(step.name, step.index);
            },
            step.name));
        QJsonObject answer;
        switch (step.kind) {
        case CallbackStep::Kind::Tap:
            answer = driver.tap(step.name, step.index, step.count);
            break;
        case CallbackStep::Kind::Hold:
            answer = driver.hold(step.name, 1500);
            break;
        case CallbackStep::Kind::Drag: {
            // From a point near the item's top left corner (a card's drag handle) to the same
            // point of the target.
            const QString target = step.text;
            const QJsonObject from = driver.find(step.name);
            const QJsonObject to = driver.find(target);
            ASSERT_TRUE(KvoInputDriverClient::ok(from) && KvoInputDriverClient::ok(to))
                << target.toStdString();
            answer = driver.request({{QStringLiteral("op"), QStringLiteral("drag")},
                                     {QStringLiteral("name"), step.name},
                                     {QStringLiteral("fx"), step.fx},
                                     {QStringLiteral("fy"), step.fy},
                                     {QStringLiteral("dx"), to.value(QStringLiteral("x")).toDouble() -
                                                                from.value(QStringLiteral("x")).toDouble()},
                                     {QStringLiteral("dy"), to.value(QStringLiteral("y")).toDouble() -
                                                                from.value(QStringLiteral("y")).toDouble()},
                                     {QStringLiteral("ms"), 600}});
            break;
        }
        case CallbackStep::Kind::Replace:
            replaceText(step.name, step.index, step.text);
            return;
        case CallbackStep::Kind::Reveal:
            reveal(step.name, step.text);
            return;
        case CallbackStep::Kind::AwaitSent:
            return;
        }
        ASSERT_TRUE(KvoInputDriverClient::ok(answer))
            << step.name.toStdString() << ": " << KvoInputDriverClient::error(answer).toStdString();
        if (answer.contains(QStringLiteral("takenBy"))) {
            takers.append(step.name + QStringLiteral(" taken by ") + answer.value(QStringLiteral("takenBy")).toString());
        }
    }
    // What a row that sent too little leaves to go on: who took its taps, and whether R's timers
    // (its polls, its list's animations) still ran.
    std::string rowDiagnosis() {
        const std::optional<double> timer = driver.timerDelayMs(5000);
        return (takers.join(QStringLiteral("; ")) + QStringLiteral("; a 0 ms timer on R took ") +
                (timer ? QString::number(*timer) + QStringLiteral(" ms") : QStringLiteral("over 5 s")) +
                QStringLiteral("; late driver answers ") + QString::number(driver.staleAnswers()))
            .toStdString();
    }
    // Turns the wheel over the list until the item's centre lies inside the list's box (with a
    // margin), reading both again after every turn. A turn flicks the list, so the next turn
    // (or the answer) waits until two reads in a row find the item at the same place and the list
    // says it no longer moves: a tap right after it must not land where the item was a moment
    // before, and notches turned while the list still moves would throw it past the box. Under load
    // a frame of R can take seconds, so a reveal has twice the usual time. The last item of a list
    // cannot come further than its end: once the list stands at its end in that direction, the
    // centre inside the box is enough.
    void reveal(const QString& name, const QString& list) {
        const auto centreY = [](const QJsonObject& box) {
            return box.value(QStringLiteral("y")).toDouble() +
                   box.value(QStringLiteral("height")).toDouble() / 2;
        };
        constexpr double margin = 40;
        std::optional<double> lastY;
        std::optional<double> lastSeen;
        std::optional<double> stepFrom; // where the item stood when the last step began
        int notches = 0;                // turned in the last step
        std::optional<double> perNotch; // how far one notch moved the item
        // Where the wheel turns, as fractions of the list's height: a list inside the list (a log)
        // takes the wheel where it lies, so after a turn that moved nothing the next point is used.
        constexpr std::array<double, 3> wheelPoints{0.5, 0.2, 0.8};
        std::size_t point = 0;
        int stillTurns = 0;
        QStringList steps; // what each step found and did, for the failure message
        int unsettledReads = 0;
        QElapsedTimer since;
        since.start();
        const auto answered = [](const QJsonObject& answer) {
            return KvoInputDriverClient::ok(answer) ? QStringLiteral("ok")
                                                    : KvoInputDriverClient::error(answer);
        };
        const bool inside = untilRemote(
            [&] {
                const QJsonObject item = driver.find(name);
                const QJsonObject box = driver.find(list);
                if (!KvoInputDriverClient::ok(item) || !KvoInputDriverClient::ok(box)) {
                    steps.append(QStringLiteral("%1 ms: find ").arg(since.elapsed()) +
                                 answered(KvoInputDriverClient::ok(item) ? box : item));
                    return false;
                }
                const double boxTop = box.value(QStringLiteral("y")).toDouble();
                const double boxBottom = boxTop + box.value(QStringLiteral("height")).toDouble();
                const double y = centreY(item);
                lastSeen = y;
                const bool still = lastY == y;
                lastY = y;
                if (!still) {
                    ++unsettledReads;
                    steps.append(QStringLiteral("%1 ms: centre %2").arg(since.elapsed()).arg(y));
                    return false;
                }
                // Two reads between the same two frames also agree: a flick that has not drawn its
                // first frame yet counts only by the list's own word.
                if (driver.read(list, QStringLiteral("moving")) != QJsonValue(false)) {
                    steps.append(QStringLiteral("%1 ms: centre %2, list moving").arg(since.elapsed()).arg(y));
                    return false;
                }
                const bool below = y > boxBottom - margin;
                if (!below && y >= boxTop + margin) {
                    return true;
                }
                const char* const end = below ? "atYEnd" : "atYBeginning";
                if (driver.read(list, QString::fromLatin1(end)) == QJsonValue(true)) {
                    return y >= boxTop && y <= boxBottom;
                }
                QString step = QStringLiteral("%1 ms: centre %2 in %3-%4: ")
                                   .arg(since.elapsed())
                                   .arg(y)
                                   .arg(boxTop)
                                   .arg(boxBottom);
                if (stepFrom == y) {
                    point = (point + 1) % wheelPoints.size();
                    ++stillTurns;
                } else if (stepFrom && notches > 0) {
                    perNotch = std::abs(y - *stepFrom) / notches;
                }
                // The first turn is one notch; later ones turn as many as bring the item to the
                // box's middle at the distance a notch moved it, so a long way takes a few round
                // trips instead of one per notch (each costs a frame of R under load).
                const double distance = std::abs(y - (boxTop + boxBottom) / 2);
                notches = perNotch ? std::clamp(static_cast<int>(distance / *perNotch), 1, 20) : 1;
                step += QStringLiteral("%1 notches at %2 ").arg(notches).arg(wheelPoints.at(point)) +
                        answered(driver.wheel(list, (below ? -120 : 120) * notches, wheelPoints.at(point)));
                steps.append(step);
                stepFrom = y;
                lastY.reset();
                return false;
            },
            name + QStringLiteral(" inside ") + list, 2 * deadlineMs);
        if (!inside) {
            // How the list itself stood: its content against its end tells a list that lags behind
            // its content from one that took no input.
            for (const char* property : {"contentY", "contentHeight", "height", "atYEnd", "moving"}) {
                const std::optional<QJsonValue> value = driver.read(list, QString::fromLatin1(property));
                ADD_FAILURE() << list.toStdString() << "." << property << " = "
                              << (value ? QJsonValue(*value).toVariant().toString().toStdString() : "(none)");
            }
        }
        ASSERT_TRUE(inside)
            << "last centre " << lastSeen.value_or(-1) << ", turns that moved nothing " << stillTurns
            << ", late driver answers " << driver.staleAnswers() << ", reads that found the item moved "
            << unsettledReads << ", " << rowDiagnosis() << "; the last steps:\n"
            << steps.mid(std::max<qsizetype>(0, steps.size() - 12)).join(QLatin1Char('\n')).toStdString();
    }
    void replaceText(const QString& name, int index, const QString& text) {
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.tap(name, index)));
        const std::optional<QJsonValue> old = driver.read(name, QStringLiteral("text"), index);
        ASSERT_TRUE(old) << name.toStdString();
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.key(QStringLiteral("End"))));
        for (qsizetype i = 0; i < old->toString().size(); ++i) {
            ASSERT_TRUE(KvoInputDriverClient::ok(driver.key(QStringLiteral("Backspace"))));
        }
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.type(text)));
        ASSERT_TRUE(KvoInputDriverClient::ok(driver.key(QStringLiteral("Return"))));
    }

    // The requests other than the state polls, in order.
    QList<KvoRecordedRequest> sentRequests() const {
        QList<KvoRecordedRequest> sent;
        for (const KvoRecordedRequest& request : recorder.requests()) {
            if (request.path != "/api/state") {
                sent.append(request);
            }
        }
        return sent;
    }
    // Polls of R's state since its last other request.
    int pollsSinceLastSent() const {
        int polls = 0;
        for (const KvoRecordedRequest& request : recorder.requests()) {
            polls = request.path == "/api/state" ? polls + 1 : 0;
        }
        return polls;
    }
    // R's id, from its polls; kept, as the recorder is cleared for every row.
    QString remoteId() {
        for (const KvoRecordedRequest& request : recorder.requestsTo("/api/state")) {
            if (!knownRemoteId.isEmpty()) {
                break;
            }
            KvoHttpServerRequest parsed;
            parsed.query = request.query;
            knownRemoteId = parsed.queryValue(QStringLiteral("cid")).value_or(QString());
        }
        return knownRemoteId;
    }
    QString knownRemoteId;

    // A request as one line; the remote's id, its name and the send time are placeholders, the
    // send time checked to be whole milliseconds. A GET shows the query values `expected` asks for.
    QString describe(const KvoRecordedRequest& request, const ExpectedRequest* expected) {
        QString line = QString::fromLatin1(request.method + ' ' + request.path);
        if (request.method == "GET") {
            KvoHttpServerRequest parsed;
            parsed.query = request.query;
            QStringList keys;
            for (const auto& [key, value] :
                 expected ? expected->query : QList<std::pair<QString, QString>>()) {
                if (!keys.contains(key)) {
                    keys.append(key);
                    for (const QString& found : parsed.queryValues(key)) {
                        line += QStringLiteral(" %1=%2").arg(key, found);
                    }
                }
            }
            return line;
        }
        if (request.body.startsWith("PK\x03\x04")) {
            return line + QStringLiteral(" <zip>");
        }
        KvoJson body = request.json();
        if (body.is_object()) {
            if (kvoField(body, "cid") == KvoJson(kvoToUtf8(remoteId()))) {
                body["cid"] = "<cid>";
            }
            if (body.contains("sentAt") && body["sentAt"].is_number_integer()) {
                body["sentAt"] = "<ms>";
            }
        }
        return line + ' ' + QString::fromUtf8(kvoJsonCompact(body));
    }
    static QString describe(const ExpectedRequest& expected) {
        switch (expected.kind) {
        case ExpectedRequest::Kind::Get: {
            QString line = QStringLiteral("GET ") + QString::fromLatin1(expected.path);
            for (const auto& [key, value] : expected.query) {
                line += QStringLiteral(" %1=%2").arg(key, value);
            }
            return line;
        }
        case ExpectedRequest::Kind::Zip:
            return QStringLiteral("POST ") + QString::fromLatin1(expected.path) + QStringLiteral(" <zip>");
        case ExpectedRequest::Kind::Json:
            break;
        }
        KvoJson body = KvoJson::object();
        const bool isCommand = expected.path == "/api/cmd";
        if (isCommand) {
            body["action"] = expected.fields.at("action");
        }
        body["cid"] = "<cid>";
        body["cname"] = kvoToUtf8(remoteName);
        if (isCommand) {
            body["sentAt"] = "<ms>";
        }
        for (const auto& [key, value] : expected.fields.items()) {
            if (!isCommand || key != "action") {
                body[key] = value;
            }
        }
        return QStringLiteral("POST ") + QString::fromLatin1(expected.path) + ' ' +
               QString::fromUtf8(kvoJsonCompact(body));
    }

    // Each row: R ready, the recorder cleared, the steps, then (after R polled its host twice
    // more) exactly the expected requests.
    void runRows(const std::vector<CallbackRow>& rows) {
        for (const CallbackRow& row : rows) {
            SCOPED_TRACE(row.what);
            for (const CallbackReady& ready : row.ready) {
                ASSERT_TRUE(waitFor(ready)) << row.what;
            }
            remoteId();
            recorder.clear();
            takers.clear();
            for (const CallbackStep& step : row.steps) {
                perform(step);
                if (HasFatalFailure()) {
                    return;
                }
            }
            const auto expectedCount = static_cast<qsizetype>(row.sent.size());
            const bool settled = kvoPollAppsUntil(deadlineMs, [&] {
                remote.output += remote.app.readAll();
                return sentRequests().size() >= expectedCount &&
                       (!row.pollsAfter || pollsSinceLastSent() >= 2);
            });
            QStringList actual;
            const QList<KvoRecordedRequest> sent = sentRequests();
            for (qsizetype i = 0; i < sent.size(); ++i) {
                actual.append(describe(
                    sent.at(i), i < expectedCount ? &row.sent.at(static_cast<std::size_t>(i)) : nullptr));
            }
            QStringList wanted;
            for (const ExpectedRequest& expected : row.sent) {
                wanted.append(describe(expected));
            }
            if (row.anyOrder) {
                actual.sort();
                wanted.sort();
            }
            EXPECT_TRUE(settled) << row.what << ": R sent too little or stopped polling ("
                                 << (settled ? std::string() : rowDiagnosis()) << ")";
            if (row.notice) {
                const QJsonValue text(QString::fromUtf8(row.notice));
                EXPECT_TRUE(untilRemote([&] { return reads(QStringLiteral("remote-notice"), "text", text); },
                                        QString::fromUtf8(row.notice)));
            }
            EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(),
                      wanted.join(QLatin1Char('\n')).toStdString())
                << row.what;
        }
    }
};

// The library card and the player panel side by side (landscape), with the deck split off and on.
TEST_F(RemoteCallbacks, LibraryCardAndPlayerPanel) {
    resize(1280, 800);
    const CallbackReady idle = whenShowing("mainDeckControls", "playEnabled", true);
    ASSERT_TRUE(waitFor(idle));
    // What only the host's panel has: the QR card, and picking or clearing the count track.
    for (const char* hostOnly : {"playerPanelQrCard", "cadenzoPickTrackButton", "cadenzoClearTrackButton"}) {
        EXPECT_TRUE(KvoInputDriverClient::ok(driver.find(QString::fromLatin1(hostOnly)))) << hostOnly;
        EXPECT_FALSE(isShown(QString::fromLatin1(hostOnly))) << hostOnly;
    }
    runRows({
        {"team",
         {tapOn("team-row-tb")},
         {sendsCommand("select_team", {{"id", "tb"}})},
         {whenShown("team-row-tb"), idle}},
        {"program",
         {tapOn("team-program-p2")},
         {sendsCommand("select_main_program", {{"teamId", "ta"}, {"programId", "p2"}})},
         {whenShown("team-program-p2"), idle}},
        {"PC, cancel",
         {tapOn("remoteLibraryPowerButton"), tapOn("remote-power-cancel")},
         {sendsJson("/api/power_dialog", {{"action", "open"}}),
          sendsJson("/api/power_dialog", {{"action", "cancel"}})}},
        {"PC, reboot",
         {tapOn("remoteLibraryPowerButton"), tapOn("remote-power-reboot")},
         {sendsJson("/api/power_dialog", {{"action", "open"}}),
          sendsJson("/api/power_dialog", {{"action", "reboot"}})}},
        {"PC, power off",
         {tapOn("remoteLibraryPowerButton"), tapOn("remote-power-off")},
         {sendsJson("/api/power_dialog", {{"action", "open"}}),
          sendsJson("/api/power_dialog", {{"action", "poweroff"}})}},

        {"play", {tapOn("mainDeckPlayButton")}, {sendsCommand("play_main")}, {idle}},
        {"reset", {tapOn("mainDeckResetTapArea")}, {sendsCommand("reset_main")}, {idle}},
        {"reset double tap",
         {doubleTapOn("mainDeckResetTapArea")},
         {sendsCommand("toggle_pause_reset_mode", {{"teamId", "ta"}})},
         {idle}},
        {"volume",
         {tapOn("playerPanelMainVolume")},
         {sendsCommand("vol_main", {{"val", 50}, {"teamId", "ta"}})},
         {idle}},
        {"count track volume",
         {tapOn("cadenzoVolume")},
         {sendsCommand("vol_cz", {{"val", 50}, {"teamId", "ta"}})},
         {idle}},
        {"count track play", {tapOn("cadenzoPlayButton")}, {sendsCommand("play_cz")}, {idle}},
        {"count track reset", {tapOn("cadenzoResetButton")}, {sendsCommand("reset_cz")}, {idle}},
        {"count track repeat",
         {tapOn("repeatSegment-3")},
         {sendsCommand("set_cz_repeat", {{"val", "3"}})},
         {idle}},
    });

    hostShows({{"isCzPlaying", true}}, whenShowing("cadenzoCard", "playing", true));
    runRows({{"count track pause", {tapOn("cadenzoPauseButton")}, {sendsCommand("pause_cz")}}});

    hostShows({{"mainPlaying", true}}, whenShowing("mainDeckControls", "pauseEnabled", true));
    runRows({
        {"pause",
         {tapOn("mainDeckPauseButton")},
         {sendsCommand("pause_main", {{"preservePosition", false}})},
         {whenShowing("mainDeckControls", "pauseEnabled", true)}},
        // The same button again, at the same point, well after the first tap: a second tap, not a
        // double tap.
        {"pause again",
         {tapOn("mainDeckPauseButton")},
         {sendsCommand("pause_main", {{"preservePosition", false}})},
         {whenShowing("mainDeckControls", "pauseEnabled", true)}},
        {"deck split on",
         {tapOn("cut-mark-mode")},
         {},
         {whenShowing("mainDeckControls", "pauseEnabled", true)}},
        {"pause, deck split",
         {tapOn("mainDeckPauseButton")},
         {sendsCommand("pause_main", {{"preservePosition", true}})},
         {whenShowing("mainDeckControls", "pauseEnabled", true)}},
        {"seek, deck split",
         {tapOn("mainDeckScrubber")},
         {sendsCommand("seek_main", {{"pos", 20.0}})},
         {whenShown("mainDeckScrubber")}},
    });

    hostShows({}, idle);
    runRows({{"Brimlo button", {tapOn("playerPanelBrimloButton")}, {sendsCommand("enter_brimlo")}, {idle}}});
}

} // namespace

namespace {

// The cuts panel (landscape, beside the player): cut and extra-track controls, the edits, edit
// mode with delete and drags, then the deck split with its timeline and the capture.
TEST_F(RemoteCallbacks, CutsPanel) {
    resize(1280, 800);
    const CallbackReady idle = whenShowing("mainDeckControls", "playEnabled", true);
    runRows({
        {"extra track",
         {tapOn("extraTrackPlayButton")},
         {sendsCommand("play_extra_track", {{"id", "ta-e1"}})},
         {idle}},
        {"extra track reset",
         {tapOn("extraTrackResetTapArea")},
         {sendsCommand("reset_extra_track", {{"id", "ta-e1"}})},
         {idle}},
        {"pause-reset",
         {doubleTapOn("extraTrackResetTapArea")},
         {sendsCommand("toggle_pause_reset_mode")},
         {idle}},
        {"collapse and expand", {tapOn("extraTracksToggle"), tapOn("extraTracksToggle")}, {}, {idle}},
        {"edit mode", {tapOn("cuts-reorder-toggle")}, {}, {idle, whenShown("extraTrackPlayButton")}},
        {"cut drag",
         {dragOnto("cut-card-slot-0", "cut-card-slot-1", 0.05, 0.16)},
         {sendsCommand("reorder_segment", {{"teamId", "ta"}, {"oldIndex", 0}, {"newIndex", 1}})},
         {idle}},
        {"extra track drag",
         {dragOnto("extra-track-cut-card-ta-e1", "extra-track-cut-card-ta-e2", 0.95, 0.2)},
         {sendsCommand("reorder_extra_track", {{"teamId", "ta"}, {"oldIndex", 0}, {"newIndex", 1}})},
         {idle}},
        {"delete",
         {tapOn("cut-delete-action", 1), tapOn("cut-delete-confirm")},
         {sendsCommand("delete_segment", {{"teamId", "ta"}, {"index", 1}})},
         {idle}},
        {"edit mode off", {tapOn("cuts-reorder-toggle")}, {}, {idle}},
        // The host's three cuts again, once the remote's own edits no longer hold.
        {"cut",
         {tapOn("cut-play", 1)},
         {sendsCommand("play_cut", {{"index", 1}})},
         {idle, whenShown("cut-card-slot-2")}},
        {"rename",
         {typeInto("cut-name-field-input", "Auftakt")},
         {sendsCommand("update_segment",
                       {{"teamId", "ta"}, {"index", 0}, {"name", "Auftakt"}, {"start", 0.0}, {"end", 4.0}})},
         {idle}},
        {"start",
         {typeInto("cut-start-field-inline-input", "0:05", 1)},
         {sendsCommand("update_segment",
                       {{"teamId", "ta"}, {"index", 1}, {"name", "Sprung"}, {"start", 5.0}, {"end", 9.0}})},
         {idle}},
        {"end",
         {typeInto("cut-end-field-inline-input", "0:12", 1)},
         {sendsCommand("update_segment",
                       {{"teamId", "ta"}, {"index", 1}, {"name", "Sprung"}, {"start", 4.0}, {"end", 12.0}})},
         {idle, whenShowing("cut-start-field", "value", "0:04", 1)}},
        // The grid scrolls to the new cut: last of the rows in the grid.
        {"add", {tapOn("cuts-add")}, {sendsCommand("add_segment", {{"teamId", "ta"}})}, {idle}},
        {"mode toggle", {tapOn("cut-mark-mode")}, {}, {idle}},
        {"seek",
         {tapOn("cut-studio-timeline-scrubber")},
         {sendsCommand("seek_main", {{"pos", 10.0}})},
         {idle, whenShown("cut-studio-timeline-scrubber")}},
        {"capture start", {tapOn("cut-capture-action")}, {sendsCommand("start_cut_capture")}, {idle}},
    });

    const CallbackReady capturing = whenShowing("cut-capture-bar", "captureActive", true);
    hostShows({{"mainPlaying", true}, {"cutCaptureActive", true}, {"cutCaptureStart", 10.0}}, capturing);
    runRows({{"capture finish",
              {tapOn("cut-capture-action")},
              {sendsCommand("finish_cut_capture")},
              {capturing}}});

    const CallbackReady cutPlaying = whenShowing("cut-pause", "pauseEnabled", true, 1);
    hostShows({{"mainPlaying", true}, {"activeSegment", 1}}, cutPlaying);
    runRows({{"cut pause", {tapOn("cut-pause", 1)}, {sendsCommand("stop_cut")}, {cutPlaying}}});
}

// The stage view while the host is in Brimlo: play, hold, the team and program pickers, the
// extra tracks, the menu's steppers, the guide and the exit; then pause and fade while playing.
TEST_F(RemoteCallbacks, StageView) {
    resize(1280, 800);
    const KvoJson brimlo{{"brimloActive", true}, {"competitionMode", true}};
    const CallbackReady playable = whenShowing("competition-play-button-area", "enabled", true);
    hostShows(brimlo, playable);
    runRows({
        {"tap", {tapOn("competition-play-button-area")}, {sendsCommand("play_main")}, {playable}},
        {"hold",
         {holdOn("competition-play-button-area")},
         {sendsCommand("cue_main_start"), sendsCommand("cue_main_end")},
         {playable}},
        {"reset", {tapOn("stage-reset")}, {sendsCommand("reset_main")}, {playable}},
        {"team sheet",
         {tapOn("stage-menu-button"), tapOn("competition-menu-teams"), tapOn("competition-team-card-tb")},
         {sendsCommand("select_team", {{"id", "tb"}})},
         {playable}},
        {"program",
         {tapOn("stage-program-select-area"), tapOn("stage-program-entry-p2")},
         {sendsCommand("select_main_program", {{"teamId", "ta"}, {"programId", "p2"}})},
         {playable}},
        {"extra track",
         {tapOn("competition-wide-play-button")},
         {sendsCommand("play_extra_track", {{"id", "ta-e1"}})},
         {playable}},
    });

    hostShows({{"brimloActive", true}, {"competitionMode", true}, {"mainPlaying", true}},
              whenShowing("stage-pause", "highlighted", true));
    runRows({{"Pause",
              {tapOn("stage-pause")},
              {sendsCommand("pause_main")},
              {whenShowing("stage-pause", "highlighted", true)}}});

    hostShows({{"brimloActive", true},
               {"competitionMode", true},
               {"activeExtraTrackId", "ta-e1"},
               {"extraTrackPlaying", true},
               {"extraTrackCurrentTime", 2.0},
               {"extraTrackDuration", 20.0}},
              whenShowing("competition-fade-button", "active", true));
    runRows({{"fade",
              {tapOn("competition-fade-button")},
              {sendsCommand("fade_extra_track", {{"id", "ta-e1"}})},
              {whenShowing("competition-fade-button", "active", true)}}});

    hostShows(brimlo, playable);
    runRows({
        {"fade stepper",
         {tapOn("stage-menu-button"), tapOn("competition-menu-fade-plus")},
         {sendsCommand("set_extra_track_fade_out_seconds", {{"val", 4}})},
         {playable}},
        {"played percent stepper",
         {tapOn("competition-menu-played-percent-minus")},
         {sendsCommand("set_extra_track_played_threshold_percent", {{"val", 45}})}},
        {"played minutes stepper",
         {tapOn("competition-menu-played-minutes-minus")},
         {sendsCommand("set_extra_track_played_visible_minutes", {{"val", 19}})}},
        {"exit", {tapOn("competition-menu-exit")}, {sendsCommand("exit_brimlo")}},
    });
    // The quick guide opens on R alone.
    hostShows(brimlo, playable);
    runRows({{"guide", {tapOn("stage-menu-button"), tapOn("competition-menu-guide")}, {}, {playable}}});
    EXPECT_TRUE(waitFor(whenShown("brimlo-guide-page")));
    runRows({{"guide closed", {tapOn("brimlo-guide-close")}, {}, {whenShown("brimlo-guide-page")}}});
    EXPECT_TRUE(waitFor(whenHidden("brimlo-guide-page")));
    // The menu opens again at once.
    runRows({{"menu again",
              {tapOn("stage-menu-button"), tapOn("competition-menu-fade-plus")},
              {sendsCommand("set_extra_track_fade_out_seconds", {{"val", 4}})},
              {playable}}});
}

// The remote menu and the training card it opens.
TEST_F(RemoteCallbacks, MenuAndTrainingCard) {
    resize(1280, 800);
    const CallbackReady menuButton = whenShown("remoteLibraryMenuButton");
    const CallbackReady noTraining = whenHidden("training-play");
    // Every entry closes the menu first.
    const CallbackReady menuClosed = whenHidden("remote-menu-card");
    runRows({
        {"Power Intervall",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-tabata")},
         {sendsCommand("set_special_mode", {{"val", "tabata"}})},
         {menuButton, menuClosed, noTraining}},
        {"Kraft Ausdauer",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-sally")},
         {sendsCommand("set_special_mode", {{"val", "sally"}})},
         {menuButton, menuClosed, noTraining}},
        {"Kontrollzentrum, closed",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-control-center"), awaitSent(1),
          tapOn("control-center-close")},
         {sendsCommand("open_control_center"), sendsCommand("close_control_center")},
         {menuButton, menuClosed, noTraining}},
        {"Brimlo",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-brimlo")},
         {sendsCommand("enter_brimlo")},
         {menuButton, menuClosed}},
        {"welcome switch",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-welcome")},
         {},
         {menuButton, menuClosed}},
        {"Neu verbinden",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-chip-reconnect")},
         {sendsGet("/api/teams", {})},
         {menuButton, menuClosed}},
        {"Server wechseln",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-chip-switchServer"),
          tapOn("server-selection-back")},
         {},
         {menuButton, menuClosed}},
        {"Power",
         {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-chip-power"), tapOn("remote-power-cancel")},
         {sendsJson("/api/power_dialog", {{"action", "open"}}),
          sendsJson("/api/power_dialog", {{"action", "cancel"}})},
         {menuButton, menuClosed}},
    });

    hostShows({{"activeOverlay", "tabata"}}, whenShown("training-play"));
    runRows({
        {"training play",
         {tapOn("training-play")},
         {sendsCommand("special_play")},
         {whenShown("training-play")}},
        {"training reset",
         {tapOn("training-reset")},
         {sendsCommand("special_reset")},
         {whenShown("training-play")}},
        {"training next",
         {tapOn("training-next")},
         {sendsCommand("special_next")},
         {whenShown("training-play")}},
        {"training volume",
         {tapOn("training-volume")},
         {sendsCommand("special_vol", {{"val", 50}, {"mode", "tabata"}})},
         {whenShown("training-play")}},
        {"training close",
         {tapOn("training-close")},
         {sendsCommand("set_special_mode", {{"val", nullptr}})},
         {whenShown("training-play")}},
    });

    hostShows({}, menuButton);
    runRows({{"Remote trennen",
              {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-chip-disconnect")},
              {sendsJson("/api/remote_disconnect", {{"native", true}, {"sentAt", "<ms>"}})},
              {menuButton, menuClosed, noTraining},
              false}});

    // Connected again from the connect view: "Standalone" leaves the host the same way and
    // turns R into a player.
    // The menu fades out over the connect view; until it is gone it takes the taps.
    ASSERT_TRUE(waitFor(menuClosed));
    ASSERT_TRUE(
        untilRemote([this] { return driver.canTouch(QStringLiteral("remote-connect-address-button")); }));
    recorder.clear();
    ASSERT_TRUE(KvoInputDriverClient::ok(driver.tap(QStringLiteral("remote-connect-address-button"))));
    // Connected: R fetched the host's teams and, with the checklist offered again or not, went on
    // polling.
    const auto pollsSinceTeams = [this] {
        int polls = -1;
        for (const KvoRecordedRequest& request : recorder.requests()) {
            polls = request.path == "/api/teams" ? 0 : polls < 0 ? polls : polls + 1;
        }
        return polls;
    };
    ASSERT_TRUE(untilRemote(
        [&] {
            return isShown(QStringLiteral("standalone-teams-later")) ||
                   (isShown(QStringLiteral("remoteLibraryMenuButton")) && pollsSinceTeams() >= 10);
        },
        QStringLiteral("connected again")));
    if (isShown(QStringLiteral("standalone-teams-later"))) {
        declineStandaloneOffer();
    }
    runRows({{"Standalone",
              {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-chip-standalone")},
              {sendsJson("/api/remote_disconnect", {{"native", true}, {"sentAt", "<ms>"}})},
              {menuButton, menuClosed},
              false}});
    EXPECT_TRUE(untilRemote(
        [this] {
            return isShown(QStringLiteral("mainDeckPlayButton")) && !isShown(QStringLiteral("remotePage"));
        },
        QStringLiteral("player mode")));
}

// The control center as the remote shows it: the settings tab (host name, start view, local view,
// the host-only actions), then the coaches tab (packages to and from the host, the team actions).
TEST_F(RemoteCallbacks, ControlCenter) {
    resize(1280, 800);
    // The host's teams as a package (without media), for the exports and the import to store.
    QTemporaryDir packageDir;
    const QString packagePath = packageDir.filePath(QStringLiteral("teams.zip"));
    kvoWriteStandalonePackage(KvoJson{{"teams", callbackTeams()}, {"currentId", "ta"}},
                              packageDir.filePath(QStringLiteral("library")), packagePath,
                              QStringLiteral("2026-01-01T00:00:00.000"));
    QFile package(packagePath);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    recorder.setPackage(package.readAll());
    const CallbackReady open = whenShown("control-center-tab-1");
    const char* const settings = "controlCenterSettingsTab";
    runRows({{"open",
              {tapOn("remoteLibraryMenuButton"), tapOn("remote-menu-control-center"),
               tapOn("control-center-tab-1")},
              {sendsCommand("open_control_center")},
              {whenShown("remoteLibraryMenuButton")}}});
    // Connected to the host: its server runs, and there is nothing to start.
    EXPECT_TRUE(untilRemote(
        [&] { return reads(QStringLiteral("control-center-start-server"), "interactive", false); },
        QStringLiteral("Starten disabled")));
    runRows({
        {"server stop",
         {tapOn("control-center-stop-server")},
         {},
         {open},
         true,
         "Server-Stop ist auf Remote deaktiviert."},
        {"sync debug",
         {tapOn("control-center-sync-debug")},
         {},
         {open},
         true,
         "Sync Debug öffnet am Server."},
        // Further down the settings: the host's name, the start view and the logs.
        {"host name",
         {revealIn("host-name-field-input", settings), typeInto("host-name-field-input", "Halle 3")},
         {sendsJson("/api/host_name", {{"hostName", "Halle 3"}})},
         {open}},
        {"start view Brimlo",
         {revealIn("control-center-view-brimlo", settings), tapOn("control-center-view-brimlo")},
         {sendsCommand("enter_brimlo")},
         {open}},
    });
    // The host in Brimlo: the start view reads Brimlo, and the training view is the one to pick.
    const CallbackReady brimloStart = whenShowing("control-center-view-training", "enabled", true);
    hostShows({{"brimloActive", true}, {"competitionMode", true}}, brimloStart);
    runRows({{"start view training",
              {tapOn("control-center-view-training")},
              {sendsCommand("exit_brimlo")},
              {open, brimloStart}}});
    hostShows({}, whenShowing("control-center-view-brimlo", "enabled", true));
    runRows({
        // "Diagnose" opens on its header; "Logs kopieren" puts the host's address on the clipboard.
        {"copy logs",
         {revealIn("control-center-diagnostics", settings), tapOn("expandable-header"),
          revealIn("control-center-copy-logs", settings), tapOn("control-center-copy-logs")},
         {},
         {open}},
    });
    EXPECT_EQ(driver.clipboard(), QStringLiteral("Remote: http://127.0.0.2:%1").arg(recorder.port()));
    runRows({
        {"coaches tab", {tapOn("control-center-tab-0")}, {}, {open}},
        {"new team",
         {tapOn("control-center-new-team")},
         {},
         {whenShown("control-center-new-team")},
         true,
         "Teams werden am Server angelegt."},
        {"edit team", {tapOn("team-edit-ta")}, {}, {}, true, "Team-Bearbeitung läuft über den Server."},
        {"delete team", {tapOn("team-delete-ta")}, {}, {}, true, "Team-Löschen läuft über den Server."},
        {"new season",
         {tapOn("team-new-season-ta")},
         {},
         {},
         true,
         "Der Saisonwechsel wird direkt am Server gestartet."},
        {"season archive",
         {tapOn("team-archive-ta")},
         {},
         {},
         true,
         "Das Saisonarchiv ist direkt am Server verfügbar."},
        // Each download stores the teams asked for as the device's choice, and the coaches' list
        // shows those: the whole list first, then one team. The import offers nothing while a
        // download it started still runs, so the row waits for that download's notice.
        {"export all",
         {tapOn("control-center-export-all"), tapOn("standalone-teams-confirm")},
         {sendsGet("/api/teams", {}), sendsGet("/api/team_package", {{"teamId", "ta"}, {"teamId", "tb"}})},
         {whenHidden("standaloneTeamsDialog")},
         true,
         "2 Teams für Standalone geladen"},
        {"import",
         {tapOn("control-center-import"), tapOn("standalone-teams-confirm")},
         {sendsGet("/api/teams", {}), sendsGet("/api/team_package", {{"teamId", "ta"}, {"teamId", "tb"}})},
         {whenHidden("standaloneTeamsDialog")}},
        {"export teams",
         {tapOn("control-center-selection-toggle"), tapOn("team-select-tb"),
          tapOn("control-center-export-selection"), tapOn("control-center-selection-toggle")},
         {sendsGet("/api/team_package", {{"teamId", "tb"}})}},
        {"export team",
         {tapOn("team-export-tb")},
         {sendsGet("/api/team_package", {{"teamId", "tb"}})},
         {whenShown("team-export-tb")}},
        // The copy on the device goes back to the host as a package.
        {"send all",
         {tapOn("control-center-send-all")},
         {sendsZip("/api/team_package_import")},
         {open},
         true,
         "Standalone-Stand gesendet"},
        {"legacy import",
         {tapOn("control-center-legacy")},
         {},
         {whenHidden("standaloneTeamsDialog")},
         true,
         "Legacy-Import ist am Server verfügbar."},
        {"local view",
         {tapOn("control-center-tab-1"), revealIn("control-center-open-local", settings),
          tapOn("control-center-open-local")},
         {sendsCommand("enter_brimlo"), sendsCommand("close_control_center")},
         {},
         true,
         nullptr,
         true},
    });
}

} // namespace
