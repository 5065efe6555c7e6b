#pragma once

#include "kvo_language.h"

#include <QLocale>
#include <QString>

#include <optional>

// The text table of one language. Views hold both forms of their texts and show the English one
// only when the table is the English one; German is the default and the fallback.
struct KvoLocalizations {
    QString localeName; // "de" or "en"

    bool isEnglish() const { return localeName == QLatin1String("en"); }
    bool operator==(const KvoLocalizations&) const = default;
};

// True for German and English in any region or script.
bool kvoLocalizationsSupported(const QLocale& locale);
// The table of a supported locale (region and script ignored); none for any other language.
std::optional<KvoLocalizations> lookupKvoLocalizations(const QLocale& locale);
// The table the application uses for a language setting: German or English as chosen; for the
// system setting the system's language when it is German or English, else German.
KvoLocalizations kvoLocalizationsForLanguage(KvoLanguage language, const QLocale& systemLocale);
