/*
 * Pins the exact output of the small text utilities: JSON reading and writing, the canonical JSON
 * form, base 36 numbers and the 32-bit FNV-1a hash. Most tests are tables of a value and its
 * expected text, with a label or the value itself printed on failure. Functions that can fail
 * return a result or an optional, which the tests check before they use what is inside.
 */
#include "util/kvo_base36.h"
#include "util/kvo_canonical_json.h"
#include "util/kvo_fnv.h"
#include "util/kvo_json.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The number kind is part of what must survive: 0.0 stays a real and is written as 0.0, not 0.
// Keys stay in written order, so zeta comes before alpha.
TEST(KvoJson, ParsesAndKeepsKeyOrderAndNumberKinds) {
    const KvoJsonResult parsed = kvoParseJson(R"({"zeta":1,"alpha":0.0,"mid":[1,2.5,"x"]})");
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_TRUE(parsed.value->at("zeta").is_number_integer());
    EXPECT_TRUE(parsed.value->at("alpha").is_number_float());
    EXPECT_EQ(kvoJsonCompact(*parsed.value), QByteArray(R"({"zeta":1,"alpha":0.0,"mid":[1,2.5,"x"]})"));
    EXPECT_EQ(kvoJsonIndented(KvoJson{{"b", 1}, {"a", KvoJson::array({true})}}),
              QByteArray("{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}"));
}

// The two numbers with large exponents are well-formed JSON but lie beyond the largest double,
// about 1.8e308. They must be refused rather than become infinity.
TEST(KvoJson, BadInputIsAnErrorValueNeverAnException) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1e400}", "[-1e999]", "\xff\xfe"}) {
        const KvoJsonResult parsed = kvoParseJson(QByteArray(text));
        EXPECT_FALSE(parsed.ok()) << text;
        EXPECT_FALSE(parsed.error.isEmpty()) << text;
    }
}

TEST(KvoJson, ReadsFilesAndReportsMissingOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.json"));
    // The directory exists but nothing has been written at this path yet, so this reads a missing
    // file. It has to come before the file is opened for writing, which creates it.
    EXPECT_FALSE(kvoReadJsonFile(path).ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"name":"Jöri 🎵"})");
    // Closing writes out what QFile still buffers; without it the read below could find an empty
    // or partial file.
    file.close();
    const KvoJsonResult read = kvoReadJsonFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(kvoFromUtf8(read.value->at("name").get<std::string>()), QStringLiteral("Jöri 🎵"));
}

// Reals always show that they are reals: a whole one gets .0 unless it has an exponent. Exponents
// appear below 1e-6 and from 1e21 on, so 1e20 is written out in full and 1e21 becomes 1e+21.
// Control characters below 0x20 are escaped, while DEL, the slash and non-ASCII text stay as they
// are.
TEST(KvoCanonicalJson, FixedTextForEveryKindOfValue) {
    struct Case {
        const char* label;
        KvoJson value;
        const char* expected;
    };
    const Case cases[] = {
        {"integer zero", KvoJson(0), "0"},
        {"real zero", KvoJson(0.0), "0.0"},
        {"negative zero", KvoJson(-0.0), "-0.0"},
        {"whole real", KvoJson(12.0), "12.0"},
        {"half", KvoJson(12.5), "12.5"},
        {"quarter", KvoJson(0.25), "0.25"},
        {"small below 1e-6", KvoJson(1e-7), "1e-7"},
        {"small at 1e-6", KvoJson(1e-6), "0.000001"},
        {"small with digits", KvoJson(1.5e-7), "1.5e-7"},
        {"large below 1e21", KvoJson(1e20), "100000000000000000000.0"},
        {"large at 1e21", KvoJson(1e21), "1e+21"},
        {"large with digits", KvoJson(1.2345e22), "1.2345e+22"},
        {"shortest round trip", KvoJson(0.1 + 0.2), "0.30000000000000004"},
        {"negative real", KvoJson(-3.75), "-3.75"},
        {"big integer", KvoJson(std::int64_t{1700000000123456}), "1700000000123456"},
        {"negative integer", KvoJson(-42), "-42"},
        {"null", KvoJson(nullptr), "null"},
        {"booleans", KvoJson::array({true, false}), "[true,false]"},
        {"escapes", KvoJson("q\"b\\s/\b\t\n\f\r\x01\x1f\x7f"),
         "\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\""},
        {"non-ascii", KvoJson("Kür ✓ 🎵"), "\"Kür ✓ 🎵\""},
        {"nested list",
         KvoJson::array({"id", "Cut 1", 0, nullptr, KvoJson::array({"a", KvoJson::array({1.0})})}),
         "[\"id\",\"Cut 1\",0,null,[\"a\",[1.0]]]"},
        {"object keeps order", KvoJson{{"z", 1}, {"a", KvoJson::object()}}, "{\"z\":1,\"a\":{}}"},
    };
    for (const Case& c : cases) {
        const auto text = kvoCanonicalJson(c.value);
        ASSERT_TRUE(text.has_value()) << c.label;
        EXPECT_EQ(*text, QByteArray(c.expected)) << c.label;
    }
}

TEST(KvoCanonicalJson, EveryTextReadsBackToTheSameReal) {
    // The list includes the smallest positive double, 5e-324, and the largest finite one. The
    // comparison is exact, because the text must carry enough digits to give back the same double.
    for (const double value :
         {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, 2.5e-6, 999999.9999}) {
        const auto text = kvoCanonicalReal(value);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->toDouble(), value) << text->constData();
    }
}

TEST(KvoCanonicalJson, NonFiniteRealsHaveNoText) {
    EXPECT_FALSE(kvoCanonicalReal(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(kvoCanonicalReal(std::numeric_limits<double>::infinity()).has_value());
    // One non-finite real anywhere leaves the whole document without a text. kvoJsonCompact
    // differs here: like the library's dump, it writes null for such a number.
    EXPECT_FALSE(kvoCanonicalJson(KvoJson::array({1, -std::numeric_limits<double>::infinity()})).has_value());
}

TEST(KvoBase36, DigitsAndSigns) {
    struct Case {
        std::int64_t value;
        const char* expected;
    };
    // 1679615 is 36^4 - 1, the largest number with four digits. -71 is written as a sign and 71 =
    // 1 * 36 + 35, so -1z. The smallest int64 has a magnitude one above the largest, so negating
    // it as an int64 would overflow; its last digit is 8 where the largest ends in 7.
    const Case cases[] = {
        {0, "0"},
        {35, "z"},
        {36, "10"},
        {1679615, "zzzz"},
        {1700000000000, "loyw3v28"},
        {-71, "-1z"},
        {std::numeric_limits<std::int64_t>::max(), "1y2p0ij32e8e7"},
        {std::numeric_limits<std::int64_t>::min(), "-1y2p0ij32e8e8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoBase36(c.value), QString::fromLatin1(c.expected)) << c.value;
    }
    EXPECT_EQ(kvoBase36(std::uint64_t{0xffffffffu}), QStringLiteral("1z141z3"));
}

// FNV-1a starts from a fixed basis, which is therefore the hash of an empty text, then for each
// byte does an xor followed by a multiplication modulo 2^32. The encoding matters: ä is the two
// bytes c3 a4 in UTF-8 but the single unit 00e4 in UTF-16.
TEST(KvoFnv, KnownVectorsOverUtf8) {
    struct Case {
        QString text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {QString(), 0x811c9dc5u},
        {QStringLiteral("a"), 0xe40c292cu},
        {QStringLiteral("foobar"), 0xbf9cf968u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvoFnv1a32(c.text), c.expected) << c.text.toStdString();
    }
    // Texts are hashed over UTF-8, not UTF-16.
    EXPECT_EQ(kvoFnv1a32(QStringLiteral("ä")), kvoFnv1a32(QByteArrayView("\xc3\xa4")));
}
