// The writers give exactly the bytes of the JSON library's own dump, the form every stored file
// and every peer already has: for tricky texts, numbers, empty containers and nesting, and for a
// few thousand generated documents.
#include "util/kvo_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

QByteArray libraryDump(const KvoJson& value, int indent) {
    const std::string text = value.dump(indent, ' ', false, KvoJson::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void expectLikeTheLibrary(const KvoJson& value, const std::string& where) {
    EXPECT_EQ(kvoJsonCompact(value), libraryDump(value, -1)) << where;
    EXPECT_EQ(kvoJsonIndented(value), libraryDump(value, 2)) << where;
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
