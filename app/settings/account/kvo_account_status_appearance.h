#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class KvoAccountService;

// The states the account pill shows.
enum class KvoAccountPillState { checking, signedOut, signedIn, signedInOffline, unavailable };

// How the account pill looks in a state: label, tooltip, icon, colour, the short label of the
// compact pill and the card's action word. German in both languages.
struct KvoAccountStatusAppearance {
    QString label;
    QString tooltip;
    QString icon;
    QString color;
    QString compactLabel;
    QString action;
    bool operator==(const KvoAccountStatusAppearance&) const = default;
};

// `message` is the unavailable state's reason, `displayName` and `email` the signed-in account's.
KvoAccountStatusAppearance kvoAccountStatusAppearance(KvoAccountPillState state, const QString& message = {},
                                                      const QString& displayName = {},
                                                      const QString& email = {});

// The state of the pill over an account service: checking without one, unavailable while the
// service is unavailable, else signed out (the service signs nobody in yet).
KvoAccountPillState kvoAccountPillState(const KvoAccountService* service);

// The same for the pill. Stateless: one per engine.
class KvoAccountStatusRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // { label, tooltip, icon, color, compactLabel, action, collapsible } of the service's state;
    // `collapsible` says whether the pill form may collapse to its icon (signed in and online).
    Q_INVOKABLE QVariantMap appearance(KvoAccountService* service) const;
};
