/*
 * Checks how the startup preferences are picked out of the raw text of the preferences file. One
 * test runs a table of texts through kvoStartupPreferencesFromText, one calls the two finders
 * directly on short fragments, and one lets KvoPreferences write a file under a temporary APPDATA
 * and reads it back with kvoReadStartupPreferences. The texts need not be valid JSON, because the
 * finders search for a quoted key and read on from there. The round trip is what ties the
 * hand-written texts to the key prefix and spacing the store really produces.
 */
#include "kvo_startup_preferences.h"

#include "kvo_test_page.h"

#include "store/kvo_preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A text and a default go in, three values come out. The intro needs the mode written as "player"
// directly after the colon: a blank there turns it off, although a blank before a bool value is
// accepted. With the mode in place, a missing intro key means on.
struct ScanCase {
    const char* name;
    std::optional<QByteArray> file; // nullopt: no file
    // Used when the file gives no readable bool; a readable true or false in the file wins over
    // it.
    bool defaultFullscreen;
    bool introEnabled;
    bool startFullscreen;
    // The value after clamping to 0..100, or 45 when no number can be read. 2147483647 still fits
    // 32 bits and clamps to 100, while 2147483648 does not fit and gives 45.
    int introVolume;
};

} // namespace

TEST(KvoStartupPreferences, ScanOfTheFileText) {
    const ScanCase cases[] = {
        {"no file", std::nullopt, true, false, true, 45},
        {"no file, default windowed", std::nullopt, false, false, false, 45},
        {"player, intro key missing", QByteArray(R"({"mirel.kvo_app_mode":"player"})"), true, true, true, 45},
        {"player, intro off",
         QByteArray(R"({"mirel.kvo_app_mode":"player","mirel.kvo_startup_intro_enabled":false})"), true,
         false, true, 45},
        {"remote mode: no intro, fullscreen still read",
         QByteArray(R"({"mirel.kvo_app_mode":"remote","mirel.kvo_startup_intro_enabled":true,)"
                    R"("mirel.kvo_startup_fullscreen_enabled":false})"),
         true, false, false, 45},
        {"blank after the colon of the mode", QByteArray(R"({"mirel.kvo_app_mode": "player"})"), true, false,
         true, 45},
        {"fullscreen false with blanks and a line break",
         QByteArray(
             "{\"mirel.kvo_app_mode\":\"player\",\"mirel.kvo_startup_fullscreen_enabled\" :\r\n\t false}"),
         true, true, false, 45},
        {"fullscreen not a bool keeps the default",
         QByteArray(R"({"mirel.kvo_startup_fullscreen_enabled":"no"})"), false, false, false, 45},
        {"volume 150", QByteArray(R"({"mirel.kvo_app_mode":"player","mirel.kvo_startup_intro_volume":150})"),
         true, true, true, 100},
        {"volume -5", QByteArray(R"({"mirel.kvo_app_mode":"player","mirel.kvo_startup_intro_volume":-5})"),
         true, true, true, 0},
        {"volume 7", QByteArray(R"({"mirel.kvo_startup_intro_volume":7})"), true, false, true, 7},
        {"volume not a number takes the next number later in the file",
         QByteArray(R"({"mirel.kvo_startup_intro_volume":"laut","mirel.kvo_x":12,"mirel.kvo_y":99})"), true,
         false, true, 12},
        {"volume not a number and no number later",
         QByteArray(R"({"mirel.kvo_startup_intro_volume":"laut","mirel.kvo_app_mode":"player"})"), true, true,
         true, 45},
        {"volume out of the 32-bit range", QByteArray(R"({"mirel.kvo_startup_intro_volume":2147483648})"),
         true, false, true, 45},
        {"volume far below the 32-bit range",
         QByteArray(R"({"mirel.kvo_startup_intro_volume":-99999999999999999999999})"), true, false, true, 45},
        {"volume at the 32-bit edge is clamped",
         QByteArray(R"({"mirel.kvo_startup_intro_volume":2147483647})"), true, false, true, 100},
        {"minus without digits", QByteArray(R"({"mirel.kvo_startup_intro_volume":"-x",1})"), true, false,
         true, 45},
        {"volume digits end at the first non-digit", QByteArray(R"({"mirel.kvo_startup_intro_volume":33.9})"),
         true, false, true, 33},
        {"key without a colon after it", QByteArray(R"({"mirel.kvo_startup_intro_volume")"), true, false,
         true, 45},
        {"the first occurrence of the key counts",
         QByteArray(
             R"({"mirel.kvo_startup_fullscreen_enabled":false,"mirel.kvo_startup_fullscreen_enabled":true})"),
         true, false, false, 45},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KvoStartupPreferences result = kvoStartupPreferencesFromText(c.file, c.defaultFullscreen);
        EXPECT_EQ(result.introEnabled, c.introEnabled);
        EXPECT_EQ(result.startFullscreen, c.startFullscreen);
        EXPECT_EQ(result.introVolume, c.introVolume);
    }
}

TEST(KvoStartupPreferences, FindersOnTheirEdges) {
    EXPECT_TRUE(kvoFindJsonBool(R"("k":trueish)", "k", false)) << "what follows the word does not matter";
    EXPECT_FALSE(kvoFindJsonBool(R"("k":   )", "k", false)) << "only blanks after the colon";
    EXPECT_TRUE(kvoFindJsonBool(R"("k":)", "k", true)) << "nothing after the colon";
    EXPECT_FALSE(kvoFindJsonBool(R"("kk":true)", "k", false)) << "the key is matched with its quotes";
    // The search for a number runs past both quoted strings and the digits end at the x, which
    // leaves -12.
    EXPECT_EQ(kvoFindJsonInt(R"("k":"a" "b" -12x)", "k", 3), -12);
    // Written as a subtraction because 2147483648 does not fit an int, so the negated literal
    // would have a wider type.
    EXPECT_EQ(kvoFindJsonInt(R"("k":-2147483648)", "k", 3), -2147483647 - 1);
    // One below the smallest int gives the fallback 3; it neither wraps nor clamps.
    EXPECT_EQ(kvoFindJsonInt(R"("k":-2147483649)", "k", 3), 3);
    EXPECT_EQ(kvoFindJsonInt(R"("k":00042)", "k", 3), 42);
}

// The scan reads the file the store writes, in the store's layout.
TEST(KvoStartupPreferences, ReadsWhatThePreferencesStoreWrote) {
    QTemporaryDir roaming;
    ASSERT_TRUE(roaming.isValid());
    // Has to come before the first read and before the store is created, so that both work under
    // the temporary directory.
    KvoScopedEnv appData("APPDATA", roaming.path());
    EXPECT_TRUE(kvoReadStartupPreferences(true).startFullscreen) << "no file yet";
    EXPECT_FALSE(kvoReadStartupPreferences(true).introEnabled);

    // The setters take the keys without the "mirel." prefix that the scan looks for in the file.
    KvoPreferences preferences;
    ASSERT_TRUE(preferences.setString(QStringLiteral("kvo_app_mode"), QStringLiteral("player")));
    ASSERT_TRUE(preferences.setBool(QStringLiteral("kvo_startup_fullscreen_enabled"), false));
    ASSERT_TRUE(preferences.setInt(QStringLiteral("kvo_startup_intro_volume"), 60));
    const KvoStartupPreferences result = kvoReadStartupPreferences(true);
    EXPECT_TRUE(result.introEnabled);
    EXPECT_FALSE(result.startFullscreen);
    EXPECT_EQ(result.introVolume, 60);

    // The intro key was not written until now, so the true above came from the mode alone; an
    // explicit false overrides it.
    ASSERT_TRUE(preferences.setBool(QStringLiteral("kvo_startup_intro_enabled"), false));
    EXPECT_FALSE(kvoReadStartupPreferences(true).introEnabled);
}
