#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The rules of the Pellar section of the control center: what its pills say and when they light,
// which buttons are enabled, and when the address field follows a new primary address. Every
// text comes in German and English; the status values themselves stay German (they are stored
// and compared that way) and only six of them are translated for display.

// One listed team as the section sees it.
struct KvoPellarEditorTeam {
    QString id;
    QString name;
};

// The status as shown: "Synchron" -> "Synced" and five more in English; every other value unchanged.
QString kvoPellarEditorStatusText(const QString& status, bool english);
// The status pill lights for "Synchron", "Bereit", "Entscheidung offen" and "Teilweise erreichbar".
bool kvoPellarEditorStatusActive(const QString& status);
// The last sync (milliseconds since the epoch) as local HH:MM:SS, or "Noch kein Abgleich".
QString kvoPellarEditorSyncTimeText(std::optional<std::int64_t> lastSyncAtMs, bool english);
// The names of the listed teams whose id is selected, in list order.
QStringList kvoPellarEditorSelectedTeamNames(const QList<KvoPellarEditorTeam>& teams,
                                             const QStringList& selectedIds);
// "Keine Teams ausgewählt", "A", "A, B" or "A, B +3".
QString kvoPellarEditorTeamsSummary(const QStringList& selectedNames, bool english);
// "1 Gerät" or "<n> Geräte".
QString kvoPellarEditorDeviceText(int peerCount, bool english);
// "1 Entscheidung offen" or "<n> Entscheidungen offen".
QString kvoPellarEditorDecisionText(int pendingCount, bool english);
// "Letzte Meldung anzeigen" below one pending decision, else "Offene Meldung anzeigen".
QString kvoPellarEditorNoticeLabel(int pendingCount, bool english);

// Which of the section's controls take input. Where the section only shows another device's
// Pellar (a remote shows its host's, whose Pellar is set up on the host), none does; otherwise the
// address field, "Gerät hinzufügen" and the notice button always do.
struct KvoPellarEditorButtons {
    bool syncNow = false;
    bool selectTeams = false;
    bool disconnectAll = false;
    bool addDevice = true;
    bool showNotice = true;
    bool field = true;

    bool operator==(const KvoPellarEditorButtons&) const = default;
};
KvoPellarEditorButtons kvoPellarEditorButtons(const QString& peerAddress, int teamCount, int autoConnectCount,
                                              bool actionsOffered);

// The address field after the primary address changed from `previousAddress` to `nextAddress`:
// the new address while the field (trimmed) still shows the old one (trimmed), else the field's
// text untouched.
QString kvoPellarEditorFieldAfterAddressChange(const QString& fieldText, const QString& previousAddress,
                                               const QString& nextAddress);

// The fixed texts of the section and of its team checklist.
struct KvoPellarEditorTexts {
    QString title;
    QString subtitle;
    QString fieldLabel;
    QString fieldHint;
    QString addDevice;
    QString syncNow;
    QString selectTeams;
    QString disconnectAll;
    QString note;
    QString checklistTitle;
    QString checklistMessage;
    QString checklistConfirm;
};
KvoPellarEditorTexts kvoPellarEditorTexts(bool english);
