#pragma once

#include <QObject>

class KvoAccountService;
class KvoChannelHub;

// Takes the links the program was started with or was handed by a later start (the channel
// "kvo/app_links") to the account service, which completes a browser sign-in with them. The
// program keeps the links until this listens.
class KvoAccountLinkListener : public QObject {
    Q_OBJECT
public:
    // The service must outlive the listener.
    KvoAccountLinkListener(KvoChannelHub& hub, KvoAccountService& service, QObject* parent = nullptr);
};
