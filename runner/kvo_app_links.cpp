#include "kvo_app_links.h"

#include "util/kvo_method_channel.h"

#include <QUrl>
#include <QVariantMap>

namespace {

const QString kvoAppLinksChannel = QStringLiteral("kvo/app_links");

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
                         const QStringList queued = std::exchange(m_pending, {});
                         for (const QString& link : queued) {
                             deliver(link);
                         }
                     });
}

KvoAppLinks::~KvoAppLinks() {
    m_hub.setHandler(kvoAppLinksChannel, {});
}

void KvoAppLinks::add(const QStringList& links) {
    for (const QString& link : links) {
        qInfo("Korvanto: Link empfangen: %s", qPrintable(kvoLinkForLog(link)));
        if (m_listening) {
            deliver(link);
        } else {
            m_pending << link;
        }
    }
}

void KvoAppLinks::deliver(const QString& link) {
    m_hub.sendEvent(
        kvoAppLinksChannel, QStringLiteral("link"),
        QVariantMap{{QStringLiteral("type"), QStringLiteral("link")}, {QStringLiteral("url"), link}});
}
