#pragma once

#include <QString>

// The log prefixes of background work that several parts of the page start without awaiting it;
// each names what failed.
inline const QString kvoTeamsPushFailure = QStringLiteral("Teams konnten nicht veröffentlicht werden: ");
inline const QString kvoPlaybackPushFailure =
    QStringLiteral("Wiedergabe-Status konnte nicht veröffentlicht werden: ");
inline const QString kvoLocalSaveFailure = QStringLiteral("Lokales Config-Backup fehlgeschlagen: ");
inline const QString kvoPlayerVolumeFailure = QStringLiteral("Lautstärke konnte nicht gesetzt werden: ");
// The prefix of a task started without one of its own.
inline const QString kvoUnnamedTaskFailure = QStringLiteral("Hintergrundaufgabe fehlgeschlagen: ");
