/*
 * Holds the language setting and reports two separate things to listeners: the setting itself and
 * the text table it leads to. Loading and choosing both pass through setLanguageValue, which
 * compares the table before and after; a new system locale gets the same comparison. Until
 * initialize supplies a store, a choice applies but is not saved.
 */
#include "kvo_locale_controller.h"

#include "store/kvo_preferences.h"

#include <QJSEngine>

KvoLocaleController::KvoLocaleController(QLocale systemLocale, QObject* parent)
    : QObject(parent), m_systemLocale(std::move(systemLocale)) {}

KvoLocaleController& KvoLocaleController::instance() {
    static KvoLocaleController controller(QLocale::system());
    return controller;
}

KvoLocaleController* KvoLocaleController::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
    Q_UNUSED(qmlEngine);
    Q_UNUSED(jsEngine);
    KvoLocaleController* controller = &instance();
    // The controller is a function-local static, so a QML engine must not take ownership and
    // delete it.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void KvoLocaleController::initialize(KvoPreferences* preferences) {
    m_preferences = preferences;
    // With nullptr only the store is dropped; the current language stays.
    if (preferences) {
        setLanguageValue(kvoLanguageFromStorage(preferences->getString(QString::fromLatin1(preferenceKey))));
    }
}

QLocale KvoLocaleController::locale() const {
    return QLocale(localeName() == QLatin1String("en") ? QLocale::English : QLocale::German);
}

bool KvoLocaleController::setLanguage(KvoLanguage language) {
    setLanguageValue(language);
    if (!m_preferences) {
        return false;
    }
    return m_preferences->setString(QString::fromLatin1(preferenceKey), kvoLanguageStorageValue(language));
}

void KvoLocaleController::setLanguage(const QString& name) {
    if (const auto language = kvoLanguageFromName(name)) {
        setLanguage(*language);
    }
}

void KvoLocaleController::setSystemLocale(const QLocale& systemLocale) {
    const QString before = localeName();
    m_systemLocale = systemLocale;
    if (localeName() != before) {
        Q_EMIT localizationsChanged();
    }
}

void KvoLocaleController::setLanguageValue(KvoLanguage language) {
    if (language == m_language) {
        return;
    }
    // localeName is computed from the members, so it must be read before the assignment. On a
    // German system, going from german to system emits languageChanged alone, since the table
    // stays "de".
    const QString before = localeName();
    m_language = language;
    Q_EMIT languageChanged();
    if (localeName() != before) {
        Q_EMIT localizationsChanged();
    }
}
