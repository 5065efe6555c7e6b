// The cut cards as a list model: a change of the team's cuts reaches the grid as the rows it
// inserts, removes or changes, another team resets it, and many new cuts come in pieces.
#include "cut_studio/kvo_cut_cards_model.h"
#include "main/kvo_main_deck_rules.h"
#include "model/kvo_team.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A cut by sync id; a name of "" leaves it unnamed, so its title follows its place ("Cut <n>").
struct Cut {
    std::string syncId;
    std::string name;
};

// Each cut's times follow from its sync id, so a cut keeps them wherever it goes.
QVariant teamMap(const std::string& id, const std::vector<Cut>& cuts) {
    KvoJson segments = KvoJson::array();
    for (const Cut& cut : cuts) {
        int second = 0;
        for (const char c : cut.syncId) {
            second += c;
        }
        segments.push_back({{"name", cut.name}, {"start", second}, {"end", second + 5}, {"syncId", cut.syncId}});
    }
    return kvoTeamViewMap(KvoTeam::fromJson(
        KvoJson{{"id", id}, {"name", "Team " + id}, {"track", "main.wav"}, {"segments", segments}}));
}

QStringList titles(const KvoCutCardsModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown << model.data(model.index(row), KvoCutCardsModel::cardRole).toMap().value("title").toString();
    }
    return shown;
}

// What the model told its views, as "+first..last" (inserted), "-first..last" (removed),
// "^from>to" (moved), "~first..last" (changed) and "reset".
struct ModelLog {
    explicit ModelLog(KvoCutCardsModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) { add('+', first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) { add('-', first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             entries << QStringLiteral("^%1>%2").arg(from).arg(to);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& from, const QModelIndex& to) { add('~', from.row(), to.row()); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                         [this]() { entries << QStringLiteral("reset"); });
    }
    void add(char kind, int first, int last) {
        entries << QStringLiteral("%1%2..%3").arg(QLatin1Char(kind)).arg(first).arg(last);
    }
    QStringList entries;
};

} // namespace

TEST(CutCardsModel, ACutsChangeReachesTheViewAsTheRowsItTouches) {
    struct Row {
        const char* name;
        std::vector<Cut> before;
        std::vector<Cut> after;
        QStringList told;
    };
    const std::vector<Row> rows = {
        {"a cut appended", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}},
         {"+3..3"}},
        {"a cut inserted between two", {{"a", "A"}, {"b", "B"}, {"c", "C"}},
         {{"a", "A"}, {"x", "X"}, {"b", "B"}, {"c", "C"}}, {"+1..1"}},
        {"the first cut removed", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {{"b", "B"}, {"c", "C"}}, {"-0..0"}},
        {"a middle cut removed", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {{"a", "A"}, {"c", "C"}}, {"-1..1"}},
        {"a cut renamed", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {{"a", "A"}, {"b", "Bee"}, {"c", "C"}}, {"~1..1"}},
        // An unnamed cut is called by its place, so it changes where a cut before it came.
        {"a cut inserted before an unnamed one", {{"a", "A"}, {"b", ""}, {"c", "C"}},
         {{"a", "A"}, {"x", "X"}, {"b", ""}, {"c", "C"}}, {"+1..1", "~2..2"}},
        {"one cut gone and one appended at once", {{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}},
         {{"a", "A"}, {"c", "C"}, {"d", "D"}, {"e", "E"}}, {"-1..1", "+3..3"}},
        {"two cuts swapped", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {{"b", "B"}, {"a", "A"}, {"c", "C"}},
         {"^1>0"}},
        {"the first cut moved to the end", {{"a", "A"}, {"b", "B"}, {"c", "C"}},
         {{"b", "B"}, {"c", "C"}, {"a", "A"}}, {"^1>0", "^2>1"}},
        // Without sync ids the rows are matched by place from either end.
        {"cuts without a sync id", {{"", "A"}, {"", "B"}, {"c", "C"}},
         {{"", "A"}, {"", "X"}, {"", "B"}, {"c", "C"}}, {"+2..2", "~1..1"}},
        {"nothing changed", {{"a", "A"}, {"b", "B"}}, {{"a", "A"}, {"b", "B"}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KvoCutCardsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setTeam(teamMap("t", row.before));
        ModelLog log(model);
        model.setTeam(teamMap("t", row.after));
        EXPECT_EQ(log.entries, row.told);

        KvoCutCardsModel fresh;
        fresh.setTeam(teamMap("t", row.after));
        EXPECT_EQ(titles(model), titles(fresh)) << "the rows end as a new model's";
        EXPECT_EQ(model.count(), fresh.count());
    }
}

TEST(CutCardsModel, AnotherTeamResetsAndAFlagChangesEveryRowInPlace) {
    KvoCutCardsModel model;
    model.setTeam(teamMap("t", {{"a", "A"}, {"b", "B"}}));
    ModelLog log(model);
    QSignalSpy count(&model, &KvoCutCardsModel::countChanged);

    // The same sync ids in another team are other cards.
    model.setTeam(teamMap("u", {{"a", "A"}, {"b", "B"}, {"c", "C"}}));
    EXPECT_EQ(log.entries, QStringList{"reset"});
    EXPECT_EQ(count.size(), 1);

    log.entries.clear();
    model.setBusy(true);
    EXPECT_EQ(log.entries, QStringList{"~0..2"});
    EXPECT_TRUE(model.card(2).value("dimmed").toBool());
    EXPECT_FALSE(model.card(2).value("playEnabled").toBool());

    log.entries.clear();
    model.setTeam(QVariant());
    EXPECT_EQ(log.entries, QStringList{"reset"});
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(model.card(0).isEmpty());
}

TEST(CutCardsModel, ManyNewCutsComeInPiecesBehindTheKeptOnes) {
    std::vector<Cut> cuts;
    for (int i = 0; i < 20; ++i) {
        cuts.push_back({"k" + std::to_string(i), "Teil " + std::to_string(i + 1)});
    }
    KvoCutCardsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setTeam(teamMap("t", cuts));
    for (int i = 0; i < 200; ++i) {
        cuts.push_back({"n" + std::to_string(i), ""});
    }
    ModelLog log(model);
    model.setTeam(teamMap("t", cuts));
    const int piece = KvoCutCardsModel::insertPiece;
    EXPECT_EQ(log.entries, QStringList{QStringLiteral("+20..%1").arg(20 + piece - 1)});
    EXPECT_EQ(model.card(20 + piece - 1).value("title").toString(), QStringLiteral("Cut %1").arg(20 + piece));

    // The rest follows a piece per turn of the event loop, each behind the last.
    int turns = 0;
    while (model.count() < 220 && turns < 100) {
        QCoreApplication::processEvents();
        ++turns;
    }
    ASSERT_EQ(model.count(), 220);
    EXPECT_GE(turns, (200 + piece - 1) / piece - 1);
    int next = 20;
    for (const QString& entry : std::as_const(log.entries)) {
        ASSERT_TRUE(entry.startsWith(QStringLiteral("+%1..").arg(next))) << entry.toStdString();
        next = entry.section(QStringLiteral(".."), 1).toInt() + 1;
        EXPECT_LE(next - 20, 200);
    }
    KvoCutCardsModel fresh;
    fresh.setTeam(teamMap("t", cuts));
    EXPECT_EQ(titles(model), titles(fresh));

    // A shorter list that comes while pieces are still due wins: nothing more is inserted.
    const std::vector<Cut> first(cuts.begin(), cuts.begin() + 20);
    const std::vector<Cut> fewer(cuts.begin(), cuts.begin() + 10);
    KvoCutCardsModel again;
    again.setTeam(teamMap("t", first));
    again.setTeam(teamMap("t", cuts));
    EXPECT_EQ(again.count(), 20 + piece);
    again.setTeam(teamMap("t", fewer));
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(again.count(), 10);
}
