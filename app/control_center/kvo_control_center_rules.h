#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The control center's layout and text rules, apart from the views that show them.

// The sheet's size in a window of that size: compact below 650 wide (window less 24 by window less
// 64), else 82 % of each side, at most 980 x 720.
QSizeF kvoControlCenterSheetSize(double windowWidth, double windowHeight);

// The server line of the settings tab: "Startet..." while starting, else running or stopped.
QString kvoControlCenterServerStatusText(bool starting, bool running, bool english);

// The status light: "pending" (amber) while starting, else "active" (green) or "stopped" (red).
QString kvoControlCenterStatusLight(bool starting, bool running);

// The server buttons' enabling: { start, stop, openLocalView, syncDebug }.
struct KvoServerButtonsEnabled {
    bool start = false;
    bool stop = false;
    bool openLocalView = false;
    bool syncDebug = false;
    bool operator==(const KvoServerButtonsEnabled&) const = default;
};
KvoServerButtonsEnabled kvoControlCenterServerButtons(bool starting, bool running);

// The team-package buttons that need teams ("Alle exportieren", the selection icon, "An Gerät
// senden"); "Importieren" and "Alte Daten" are always enabled.
bool kvoPackageButtonsNeedingTeamsEnabled(int teamCount);

// The Coaches tab is compact below 430 high; a team card puts its controls beside the text from 560
// wide; the diagnostics section puts its action into its header from 430 wide.
bool kvoCoachesTabCompact(double height);
bool kvoTeamCardControlsBeside(double width);
bool kvoDiagnosticsActionInHeader(double headerWidth);

// The intro volume the slider reports: rounded, halves away from zero, clamped to 0..100.
int kvoIntroVolumeFromSlider(double value);

// The team card's second line: club, " / " and category (club left out when empty; "Kategorie
// fehlt" for an empty category).
QString kvoTeamCardSubtitle(const QString& club, const QString& category);

// The season archive button's tooltip.
QString kvoSeasonArchiveTooltip(int archiveCount);

// The same for the views. Stateless: one per engine.
class KvoControlCenterRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QSizeF sheetSize(double windowWidth, double windowHeight) const {
        return kvoControlCenterSheetSize(windowWidth, windowHeight);
    }
    Q_INVOKABLE bool coachesCompact(double height) const { return kvoCoachesTabCompact(height); }
    Q_INVOKABLE bool teamCardControlsBeside(double width) const { return kvoTeamCardControlsBeside(width); }
    Q_INVOKABLE bool diagnosticsActionInHeader(double width) const {
        return kvoDiagnosticsActionInHeader(width);
    }
    Q_INVOKABLE int introVolumeFromSlider(double value) const { return kvoIntroVolumeFromSlider(value); }
    Q_INVOKABLE QString seasonArchiveTooltip(int count) const { return kvoSeasonArchiveTooltip(count); }
    Q_INVOKABLE QString statusLight(bool starting, bool running) const {
        return kvoControlCenterStatusLight(starting, running);
    }
    // { start, stop, openLocalView, syncDebug }.
    Q_INVOKABLE QVariantMap serverButtons(bool starting, bool running) const;
};
