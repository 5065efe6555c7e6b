// Names and ids from other devices: what is removed, where the cap cuts, and that the cut never
// leaves half of a surrogate pair.
#include "server/kvo_display_name.h"

#include <gtest/gtest.h>

namespace {

// Builds a string from bare UTF-16 units. That way a case can hold half of a surrogate pair, which
// valid UTF-8 cannot express, and invisible characters can be read in the source by their numbers.
QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (const char16_t u : list) {
        text += QChar(u);
    }
    return text;
}

const QString note = QString::fromUtf8("\xf0\x9f\x8e\xb5"); // U+1F3B5, two UTF-16 units

} // namespace

TEST(DisplayName, RemovesInvisibleAndReorderingCharactersTrimsAndCaps) {
    struct Case {
        const char* what;
        QString input;
        qsizetype maxLength;
        QString expected;
    };
    // One unit short of the cap of 64, so whatever follows lies exactly at the cut.
    const QString a63 = QString(63, QLatin1Char('a'));
    // For the cut: 63 letters and the two-unit note make 65, and a cut at 64 would keep half of
    // the note, so the result has 63 units. With 62 letters the note ends at 64 and stays. A blank
    // as the 64th unit is trimmed after the cut, and the "b" behind it does not move up. Line
    // breaks become one blank together with the blanks beside them, while other control characters
    // vanish without leaving one.
    const Case cases[] = {
        {"plain name", QStringLiteral("  Blaue Matte  "), 64, QStringLiteral("Blaue Matte")},
        {"controls and an override", QStringLiteral("A\nB") + QChar(0) + QStringLiteral("C\u202eD"), 64,
         QStringLiteral("A BCD")},
        {"a line break parts words", QStringLiteral("Halle 2\nENDE"), 64, QStringLiteral("Halle 2 ENDE")},
        {"breaks beside blanks give one blank", QStringLiteral("A \r\n\tB\n"), 64, QStringLiteral("A B")},
        {"a blank after a break too", QStringLiteral("A\r\n B\n\u202e C"), 64, QStringLiteral("A B C")},
        {"C0, DEL and C1", QStringLiteral("\t\r\x1b[31mX\x7f") + QChar(0x85) + QChar(0x9f), 64,
         QStringLiteral("[31mX")},
        {"every embedding, override, isolate and mark",
         units({0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x200E, 0x200F,
                0x061C}) +
             QStringLiteral("X"),
         64, QStringLiteral("X")},
        {"line and paragraph separators", QStringLiteral("A\u2028B\u2029C"), 64, QStringLiteral("A B C")},
        {"unpaired surrogates",
         units({0xD800}) + QStringLiteral("A") + units({0xDC00}) + QStringLiteral("B") + units({0xD83C}), 64,
         QStringLiteral("AB")},
        {"letters, umlauts and emoji stay",
         QString::fromUtf8("M\xc3\xa4"
                           "dchen ") +
             note,
         64,
         QString::fromUtf8("M\xc3\xa4"
                           "dchen ") +
             note},
        {"nothing left", QStringLiteral(" \u202e\n "), 64, QString()},
        {"three million units", QString(3'000'000, QLatin1Char('x')), 64, QString(64, QLatin1Char('x'))},
        {"removed characters do not count", QString(100, QLatin1Char('\n')) + QString(70, QLatin1Char('y')),
         64, QString(64, QLatin1Char('y'))},
        {"leading blanks do not count", QString(10, QLatin1Char(' ')) + QString(64, QLatin1Char('z')), 64,
         QString(64, QLatin1Char('z'))},
        {"a pair that would be split goes whole", a63 + note + QStringLiteral("b"), 64, a63},
        {"a pair that fits stays", QString(62, QLatin1Char('a')) + note + QStringLiteral("b"), 64,
         QString(62, QLatin1Char('a')) + note},
        {"a blank at the cut is trimmed", a63 + QStringLiteral(" b"), 64, a63},
        {"a remote id keeps 128", QString(60'000, QLatin1Char('i')), 128, QString(128, QLatin1Char('i'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString result = kvoSanitizedDisplayText(c.input, c.maxLength);
        EXPECT_EQ(result, c.expected);
        // The cap counts UTF-16 units, as QString::size() does, not visible characters.
        EXPECT_LE(result.size(), c.maxLength);
    }
}

TEST(DisplayName, HostNamesKeepSixtyFourAndRemoteIdentitiesOneHundredTwentyEight) {
    // The override in front is removed before the cap counts, so both results consist of the
    // letter alone and reach their full 64 and 128 units.
    const QString longText = QStringLiteral("\u202e") + QString(1000, QLatin1Char('n'));
    EXPECT_EQ(kvoSanitizedHostName(longText), QString(64, QLatin1Char('n')));
    EXPECT_EQ(kvoSanitizedRemoteIdentity(longText), QString(128, QLatin1Char('n')));
}
