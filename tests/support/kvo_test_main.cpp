// The main of every C++ test program: a GUI application object on the offscreen platform, and
// fresh temporary folders for everything the program would write under the user's home.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!qEnvironmentVariableIsSet("KVO_LAN_SCAN_HOSTS")) {
        qputenv("KVO_LAN_SCAN_HOSTS", "");
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    qputenv("APPDATA", (home.path() + QStringLiteral("/roaming")).toUtf8());
    qputenv("LOCALAPPDATA", (home.path() + QStringLiteral("/local")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());

    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
