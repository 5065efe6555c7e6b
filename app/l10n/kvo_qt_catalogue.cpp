/*
 * Keeps one Qt translator in step with the controller: apply runs at construction and again on
 * each localizationsChanged, and acts only when the wanted catalogue differs from the installed
 * one.
 */
#include "kvo_qt_catalogue.h"

#include "kvo_locale_controller.h"

#include <QCoreApplication>
#include <QLibraryInfo>

KvoQtCatalogue::KvoQtCatalogue(KvoLocaleController& controller, QString folder, QObject* parent)
    : QObject(parent),
      m_controller(controller),
      m_folder(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder)) {
    connect(&m_controller, &KvoLocaleController::localizationsChanged, this, &KvoQtCatalogue::apply);
    apply();
}

KvoQtCatalogue::~KvoQtCatalogue() {
    if (!m_installed.isEmpty()) {
        QCoreApplication::removeTranslator(&m_translator);
    }
}

void KvoQtCatalogue::apply() {
    // Empty stands for no catalogue, as it does in m_installed, so English with nothing installed
    // returns early.
    const QString wanted = m_controller.isEnglish() ? QString() : m_controller.localeName();
    if (wanted == m_installed) {
        return;
    }
    if (!m_installed.isEmpty()) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed.clear();
    }
    if (wanted.isEmpty()) {
        return;
    }
    if (!m_translator.load(QStringLiteral("qt_") + wanted, m_folder)) {
        qWarning("Korvanto: Qt-Übersetzung nicht gefunden: %s/qt_%s.qm", qPrintable(m_folder), qPrintable(wanted));
        return;
    }
    QCoreApplication::installTranslator(&m_translator);
    // Set only after a successful load: after a failed one the next call for German tries again,
    // and the destructor has nothing to remove.
    m_installed = wanted;
}
