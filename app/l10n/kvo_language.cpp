/*
 * Converts the language setting to and from two sets of texts, one for storage and one for menus
 * and QML. Both reverse conversions run the forward one over a shared table of values and compare,
 * so the two directions cannot drift apart. An unknown storage text falls back to German, while an
 * unknown name gives no value.
 */
#include "kvo_language.h"

#include <array>

namespace {

// A new enumerator must be added here as well, or neither reverse lookup can find it.
constexpr std::array<KvoLanguage, 3> kLanguages{KvoLanguage::system, KvoLanguage::german,
                                                KvoLanguage::english};

} // namespace

QString kvoLanguageStorageValue(KvoLanguage language) {
    switch (language) {
    case KvoLanguage::system:
        return QStringLiteral("system");
    case KvoLanguage::german:
        return QStringLiteral("de");
    case KvoLanguage::english:
        return QStringLiteral("en");
    }
    return QStringLiteral("de");
}

KvoLanguage kvoLanguageFromStorage(const std::optional<QString>& text) {
    if (!text) {
        return KvoLanguage::german;
    }
    for (const KvoLanguage language : kLanguages) {
        if (kvoLanguageStorageValue(language) == *text) {
            return language;
        }
    }
    return KvoLanguage::german;
}

QString kvoLanguageName(KvoLanguage language) {
    switch (language) {
    case KvoLanguage::system:
        return QStringLiteral("system");
    case KvoLanguage::german:
        return QStringLiteral("german");
    case KvoLanguage::english:
        return QStringLiteral("english");
    }
    return QStringLiteral("german");
}

std::optional<KvoLanguage> kvoLanguageFromName(const QString& name) {
    for (const KvoLanguage language : kLanguages) {
        if (kvoLanguageName(language) == name) {
            return language;
        }
    }
    return std::nullopt;
}
