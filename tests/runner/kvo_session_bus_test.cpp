/*
 * Checks how the address of the D-Bus session bus is chosen and then put into the environment. The
 * choice is tested as a function of the given address and the runtime folder, so its table needs
 * no environment; the second test goes through the real variables.
 */
#include "kvo_session_bus.h"

#include "kvo_test_page.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A given address stays; without one, the user's bus in the runtime folder when it is there, else
// an address that names no bus (the bus library then starts none).
TEST(KvoSessionBus, KeepsAGivenAddressElseTheUsersBusElseNone) {
    QTemporaryDir withBus;
    QTemporaryDir withoutBus;
    ASSERT_TRUE(withBus.isValid() && withoutBus.isValid());
    QFile socket(withBus.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    // An empty ordinary file is enough here, because the choice depends on the name "bus" being
    // present and not on anything listening there.
    socket.close();
    const QByteArray usersBus = "unix:path=" + QFile::encodeName(withBus.filePath(QStringLiteral("bus")));
    const struct {
        const char* name;
        std::optional<QByteArray> given;
        QString runtimeDir;
        // std::nullopt means the environment is left as it is, which differs from setting an empty
        // address.
        std::optional<QByteArray> set;
    } cases[] = {
        {"given", QByteArray("unix:path=/run/user/1000/bus"), withBus.path(), std::nullopt},
        {"given, no runtime folder", QByteArray("unix:abstract=/tmp/dbus-x"), QString(), std::nullopt},
        {"unset, the user's bus there", std::nullopt, withBus.path(), usersBus},
        {"empty, the user's bus there", QByteArray(""), withBus.path(), usersBus},
        {"unset, no bus in the runtime folder", std::nullopt, withoutBus.path(), QByteArray("disabled:")},
        {"unset, no runtime folder", std::nullopt, QString(), QByteArray("disabled:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvoSessionBusAddressToSet(c.given, c.runtimeDir), c.set);
    }
}

TEST(KvoSessionBus, SetsTheAddressInTheEnvironment) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    KvoScopedEnv folder("XDG_RUNTIME_DIR", runtime.path());
    {
        KvoScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/somewhere/bus"));
        kvoApplySessionBusAddress();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/somewhere/bus");
    }
    {
        KvoScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QString());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The runtime folder is set but holds no "bus" entry, so the choice falls through to
        // "disabled:".
        kvoApplySessionBusAddress();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
    }
}
