#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

// The pairing question for a host found on the LAN: its key, the answer and the texts.

// The key a found host is asked under once per program run: "server:<trimmed id>", else
// "address:<trimmed address>". A host with an id keeps its key on any address.
QString pellarPairingSessionKey(const QString& serverId, const QString& address);

// The answer of the pairing dialog.
enum class KvoPellarPairingChoice { decline, session, automatic };

// The texts of the pairing dialog in one language.
struct KvoPellarPairingTexts {
    QString title;
    QString question;
    QString declineLabel;
    QString sessionLabel;
    QString automaticLabel;
};

// The question names the host and its address; German unless english.
KvoPellarPairingTexts kvoPellarPairingTexts(const QString& hostName, const QString& address, bool english);

// Shows the pairing dialog without blocking. The page holds one; tests answer with fakes.
class KvoPellarPairingDialogs {
public:
    virtual ~KvoPellarPairingDialogs() = default;
    // The modal question (a tap outside does not close it); the third answer is offered only when
    // automaticPossible. None when the dialog ended without an answer.
    virtual QCoro::Task<std::optional<KvoPellarPairingChoice>>
    askPellarPairing(QString hostName, QString address, bool automaticPossible) = 0;
};
