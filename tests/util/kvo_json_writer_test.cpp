// The writers give exactly the bytes of the JSON library's own dump, the form every stored file
// and every peer already has: for tricky texts, numbers, empty containers and nesting, and for a
// few thousand generated documents.
#include "util/kvo_json.h"
#include "util/kvo_json_out.h"
#include "util/kvo_json_text_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>

namespace {

QByteArray libraryDump(const KvoJson& value, int indent) {
    const std::string text = value.dump(indent, ' ', false, KvoJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Writes a value piece by piece: containers opened and closed, members named one by one, and
// every second element of an array given as bytes written beforehand for its place.
void writePieces(KvoJsonOut& out, const KvoJson& value) {
    if (value.is_object()) {
        out.beginObject();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.key(it.key());
            writePieces(out, it.value());
        }
        out.endObject();
    } else if (value.is_array()) {
        out.beginArray();
        bool written = false;
        for (const KvoJson& element : value) {
            if (std::exchange(written, !written)) {
                std::string bytes;
                kvoAppendJson(bytes, element, out.indent(), out.depth());
                out.written(bytes);
            } else {
                writePieces(out, element);
            }
        }
        out.endArray();
    } else {
        out.value(value);
    }
}

QByteArray pieces(const KvoJson& value, int indent) {
    // Appended behind text that is already there, as a buffer kept between documents has.
    std::string out = "before";
    KvoJsonOut json(out, indent);
    writePieces(json, value);
    return QByteArray::fromStdString(out.substr(6));
}

void expectLikeTheLibrary(const KvoJson& value, const std::string& where) {
    EXPECT_EQ(kvoJsonCompact(value), libraryDump(value, -1)) << where;
    EXPECT_EQ(kvoJsonIndented(value), libraryDump(value, 2)) << where;
    EXPECT_EQ(pieces(value, -1), libraryDump(value, -1)) << where << " (in pieces)";
    EXPECT_EQ(pieces(value, 2), libraryDump(value, 2)) << where << " (in pieces)";
}

} // namespace

TEST(KvoJsonWriter, TextsAreWrittenAsTheLibraryWritesThem) {
    const std::string texts[] = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        std::string("nul \0 in it", 11),
        "\b\f\n\r\t\x01\x1f\x7f",
        "Jöri 🎵 € ẞ",
        "\xed\x9f\xbf \xee\x80\x80 \xf4\x8f\xbf\xbf",     // the last code points before and after the surrogates, and the very last
        "\xff",                                           // never a UTF-8 byte
        "bad \xc3 end",                                   // a sequence cut off
        "\xc3",                                           // cut off at the end
        "\xe2\x82",                                       // cut off at the end
        "\xc0\xaf \xe0\x80\xaf",                          // overlong forms
        "\xed\xa0\x80",                                   // a surrogate
        "\xf4\x90\x80\x80",                               // above U+10FFFF
        "\xf5\x80\x80\x80",                               // no lead byte
        "a\x80z",                                         // a continuation byte alone
        std::string(100000, 'x') + "\"" + std::string(100000, 'y'),
    };
    for (const std::string& text : texts) {
        expectLikeTheLibrary(KvoJson(text), "text " + text.substr(0, 40));
        expectLikeTheLibrary(KvoJson{{text, text}}, "key " + text.substr(0, 40));
    }
}

TEST(KvoJsonWriter, NumbersContainersAndNesting) {
    const KvoJson values[] = {
        KvoJson(nullptr),
        KvoJson(true),
        KvoJson(false),
        KvoJson(0),
        KvoJson(-1),
        KvoJson(std::numeric_limits<std::int64_t>::min()),
        KvoJson(std::numeric_limits<std::uint64_t>::max()),
        KvoJson(0.0),
        KvoJson(-0.0),
        KvoJson(0.1),
        KvoJson(1.0),
        KvoJson(1e300),
        KvoJson(-2.5e-308),
        KvoJson(1765700000.25),
        KvoJson(std::nan("")),
        KvoJson(std::numeric_limits<double>::infinity()),
        KvoJson::object(),
        KvoJson::array(),
        KvoJson::array({KvoJson::object(), KvoJson::array(), KvoJson::array({KvoJson::array()})}),
        KvoJson{{"b", 1}, {"a", {{"empty", KvoJson::object()}, {"list", {1, 2.5, "x", nullptr}}}}},
    };
    for (const KvoJson& value : values) {
        expectLikeTheLibrary(value, value.dump());
    }
}

TEST(KvoJsonWriter, GeneratedDocuments) {
    std::mt19937 random(4711);
    const auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const auto text = [&]() {
        std::string out;
        const int length = pick(12);
        for (int i = 0; i < length; ++i) {
            const int kind = pick(6);
            if (kind == 0) {
                out += static_cast<char>(pick(0x20));
            } else if (kind == 1) {
                out += static_cast<char>(0x80 + pick(0x80));
            } else if (kind == 2) {
                out += "ä\"\\";
            } else {
                out += static_cast<char>(0x20 + pick(0x60));
            }
        }
        return out;
    };
    std::function<KvoJson(int)> make = [&](int depth) -> KvoJson {
        switch (depth > 4 ? pick(5) : pick(7)) {
        case 0:
            return KvoJson(nullptr);
        case 1:
            return KvoJson(pick(2) == 0);
        case 2:
            return KvoJson(static_cast<std::int64_t>(random()) - (1LL << 31));
        case 3:
            return KvoJson(std::ldexp(static_cast<double>(random()), pick(80) - 40));
        case 4:
            return KvoJson(text());
        case 5: {
            KvoJson list = KvoJson::array();
            for (int n = pick(4); n > 0; --n) {
                list.push_back(make(depth + 1));
            }
            return list;
        }
        default: {
            KvoJson map = KvoJson::object();
            for (int n = pick(4); n > 0; --n) {
                map[text()] = make(depth + 1);
            }
            return map;
        }
        }
    };
    for (int i = 0; i < 3000; ++i) {
        expectLikeTheLibrary(make(0), "document " + std::to_string(i));
        if (HasFailure()) {
            return;
        }
    }
}

// Texts long enough to be read a word at a time, with every kind of byte at every place of a word:
// plain, quote, backslash, controls with and without a short escape, DEL, UTF-8 and bytes that are
// not UTF-8.
TEST(KvoJsonWriter, LongTextsWithEveryKindOfByteAtEveryPlace) {
    // The edges of the byte classes too: 0x1f is the last control, a blank the first plain byte.
    const std::string kinds[] = {"a", "\"",   "\\",       "\n",           "\x01", "\x1f",
                                 " ", "\x7f", "\xc3\xa4", "\xe2\x82\xac", "\xff", "/"};
    std::mt19937 random(20261216);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        // Mostly plain bytes with one other kind, sometimes anything.
        const std::string& other = kinds[random() % std::size(kinds)];
        for (int i = 0; i < length; ++i) {
            text += round % 4 == 0 ? kinds[random() % std::size(kinds)] : (random() % 5 == 0 ? other : "x");
        }
        expectLikeTheLibrary(KvoJson(text), "round " + std::to_string(round));
        if (HasFailure()) {
            return;
        }
    }
}

// The cache writes each shared value as it is now: a value changed through the list is written
// anew, and a sweep lets go of the values no write asked for since the sweep before.
TEST(KvoJsonTextCache, WritesTheValuesAsTheyAreNowAndLetsGoOfOldOnes) {
    KvoSharedJsonList list{KvoJson{{"id", "a"}, {"n", 1}}, KvoJson{{"id", "b"}, {"text", "x\"y"}}};
    KvoJsonTextCache cache;
    const auto write = [&cache](const KvoSharedJsonList& values, int indent) {
        std::string out;
        KvoJsonOut json(out, indent);
        json.beginObject();
        json.key("events");
        json.beginArray();
        cache.writeElements(json, values);
        json.endArray();
        json.endObject();
        return QByteArray::fromStdString(out);
    };
    const auto expected = [](const KvoSharedJsonList& values, int indent) {
        return libraryDump(KvoJson{{"events", KvoJson(values.toVector())}}, indent);
    };
    for (const int indent : {-1, 2}) {
        SCOPED_TRACE(indent);
        EXPECT_EQ(write(list, indent), expected(list, indent));
        EXPECT_EQ(write(list, indent), expected(list, indent)) << "from the kept bytes";
    }
    cache.sweep();
    EXPECT_EQ(cache.size(), 2u);

    // Changed in place (nobody else shares it but the cache, which makes the list copy it first).
    list[0]["n"] = 2;
    list.push_back(KvoJson{{"id", "c"}});
    EXPECT_EQ(write(list, 2), expected(list, 2));
    EXPECT_EQ(write(list, -1), expected(list, -1));
    cache.sweep();
    EXPECT_EQ(cache.size(), 3u) << "the old first value is gone";

    list.eraseIf([](const KvoJson& value) { return value["id"] == "b"; });
    EXPECT_EQ(write(list, -1), expected(list, -1));
    cache.sweep();
    EXPECT_EQ(cache.size(), 2u);
    cache.sweep();
    EXPECT_EQ(cache.size(), 0u) << "nothing written since the last sweep";
}
