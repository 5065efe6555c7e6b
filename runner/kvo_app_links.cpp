/*
 * Hands incoming links to the listener on a method channel, or queues them until one attaches.
 * add() logs each link in its shortened form and then either delivers it or stores it within the
 * two limits. The "listen" call switches to direct delivery and empties the queue in order of
 * arrival.
 */
#include "kvo_app_links.h"

#include "util/kvo_method_channel.h"

#include <QUrl>
#include <QVariantMap>

namespace {

const QString kvoAppLinksChannel = QStringLiteral("kvo/app_links");

qsizetype heldBytes(const QString& link) {
    return link.size() * static_cast<qsizetype>(sizeof(QChar));
}

} // namespace

QString kvoLinkForLog(const QString& link) {
    const QUrl url(link);
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePort | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

KvoAppLinks::KvoAppLinks(KvoChannelHub& hub, QObject* parent) : QObject(parent), m_hub(hub) {
    m_hub.setHandler(kvoAppLinksChannel,
                     [this](const QString& method, const QVariant&, KvoMethodReply reply) {
                         if (method != QLatin1String("listen")) {
                             reply.notImplemented();
                             return;
                         }
                         reply.success();
                         m_listening = true;
                         // The queue is moved out before the first delivery, so the loop runs over
                         // its own list whatever a delivery sets off.
                         const QStringList queued = std::exchange(m_pending, {});
                         m_pendingBytes = 0;
                         for (const QString& link : queued) {
                             deliver(link);
                         }
                     });
}

KvoAppLinks::~KvoAppLinks() {
    // The handler captures this object and must not outlive it.
    m_hub.setHandler(kvoAppLinksChannel, {});
}

void KvoAppLinks::add(const QStringList& links) {
    for (const QString& link : links) {
        qInfo("Korvanto: Link empfangen: %s", qPrintable(kvoLinkForLog(link)));
        if (m_listening) {
            deliver(link);
            continue;
        }
        const qsizetype bytes = heldBytes(link);
        // Tested before making room, since such a link would push out the whole queue and still
        // not fit.
        if (bytes > maxPendingBytes) {
            qWarning("Korvanto: Link verworfen, zu gross zum Aufbewahren (%lld Bytes): %s",
                     static_cast<long long>(bytes), qPrintable(kvoLinkForLog(link)));
            continue;
        }
        // Drops from the front until both limits hold with the new link counted: with 64 links
        // waiting one goes, while a large link may cost several. It ends at the latest with an
        // empty queue, where any link that passed the test above fits.
        while (!m_pending.isEmpty() &&
               (m_pending.size() >= maxPendingLinks || m_pendingBytes + bytes > maxPendingBytes)) {
            const QString dropped = m_pending.takeFirst();
            m_pendingBytes -= heldBytes(dropped);
            qWarning("Korvanto: aeltester wartender Link verworfen, Warteschlange voll: %s",
                     qPrintable(kvoLinkForLog(dropped)));
        }
        m_pending << link;
        m_pendingBytes += bytes;
    }
}

void KvoAppLinks::deliver(const QString& link) {
    m_hub.sendEvent(
        kvoAppLinksChannel, QStringLiteral("link"),
        QVariantMap{{QStringLiteral("type"), QStringLiteral("link")}, {QStringLiteral("url"), link}});
}
