/*
 * Turns window sizes, server flags and team data into the sheet's size, button states and display
 * texts. The free functions keep no state and depend on their arguments alone, so views can call
 * them again on each change. KvoControlCenterRules passes some of them on to QML, and its
 * serverButtons repacks the struct as a map.
 */
#include "kvo_control_center_rules.h"

#include <algorithm>
#include <cmath>

QSizeF kvoControlCenterSheetSize(double windowWidth, double windowHeight) {
    // A 600 x 800 window gives 576 x 736, 1000 x 800 gives 820 x 656, and 1400 x 1000 hits both
    // caps at 980 x 720.
    if (windowWidth < 650) {
        return {windowWidth - 24, windowHeight - 64};
    }
    return {std::min(windowWidth * 0.82, 980.0), std::min(windowHeight * 0.82, 720.0)};
}

QString kvoControlCenterServerStatusText(bool starting, bool running, bool english) {
    // Starting wins over running here and in the status light, whereas the stop button follows
    // running alone.
    if (starting) {
        return english ? QStringLiteral("Starting...") : QStringLiteral("Startet...");
    }
    if (running) {
        return english ? QStringLiteral("Server running") : QStringLiteral("Server läuft");
    }
    return english ? QStringLiteral("Server stopped") : QStringLiteral("Server gestoppt");
}

QString kvoControlCenterStatusLight(bool starting, bool running) {
    if (starting) {
        return QStringLiteral("pending");
    }
    return running ? QStringLiteral("active") : QStringLiteral("stopped");
}

KvoServerButtonsEnabled kvoControlCenterServerButtons(bool starting, bool running) {
    return {.start = !starting && !running, .stop = running, .openLocalView = running, .syncDebug = running};
}

bool kvoPackageButtonsNeedingTeamsEnabled(int teamCount) {
    return teamCount > 0;
}

bool kvoCoachesTabCompact(double height) {
    return height < 430;
}

bool kvoTeamCardControlsBeside(double width) {
    return width >= 560;
}

bool kvoDiagnosticsActionInHeader(double headerWidth) {
    return headerWidth >= 430;
}

int kvoIntroVolumeFromSlider(double value) {
    // Clamping would let NaN through to the integer cast, which is undefined for it. Infinity also
    // gives 0, not 100.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::round(value), 0.0, 100.0));
}

QString kvoTeamCardSubtitle(const QString& club, const QString& category) {
    // Trimming only decides whether a text counts as empty; the text shown keeps its spaces.
    const QString shownCategory = category.trimmed().isEmpty() ? QStringLiteral("Kategorie fehlt") : category;
    if (club.trimmed().isEmpty()) {
        return shownCategory;
    }
    return club + QStringLiteral(" / ") + shownCategory;
}

QString kvoSeasonArchiveTooltip(int archiveCount) {
    if (archiveCount > 0) {
        return QStringLiteral("Saisonarchiv (") + QString::number(archiveCount) + QLatin1Char(')');
    }
    return QStringLiteral("Saisonarchiv");
}

QVariantMap KvoControlCenterRules::serverButtons(bool starting, bool running) const {
    const KvoServerButtonsEnabled enabled = kvoControlCenterServerButtons(starting, running);
    return {{QStringLiteral("start"), enabled.start},
            {QStringLiteral("stop"), enabled.stop},
            {QStringLiteral("openLocalView"), enabled.openLocalView},
            {QStringLiteral("syncDebug"), enabled.syncDebug}};
}
