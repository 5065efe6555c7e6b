/*
 * Checks kvoParseJson at its edges: nesting around kvoJsonMaxDepth, NUL bytes inside the text,
 * objects with very many or repeated keys, and a whole state document. The helpers build nested
 * texts without whitespace, so the same bytes serve as input and as the expected output of the
 * compact and canonical writers. A refused text comes back as a result with ok() false and an
 * error message, so the tests look at ok() before they read value.
 */
#include "model/kvo_team.h"
#include "server/kvo_state_document.h"
#include "util/kvo_canonical_json.h"
#include "util/kvo_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The innermost array is empty: depth 3 gives [[[]]], and the text is 2 * depth bytes long.
QByteArray nestedArrays(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A level costs six bytes, five to open and one to close, around a single 1: depth 2 gives
// {"a":{"a":1}}. Without the 1 the innermost key would have no value and the text would be
// unreadable at any depth.
QByteArray nestedObjects(int depth) {
    QByteArray text;
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    text += "1";
    text += QByteArray(depth, '}');
    return text;
}

// Arrays and objects in turn: {"k":[{"k":[ ... 1 ... ]}]}
QByteArray nestedMixed(int depth) {
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < depth; ++i) {
        open += i % 2 == 0 ? "{\"k\":" : "[";
        // Closers go in front because the level opened last closes first: for depth 3 they grow
        // from } to ]} to }]}.
        close.prepend(i % 2 == 0 ? '}' : ']');
    }
    return open + "1" + close;
}

} // namespace

// The huge cases matter because a reader that calls itself once per level would use up the stack,
// which ends the process instead of failing an expectation.
TEST(KvoJsonReader, NestingPastTheLimitIsUnreadableAndNeverCrashes) {
    struct Case {
        const char* label;
        QByteArray text;
    };
    // NestingAtTheLimitReadsAndWritesBack shows that the limit itself still reads, so the two
    // tests together pin the exact boundary.
    const int deeper = kvoJsonMaxDepth + 1;
    // 512 * 1024 arrays at two bytes a level and 1024 * 1024 / 6 = 174762 objects at six both come
    // to about 1 MB. The last case puts the deep part behind shallow elements of an otherwise
    // readable text.
    const Case cases[] = {
        {"arrays one past the limit", nestedArrays(deeper)},
        {"objects one past the limit", nestedObjects(deeper)},
        {"mixed one past the limit", nestedMixed(deeper)},
        {"arrays 40000 deep", nestedArrays(40000)},
        {"arrays of 1 MB", nestedArrays(512 * 1024)},
        {"objects of 1 MB", nestedObjects(1024 * 1024 / 6)},
        {"arrays of 1 MB never closed", QByteArray(1024 * 1024, '[')},
        {"deep inside a wide document", "{\"teams\":[1,2,{\"x\":" + nestedArrays(deeper) + "}],\"ok\":true}"},
    };
    for (const Case& c : cases) {
        const KvoJsonResult parsed = kvoParseJson(c.text);
        EXPECT_FALSE(parsed.ok()) << c.label;
        // Only the start of the message is fixed, so the detail after it may change.
        EXPECT_TRUE(parsed.error.startsWith(QStringLiteral("ungültiges JSON"))) << c.label;
    }
}

TEST(KvoJsonReader, ANulByteEndsNothingAndMakesTheTextUnreadable) {
    // The lengths are given by hand because QByteArray would otherwise stop at the first NUL. The
    // first two texts would then be [1] and true, which are readable. A changed literal needs its
    // length counted again, without the closing NUL.
    for (const QByteArray& text :
         {QByteArray("[1]\0", 4), QByteArray("true\0[[[[", 9), QByteArray("{\"a\":\"x\0y\"}", 11)}) {
        const KvoJsonResult parsed = kvoParseJson(text);
        EXPECT_FALSE(parsed.ok()) << text.toHex().constData();
        EXPECT_FALSE(parsed.error.isEmpty());
    }
}

TEST(KvoJsonReader, NestingAtTheLimitReadsAndWritesBack) {
    for (const QByteArray& text :
         {nestedArrays(kvoJsonMaxDepth), nestedObjects(kvoJsonMaxDepth), nestedMixed(kvoJsonMaxDepth)}) {
        const KvoJsonResult parsed = kvoParseJson(text);
        ASSERT_TRUE(parsed.ok()) << text.left(80).constData();
        // Comparing bytes works because the input is already compact, with one key per object and
        // no reals.
        EXPECT_EQ(kvoJsonCompact(*parsed.value), text);
        EXPECT_EQ(kvoCanonicalJson(*parsed.value), text);
        // Indenting adds whitespace but no levels, so this text is still exactly at the limit. Its
        // bytes differ from the input, hence the comparison of values.
        const KvoJsonResult again = kvoParseJson(kvoJsonIndented(*parsed.value));
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again.value, *parsed.value);
    }
}

TEST(KvoJsonReader, ManyKeysKeepTheirOrderAndRepeatedKeysTheirFirstPlace) {
    // 40,000 keys, each written once and some of them again further on (past the point where the
    // reader looks keys up in its key index), plus a small object whose repeats are found by plain search.
    constexpr int keyCount = 40000;
    QByteArray text = "{\"small\":{\"a\":1,\"b\":[2],\"a\":{\"c\":3}},\"wide\":{";
    for (int i = 0; i < keyCount; ++i) {
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    }
    // The loop leaves a comma behind its last member, so this text has to begin with another one.
    // The three repeats make 40003 members written, while the object must still hold 40000.
    text += "\"k7\":\"seven\",\"k39999\":[\"last\"],\"k12345\":null}}";
    const KvoJsonResult parsed = kvoParseJson(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();

    EXPECT_EQ(kvoJsonCompact(parsed.value->at("small")), QByteArray(R"({"a":{"c":3},"b":[2]})"));
    const KvoJson& wide = parsed.value->at("wide");
    ASSERT_EQ(wide.size(), static_cast<std::size_t>(keyCount));
    int index = 0;
    // The repeated keys must turn up at places 7, 12345 and 39999, not at the end where they were
    // written again.
    for (const auto& [key, value] : wide.items()) {
        ASSERT_EQ(key, "k" + std::to_string(index)) << index;
        ++index;
    }
    EXPECT_EQ(wide.at("k7"), "seven");
    EXPECT_EQ(wide.at("k39999"), KvoJson::array({"last"}));
    EXPECT_TRUE(wide.at("k12345").is_null());
    EXPECT_EQ(wide.at("k8"), 8);
    EXPECT_EQ(wide.at("k39998"), 39998);
}

TEST(KvoJsonReader, DocumentsTheSystemWritesReadBackEqual) {
    // KvoJson::parse is the JSON library's own reader, so the team does not depend on the function
    // being tested.
    const KvoTeam team = KvoTeam::fromJson(KvoJson::parse(R"({
        "id":"t1","name":"Löwen \"Gold\"","category":"Senior","club":"TSV","musicSetup":"extended",
        "track":"teams/t1/kür.mp3","extraTracks":[{"id":"x1","name":"Einmarsch","track":"a.mp3"}],
        "segments":[{"name":"Cut 1","start":1.25,"end":12.0,"syncId":"s1","revision":2,
                     "ancestorRevisions":["a","b"],"modifiedAt":1700000000.5,"modifiedBy":"host"}],
        "czTrack":"cz.mp3","pauseResetMode":true,"volMain":80,"volCz":60,"teamModified":1700000000.123,
        "seasonEpoch":0.0,"seasonLabel":"2026",
        "mainPrograms":[{"id":"t1:main","name":"Hauptlied","track":"k.mp3","segments":[],
                         "eightCountAnchors":[0.5,2.75]},
                        {"id":"t1:b","name":"Zweit","track":"z.mp3","segments":[]}],
        "activeProgramId":"t1:main","eightCountAnchors":[0.5,2.75]})"));
    KvoStateDocumentInput in;
    in.payload = KvoJson{{"teams", KvoJson::array({team.toJson()})}, {"currentId", "t1"}, {"volMain", 80}};
    in.nowSeconds = 1700000000.25;
    in.activeOverlay = QStringLiteral("tabata");
    in.playedExtraTrackIds = {QStringLiteral("x1")};
    in.address = QStringLiteral("127.0.0.1");
    in.remotes = KvoJson::array({KvoJson{{"id", "r1"}, {"name", "Handy"}, {"online", true}}});
    in.pellarSongs = KvoJson{{"songs", KvoJson::array({KvoJson{{"hash", "ab"}, {"size", 12}}})}};
    const KvoJson document = kvoBuildStateDocument(std::move(in));

    // A document without canonical text becomes empty bytes, which kvoParseJson refuses, so the
    // missing text fails the test instead of passing unnoticed.
    for (const QByteArray& written : {kvoJsonCompact(document), kvoJsonIndented(document),
                                      kvoCanonicalJson(document).value_or(QByteArray())}) {
        const KvoJsonResult read = kvoParseJson(written);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_EQ(*read.value, document);
        // The library's equality takes 12 and 12.0 as equal. Comparing the texts too catches an
        // integer read where a real was written.
        EXPECT_EQ(kvoJsonCompact(*read.value), kvoJsonCompact(document));
    }
}
