// The main of every C++ test program: a GUI application object on the offscreen platform, fresh
// temporary folders for everything the program would write under the user's home, no session bus,
// and a check that what each test starts ends with it.
#include "kvo_leftover_programs.h"
#include "kvo_test_home.h"

#include <QGuiApplication>
#include <QTcpServer>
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
    kvoUseTemporaryHome(home);

    kvoUseNoSessionBus();

    ::testing::InitGoogleTest(&argc, argv);
    kvoWatchLeftoverPrograms();
    QGuiApplication application(argc, argv);
    // A page that boots starts the host server: on loopback only, on a port that was free a moment
    // ago (test programs run side by side).
    if (!qEnvironmentVariableIsSet("KVO_SERVER_BIND")) {
        qputenv("KVO_SERVER_BIND", "127.0.0.1");
    }
    if (!qEnvironmentVariableIsSet("KVO_SERVER_PORT")) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0)) {
            qputenv("KVO_SERVER_PORT", QByteArray::number(probe.serverPort()));
        }
    }
    return RUN_ALL_TESTS();
}
