#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The language setting of the device, in the order the menus list it.
enum class KvoLanguage { system, german, english };

// The text stored under the preference kvo_language: "system", "de" or "en".
QString kvoLanguageStorageValue(KvoLanguage language);
// The value whose storage text equals the text exactly; a missing or unknown text is German.
KvoLanguage kvoLanguageFromStorage(const std::optional<QString>& text);

// The short name the menus and QML use for a value: "system", "german", "english".
QString kvoLanguageName(KvoLanguage language);
std::optional<KvoLanguage> kvoLanguageFromName(const QString& name);
