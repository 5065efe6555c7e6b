/*
 * Builds the key and the texts for the pairing question about a found host. Both functions depend
 * on their arguments alone, so equal input gives equal output.
 */
#include "kvo_pellar_pairing.h"

QString pellarPairingSessionKey(const QString& serverId, const QString& address) {
    const QString id = serverId.trimmed();
    return id.isEmpty() ? QStringLiteral("address:") + address.trimmed() : QStringLiteral("server:") + id;
}

// The host name and address go into the question exactly as passed in. The quoted button names in
// each question must match the labels below it, so change them together.
KvoPellarPairingTexts kvoPellarPairingTexts(const QString& hostName, const QString& address, bool english) {
    if (english) {
        return {
            .title = QStringLiteral("Pellar host found"),
            .question =
                QStringLiteral("Connect to ") + hostName + QStringLiteral(" (") + address +
                QStringLiteral(")? 'Connect' lasts until the next app start. 'Connect when available' "
                               "reconnects to this host automatically; you can remove it again under "
                               "Pellar."),
            .declineLabel = QStringLiteral("No"),
            .sessionLabel = QStringLiteral("Connect"),
            .automaticLabel = QStringLiteral("Connect when available"),
        };
    }
    return {
        .title = QStringLiteral("Pellar-Host gefunden"),
        .question =
            QStringLiteral("Möchtest du dich mit ") + hostName + QStringLiteral(" (") + address +
            QStringLiteral(") verbinden? 'Verbinden' gilt bis zum nächsten App-Start. 'Wenn verfügbar "
                           "verbinden' verbindet diesen Host künftig automatisch; unter Pellar kannst du "
                           "das wieder aufheben."),
        .declineLabel = QStringLiteral("Nein"),
        .sessionLabel = QStringLiteral("Verbinden"),
        .automaticLabel = QStringLiteral("Wenn verfügbar verbinden"),
    };
}
