/*
 * Resolves a language setting and a system locale to the German or English text table. An explicit
 * choice ignores the system locale; the system setting looks it up by language alone, so de_AT
 * gives "de", en_GB gives "en" and fr_FR falls back to "de".
 */
#include "kvo_localizations.h"

bool kvoLocalizationsSupported(const QLocale& locale) {
    return locale.language() == QLocale::German || locale.language() == QLocale::English;
}

std::optional<KvoLocalizations> lookupKvoLocalizations(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::German:
        return KvoLocalizations{QStringLiteral("de")};
    case QLocale::English:
        return KvoLocalizations{QStringLiteral("en")};
    default:
        return std::nullopt;
    }
}

KvoLocalizations kvoLocalizationsForLanguage(KvoLanguage language, const QLocale& systemLocale) {
    switch (language) {
    case KvoLanguage::german:
        return {QStringLiteral("de")};
    case KvoLanguage::english:
        return {QStringLiteral("en")};
    case KvoLanguage::system:
        break;
    }
    // The supported locales are de, en in this order: anything unsupported resolves to the first.
    return lookupKvoLocalizations(systemLocale).value_or(KvoLocalizations{QStringLiteral("de")});
}
