#pragma once

#include "util/kvo_json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the account shows: not signed in, signed in, or no account service at all.
enum class KvoAccountState { signedOut, signedIn, unavailable };

enum class KvoWorkspaceKind { personal, club };

// One person with access to a club.
struct KvoWorkspaceMember {
    QString userId;
    QString displayName;
    QString email;
    QString role;

    // Owners and admins manage the club.
    bool isAdministration() const;
    bool operator==(const KvoWorkspaceMember&) const = default;
};

// A workspace of the user: the personal one or a club, with the user's own role in it.
struct KvoWorkspace {
    QString id;
    QString name;
    KvoWorkspaceKind kind = KvoWorkspaceKind::personal;
    QString role;
    // Empty as read; a club's members are attached by the account load.
    QList<KvoWorkspaceMember> members;

    KvoWorkspace withMembers(QList<KvoWorkspaceMember> list) const;
    bool operator==(const KvoWorkspace&) const = default;
};

// The account's state as one value, built by the account service's load.
struct KvoAccountSnapshot {
    KvoAccountState state = KvoAccountState::signedOut;
    std::optional<QString> userId;
    // Empty when a signed-in user has none; none unless signed in.
    std::optional<QString> email;
    std::optional<QString> displayName;
    QList<KvoWorkspace> workspaces;
    // Provider name of each identity linked to the user ("google", "apple", "email").
    QStringList linkedProviders;
    // Signed in, but the account data could not be read.
    bool offline = false;
    // Why the account is unavailable or offline.
    std::optional<QString> message;

    static KvoAccountSnapshot signedOut();
    static KvoAccountSnapshot unavailable(const QString& message);
    bool operator==(const KvoAccountSnapshot&) const = default;
};

// The confirmation the account page shows after an action.
struct KvoAccountActionResult {
    QString message;
};

// The text form of a value, trimmed; the fallback for none, null and an empty text.
QString kvoAccountReadText(const KvoJson* value, const QString& fallback);
// The same for a key of an object (a missing key or a non-object reads as none).
QString kvoAccountReadField(const KvoJson& object, const char* key, const QString& fallback);

// A row of the workspace overview.
KvoWorkspace kvoWorkspaceFromMap(const KvoJson& row);
// A row of the club member overview.
KvoWorkspaceMember kvoWorkspaceMemberFromMap(const KvoJson& row);
// Owners, admins, trainers, technicians, viewers, then any other role; equal roles by the
// lower-cased display name.
bool kvoWorkspaceMemberBefore(const KvoWorkspaceMember& a, const KvoWorkspaceMember& b);

// The name to show for a backend user: its metadata's display or full name, else its e-mail,
// else "Korvanto Account".
QString kvoDisplayNameFromUser(const KvoJson& user);
// The provider of each identity of a backend user, in their order, without repeats.
QStringList kvoLinkedProviders(const KvoJson& user);

// The members of the member overview's answer per club id, in row order; rows without a club or
// user id are skipped, and an answer that is no list gives none.
QHash<QString, QList<KvoWorkspaceMember>> kvoClubMembersFromRows(const KvoJson& rows);

// The signed-in snapshot of a user from what the backend read: the profile row, the workspace
// rows and the club members. Each club lists its members (the user added when missing) in order.
KvoAccountSnapshot kvoSignedInSnapshot(const KvoJson& user, const KvoJson& profile,
                                       const KvoJson& workspaceRows,
                                       const QHash<QString, QList<KvoWorkspaceMember>>& clubMembers);
// The snapshot of a signed-in user whose account data could not be read.
KvoAccountSnapshot kvoOfflineSnapshot(const KvoJson& user);

// The label of a role in the confirmation of an added club member.
QString kvoClubMemberRoleLabel(const QString& role);
