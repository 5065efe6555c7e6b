#pragma once

#include "kvo_language.h"
#include "kvo_localizations.h"

#include <QLocale>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class KvoPreferences;
class QQmlEngine;
class QJSEngine;

// The device's language setting with its listeners. The application has exactly one process-wide
// controller (instance()); every view of every engine reads the same one, so a change applies to
// all screens at once. The controller only reads and writes the preference kvo_language.
class KvoLocaleController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "system", "german" or "english".
    Q_PROPERTY(QString language READ languageName NOTIFY languageChanged)
    // The table in use: "de" or "en".
    Q_PROPERTY(QString localeName READ localeName NOTIFY localizationsChanged)
    Q_PROPERTY(bool english READ isEnglish NOTIFY localizationsChanged)

public:
    static constexpr const char* preferenceKey = "kvo_language";

    // Not default-constructible on purpose: the views reach the one process-wide controller.
    explicit KvoLocaleController(QLocale systemLocale, QObject* parent = nullptr);

    static KvoLocaleController& instance();
    static KvoLocaleController* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Reads the stored setting and keeps the store for later choices. The store must outlive the
    // controller's use of it, or be detached with initialize(nullptr).
    void initialize(KvoPreferences* preferences);

    KvoLanguage language() const { return m_language; }
    QString languageName() const { return kvoLanguageName(m_language); }
    KvoLocalizations localizations() const { return kvoLocalizationsForLanguage(m_language, m_systemLocale); }
    QString localeName() const { return localizations().localeName; }
    bool isEnglish() const { return localizations().isEnglish(); }
    // The locale the views format with, or the system's when the setting follows the system.
    QLocale locale() const;

    // Applies the value at once (listeners are told only when it changed), then stores its
    // storage text, also when it did not change. Returns whether the store took it.
    bool setLanguage(KvoLanguage language);
    // The same for a menu entry's name; an unknown or empty name is ignored.
    Q_INVOKABLE void setLanguage(const QString& name);

    void setSystemLocale(const QLocale& systemLocale);

Q_SIGNALS:
    void languageChanged();
    void localizationsChanged();

private:
    void setLanguageValue(KvoLanguage language);

    KvoLanguage m_language = KvoLanguage::german;
    QLocale m_systemLocale;
    KvoPreferences* m_preferences = nullptr;
};
