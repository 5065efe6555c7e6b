/*
 * Tests how a language setting becomes a text table, from the stored word through the locale
 * lookup to the controller that announces changes. The first tests call the free functions with
 * tables of inputs. The controller tests share a temporary preferences file and a fixed German
 * system locale, so the machine's own locale does not decide the result. Setting and table are
 * watched by separate signals, because either can change without the other.
 */
#include "l10n/kvo_locale_controller.h"
#include "store/kvo_preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(KvoLanguage, FromStorageIsExactAndFallsBackToGerman) {
    // Case and blanks count: "EN" and " en" are not "en" and end at German, just like a missing or
    // empty entry.
    const std::vector<std::pair<std::optional<QString>, KvoLanguage>> table{
        {std::nullopt, KvoLanguage::german},
        {QStringLiteral(""), KvoLanguage::german},
        {QStringLiteral("system"), KvoLanguage::system},
        {QStringLiteral("de"), KvoLanguage::german},
        {QStringLiteral("en"), KvoLanguage::english},
        {QStringLiteral("EN"), KvoLanguage::german},
        {QStringLiteral("english"), KvoLanguage::german},
        {QStringLiteral(" en"), KvoLanguage::german},
    };
    for (const auto& [text, language] : table) {
        EXPECT_EQ(kvoLanguageFromStorage(text), language)
            << text.value_or(QStringLiteral("<none>")).toStdString();
    }
    EXPECT_EQ(kvoLanguageStorageValue(KvoLanguage::system), QStringLiteral("system"));
    EXPECT_EQ(kvoLanguageStorageValue(KvoLanguage::german), QStringLiteral("de"));
    EXPECT_EQ(kvoLanguageStorageValue(KvoLanguage::english), QStringLiteral("en"));
}

TEST(KvoLocalizations, LookupIgnoresRegionAndScript) {
    const std::vector<std::pair<const char*, std::optional<QString>>> table{
        {"de_DE", QStringLiteral("de")}, {"de_AT", QStringLiteral("de")}, {"de_CH", QStringLiteral("de")},
        {"en_GB", QStringLiteral("en")}, {"en_US", QStringLiteral("en")}, {"fr_FR", std::nullopt},
    };
    for (const auto& [name, localeName] : table) {
        // Inside the loop body this name hides the vector, which the loop itself goes on walking.
        const auto table = lookupKvoLocalizations(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(table.has_value(), localeName.has_value()) << name;
        EXPECT_EQ(kvoLocalizationsSupported(QLocale(QString::fromLatin1(name))), localeName.has_value())
            << name;
        // A mismatch in presence has been reported above; the guard keeps the name check from
        // reading an empty optional.
        if (table && localeName) {
            EXPECT_EQ(table->localeName, *localeName);
        }
    }
    // The system setting follows a German or English machine and falls back to German.
    EXPECT_TRUE(
        kvoLocalizationsForLanguage(KvoLanguage::system, QLocale(QStringLiteral("en_AU"))).isEnglish());
    EXPECT_FALSE(
        kvoLocalizationsForLanguage(KvoLanguage::system, QLocale(QStringLiteral("fr_FR"))).isEnglish());
    // An explicit choice wins over the system locale, here English on a German machine.
    EXPECT_TRUE(
        kvoLocalizationsForLanguage(KvoLanguage::english, QLocale(QStringLiteral("de_DE"))).isEnglish());
}

class LocaleControllerTest : public ::testing::Test {
protected:
    // The order of the members matters: the folder must exist before the preferences take their
    // path from it, and the controller, which is handed a pointer to the preferences, is destroyed
    // before them.
    QTemporaryDir folder;
    KvoPreferences preferences{folder.filePath(QStringLiteral("prefs.json"))};
    KvoLocaleController controller{QLocale(QStringLiteral("de_DE"))};
};

TEST_F(LocaleControllerTest, InitializeReadsTheStoredSetting) {
    EXPECT_EQ(controller.language(), KvoLanguage::german);
    preferences.setString(QStringLiteral("kvo_language"), QStringLiteral("en"));
    controller.initialize(&preferences);
    EXPECT_EQ(controller.language(), KvoLanguage::english);
    EXPECT_EQ(controller.localeName(), QStringLiteral("en"));
    // An unknown stored word does not keep the English read before; a second initialize goes back
    // to German.
    preferences.setString(QStringLiteral("kvo_language"), QStringLiteral("fr"));
    controller.initialize(&preferences);
    EXPECT_EQ(controller.language(), KvoLanguage::german);
}

TEST_F(LocaleControllerTest, SetLanguageNotifiesOnlyOnChangeButAlwaysStores) {
    controller.initialize(&preferences);
    QSignalSpy languageChanges(&controller, &KvoLocaleController::languageChanged);
    QSignalSpy tableChanges(&controller, &KvoLocaleController::localizationsChanged);
    // German is already active, so no signal is due, yet the file gains "de" where this test had
    // stored nothing.
    EXPECT_TRUE(controller.setLanguage(KvoLanguage::german));
    EXPECT_EQ(languageChanges.count(), 0);
    EXPECT_EQ(preferences.getString(QStringLiteral("kvo_language")), QStringLiteral("de"));
    // System on a German machine: the setting changes, the table does not.
    controller.setLanguage(KvoLanguage::system);
    EXPECT_EQ(languageChanges.count(), 1);
    EXPECT_EQ(tableChanges.count(), 0);
    EXPECT_EQ(preferences.getString(QStringLiteral("kvo_language")), QStringLiteral("system"));
    // The setting stays at system while its meaning moves from German to English, so the table
    // signal fires.
    controller.setSystemLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(tableChanges.count(), 1);
    EXPECT_TRUE(controller.isEnglish());
    // Unknown names from a menu are ignored.
    controller.setLanguage(QStringLiteral("klingon"));
    EXPECT_EQ(controller.language(), KvoLanguage::system);
}

} // namespace
