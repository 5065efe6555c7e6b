#pragma once

#include <QObject>
#include <QString>
#include <QTranslator>

class KvoLocaleController;

// Qt's own texts (the buttons and labels of the file and folder dialogs, the standard buttons) in
// the language of the language setting: while the controller's table is German, Qt's German
// catalogue "qt_de" from `folder` is installed in the application; English is Qt's own language
// and needs none. Follows every change of the setting for as long as it lives, and takes its
// catalogue out again when it goes. A missing catalogue is logged once per load and leaves Qt's
// English texts.
class KvoQtCatalogue : public QObject {
    Q_OBJECT

public:
    // `folder`: where the .qm files are; Qt's translations folder when empty.
    explicit KvoQtCatalogue(KvoLocaleController& controller, QString folder = {}, QObject* parent = nullptr);
    ~KvoQtCatalogue() override;
    KvoQtCatalogue(const KvoQtCatalogue&) = delete;
    KvoQtCatalogue& operator=(const KvoQtCatalogue&) = delete;

    // The locale name of the installed catalogue ("de"), empty while none is installed.
    QString installedLocale() const { return m_installed; }

private:
    void apply();

    KvoLocaleController& m_controller;
    QString m_folder;
    QTranslator m_translator;
    QString m_installed;
};
