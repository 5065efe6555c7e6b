/*
 * Pins the German texts for the state of the host server and its remotes, in the long line and in
 * the short pill.
 */
#include "main/kvo_status_row_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusRowRules, HostStatusTextByServerAndRemotes) {
    // Without a server the count of remotes is ignored, even at 3.
    EXPECT_EQ(kvoHostRemoteStatusText(false, 3),
              QStringLiteral("Standalone - Musik wird auf diesem Gerät abgespielt"));
    EXPECT_EQ(kvoHostRemoteStatusText(true, 0), QStringLiteral("Server gestartet - Remote-Zugang bereit"));
    EXPECT_EQ(kvoHostRemoteStatusText(true, 1), QStringLiteral("Server gestartet - 1 Remote verbunden"));
    EXPECT_EQ(kvoHostRemoteStatusText(true, 2), QStringLiteral("Server gestartet - 2 Remotes verbunden"));
}

TEST(StatusRowRules, ConnectionPillLabel) {
    struct Row {
        bool online, standalone, condensed;
        int remotes;
        const char* label;
    };
    // Unless condensed, the label is the status text passed in. When condensed, online shows the
    // number of remotes, with its own wording for 0 and 1, and offline depends on standalone.
    const Row rows[] = {
        {true, false, false, 2, "status"},       {false, true, false, 0, "status"},
        {true, false, true, 0, "Server bereit"}, {true, false, true, 1, "1 Remote"},
        {true, false, true, 4, "4 Remotes"},     {false, true, true, 0, "Standalone"},
        {false, false, true, 0, "Offline"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(kvoRemoteHostStatusLabel(QStringLiteral("status"), r.online, r.standalone, r.condensed,
                                           r.remotes),
                  QString::fromUtf8(r.label))
            << r.label;
    }
}

} // namespace
