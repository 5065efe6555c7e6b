#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

// What the add-access dialog answers: the trimmed e-mail and the chosen role.
struct KvoClubMemberRequest {
    QString requestEmail;
    QString requestRole;
    bool operator==(const KvoClubMemberRequest&) const = default;
};

// The account page's two questions. Each answers none when the dialog closed without a result.
class KvoAccountDialogs {
public:
    virtual ~KvoAccountDialogs() = default;
    // The name of a new club (trimmed, at least 2 characters).
    virtual QCoro::Task<std::optional<QString>> askClubName() = 0;
    // Access to a club for a registered person; "admin" is offered only when canAddAdmin.
    virtual QCoro::Task<std::optional<KvoClubMemberRequest>> askClubMember(QString clubName,
                                                                           bool canAddAdmin) = 0;
};
