#include "main/kvo_app_entry.h"

#include <QQmlEngine>
#include <QtQuickTest>

// Gives every test file the application's QML module.
class KvoQuickTestSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext();
        m_rootView = kvoRootViewUrl();
    }

private:
    QUrl m_rootView;
};

QUICK_TEST_MAIN_WITH_SETUP(kvo_qml, KvoQuickTestSetup)

#include "kvo_quick_test_main.moc"
