/*
 * Forwards the links that arrive as channel events to the account service. The handler is
 * connected before "listen" is invoked, since the links kept until then may arrive as soon as
 * listening starts.
 */
#include "kvo_account_link_listener.h"

#include "kvo_account_service.h"

#include "util/kvo_method_channel.h"

#include <QPointer>
#include <QVariantMap>

KvoAccountLinkListener::KvoAccountLinkListener(KvoChannelHub& hub, KvoAccountService& service,
                                               QObject* parent)
    : QObject(parent) {
    KvoMethodChannel* channel = hub.channel(QStringLiteral("kvo/app_links"));
    // With the listener as context object the connection ends with it, so the captured service
    // pointer is not used after that.
    connect(channel, &KvoMethodChannel::eventReceived, this,
            [target = &service](const QString& method, const QVariant& argument) {
                if (method != QLatin1String("link")) {
                    return;
                }
                const QString url = argument.toMap().value(QStringLiteral("url")).toString();
                if (!url.isEmpty()) {
                    target->receiveLink(url);
                }
            });
    channel->invoke(QStringLiteral("listen"), {}, [](const KvoMethodResult& result) {
        if (result.kind == KvoMethodResult::Kind::error) {
            qWarning("Korvanto: Links des Programms nicht verfügbar: %s", qPrintable(result.errorMessage));
        }
    });
}
