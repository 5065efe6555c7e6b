#pragma once

#include "kvo_account_dialogs.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

// The account page's dialogs on its dialog layer. Without a layer each closes at once without a
// result.
class KvoQuickAccountDialogs final : public QObject, public KvoAccountDialogs {
    Q_OBJECT
public:
    explicit KvoQuickAccountDialogs(QQuickItem* layer, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> askClubName() override;
    QCoro::Task<std::optional<KvoClubMemberRequest>> askClubMember(QString clubName, bool canAddAdmin) override;

private:
    QPointer<QQuickItem> m_layer;
};
