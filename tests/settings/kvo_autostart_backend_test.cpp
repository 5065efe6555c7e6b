/*
 * Checks the autostart backend for XDG desktops, which turns autostart on by writing a desktop
 * entry that starts the program and off by removing it. The tests cover the quoting of the program
 * path, writing and removal in a temporary folder, and the default folder taken from the
 * environment.
 */
#include "settings/kvo_autostart_backend.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(KvoXdgAutostartBackend, DesktopEntryExecQuoting) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/korvanto/kvo_app", R"("/opt/korvanto/kvo_app")"},
        {"/home/a b/kvo_app", R"("/home/a b/kvo_app")"},
        {"/x/$HOME/a\"b", R"("/x/\\$HOME/a\\"b")"},
        {"/x/back\\slash", R"("/x/back\\\\slash")"},
        {"/x/100%/kvo", R"("/x/100%%/kvo")"},
        {"/x/`cmd`", R"("/x/\\`cmd\\`")"},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(kvoDesktopEntryExec(QString::fromUtf8(path)), QString::fromUtf8(exec)) << path;
    }
}

TEST(KvoXdgAutostartBackend, EnableWritesTheEntryAndDisableRemovesIt) {
    QTemporaryDir folder;
    KvoXdgAutostartBackend backend(folder.filePath(QStringLiteral("autostart")));
    EXPECT_FALSE(backend.isEnabled());
    EXPECT_TRUE(backend.disable().ok) << "removing a missing entry is no error";

    ASSERT_TRUE(backend.enable(QStringLiteral("/opt/kor vanto/kvo_app")).ok);
    EXPECT_TRUE(backend.isEnabled());
    QFile entry(backend.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/kor vanto/kvo_app\"\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));

    const KvoAutostartBackend::Result injected = backend.enable(QStringLiteral("/a\nExec=/bin/evil"));
    EXPECT_FALSE(injected.ok) << "a line break would add keys to the entry";

    ASSERT_TRUE(backend.disable().ok);
    EXPECT_FALSE(QFileInfo::exists(backend.entryPath()));
}

TEST(KvoXdgAutostartBackend, DefaultFolderFollowsXdgConfigHome) {
    QTemporaryDir folder;
    // The environment belongs to the whole process, so the old value is kept and put back for
    // later tests.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    KvoXdgAutostartBackend backend;
    EXPECT_EQ(backend.entryPath(), folder.path() + QStringLiteral("/autostart/korvanto.desktop"));
    qputenv("XDG_CONFIG_HOME", old);
}
