/*
 * Maps the section's stored values to the texts and enabled states it shows, as free functions
 * that keep no state. The texts go through one helper that picks German or English, while a status
 * is looked up in a table by its German value. Team names are first filtered by selection and then
 * shortened by the summary. The button and address rules compare trimmed text, so blanks around an
 * address make no difference to them.
 */
#include "kvo_pellar_peer_editor_rules.h"

#include <QDateTime>

namespace {

struct PellarEditorStatusTranslation {
    const char* german;
    const char* english;
};

// The German column is the lookup key and must match the stored status letter for letter; a status
// without a row is shown in German even in the English section.
constexpr PellarEditorStatusTranslation pellarEditorStatusTranslations[] = {
    {"Synchron", "Synced"},
    {"Bereit", "Ready"},
    {"Entscheidung offen", "Decision pending"},
    {"Teilweise erreichbar", "Partially reachable"},
    {"Nicht erreichbar", "Unavailable"},
    {"Nicht verbunden", "Disconnected"},
};

// Both texts are read as UTF-8, which the umlauts in the German literals need.
QString pellarEditorText(bool english, const char* german, const char* englishText) {
    return english ? QString::fromUtf8(englishText) : QString::fromUtf8(german);
}

} // namespace

QString kvoPellarEditorStatusText(const QString& status, bool english) {
    if (english) {
        for (const PellarEditorStatusTranslation& entry : pellarEditorStatusTranslations) {
            if (status == QString::fromUtf8(entry.german)) {
                return QString::fromUtf8(entry.english);
            }
        }
    }
    return status;
}

bool kvoPellarEditorStatusActive(const QString& status) {
    return status == QLatin1String("Synchron") || status == QLatin1String("Bereit") ||
           status == QLatin1String("Entscheidung offen") || status == QLatin1String("Teilweise erreichbar");
}

QString kvoPellarEditorSyncTimeText(std::optional<std::int64_t> lastSyncAtMs, bool english) {
    // Only a missing value means never synced; 0 is a real time and is formatted like the others.
    // The text carries no date, so a sync of the day before looks like one of today.
    if (!lastSyncAtMs) {
        return pellarEditorText(english, "Noch kein Abgleich", "Not synced yet");
    }
    return QDateTime::fromMSecsSinceEpoch(*lastSyncAtMs).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QStringList kvoPellarEditorSelectedTeamNames(const QList<KvoPellarEditorTeam>& teams,
                                             const QStringList& selectedIds) {
    QStringList names;
    // Going through the teams rather than the ids gives the list's order, names a team once even
    // if its id is selected twice, and leaves out selected ids that are no longer listed.
    for (const KvoPellarEditorTeam& team : teams) {
        if (selectedIds.contains(team.id)) {
            names.append(team.name);
        }
    }
    return names;
}

QString kvoPellarEditorTeamsSummary(const QStringList& selectedNames, bool english) {
    if (selectedNames.isEmpty()) {
        return pellarEditorText(english, "Keine Teams ausgewählt", "No teams selected");
    }
    if (selectedNames.size() <= 2) {
        return selectedNames.join(QStringLiteral(", "));
    }
    // Two names are spelled out and the rest counted: for A, B, C, D and E the result is "A, B
    // +3", from 5 - 2.
    return selectedNames.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" +") +
           QString::number(selectedNames.size() - 2);
}

QString kvoPellarEditorDeviceText(int peerCount, bool english) {
    if (peerCount == 1) {
        return pellarEditorText(english, "1 Gerät", "1 device");
    }
    // Zero takes the plural as well: "0 Geräte" or "0 devices".
    return QString::number(peerCount) + pellarEditorText(english, " Geräte", " devices");
}

QString kvoPellarEditorDecisionText(int pendingCount, bool english) {
    if (pendingCount == 1) {
        return pellarEditorText(english, "1 Entscheidung offen", "1 decision pending");
    }
    return QString::number(pendingCount) +
           pellarEditorText(english, " Entscheidungen offen", " decisions pending");
}

QString kvoPellarEditorNoticeLabel(int pendingCount, bool english) {
    return pendingCount < 1 ? pellarEditorText(english, "Letzte Meldung anzeigen", "Show last notice")
                            : pellarEditorText(english, "Offene Meldung anzeigen", "Show pending notice");
}

KvoPellarEditorButtons kvoPellarEditorButtons(const QString& peerAddress, int teamCount, int autoConnectCount,
                                              bool actionsOffered) {
    if (!actionsOffered) {
        // The three flags not named here keep their default of false, so all six are off.
        return KvoPellarEditorButtons{.addDevice = false, .showNotice = false, .field = false};
    }
    // An address of blanks counts as none.
    const bool hasPrimary = !peerAddress.trimmed().isEmpty();
    // The flags left out keep their default of true. With a blank address, no teams and one
    // automatic connection, syncNow and selectTeams are off but disconnectAll is on, since there
    // is still something to disconnect.
    return KvoPellarEditorButtons{
        .syncNow = hasPrimary,
        .selectTeams = teamCount > 0,
        .disconnectAll = hasPrimary || autoConnectCount >= 1,
    };
}

QString kvoPellarEditorFieldAfterAddressChange(const QString& fieldText, const QString& previousAddress,
                                               const QString& nextAddress) {
    // Text the user has typed differs from the old address and is kept. An empty field with an
    // empty old address counts as equal, so the first address fills it.
    if (nextAddress != previousAddress && fieldText.trimmed() == previousAddress.trimmed()) {
        return nextAddress;
    }
    return fieldText;
}

KvoPellarEditorTexts kvoPellarEditorTexts(bool english) {
    const auto t = [english](const char* german, const char* englishText) {
        return pellarEditorText(english, german, englishText);
    };
    // The title and the field's hint are the same in both languages and skip the language choice.
    return KvoPellarEditorTexts{
        .title = QStringLiteral("Pellar"),
        .subtitle = t("Abgleich vorhandener Teams zwischen nativen Geräten",
                      "Synchronize existing teams between native devices"),
        .fieldLabel = t("Partner-Server", "Partner server"),
        .fieldHint = QStringLiteral("192.168.178.42:8000"),
        .addDevice = t("Gerät hinzufügen", "Add device"),
        .syncNow = t("Jetzt synchronisieren", "Sync now"),
        .selectTeams = t("Teams auswählen", "Select teams"),
        .disconnectAll = t("Alle trennen", "Disconnect all"),
        .note = t("Neue Teams werden nie automatisch übertragen. Cuts vorhandener Teams werden abgeglichen; "
                  "neuere Lieder werden erst nach deiner Bestätigung übernommen.",
                  "New teams are never transferred automatically. Cuts of existing teams are synchronized; "
                  "newer tracks are imported only after your confirmation."),
        .checklistTitle = t("Teams für Pellar", "Teams for Pellar"),
        .checklistMessage = t(
            "Wähle nur die bereits auf diesem Gerät vorhandenen Teams, deren Cuts abgeglichen werden sollen. "
            "Andere Vereinsteams werden nicht übertragen.",
            "Select only teams already on this device whose cuts should be synchronized. Other club teams "
            "will not be transferred."),
        .checklistConfirm = t("Auswahl speichern", "Save selection"),
    };
}
